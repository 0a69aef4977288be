/*
 * Simulates a bank of counters that grow with time at a weight per channel and serves them through
 * the 0x11 commands. The constructor seeds the channels and starts the time base at the controller
 * clock. Advance adds weight x elapsed ms / 1000 to each enabled channel while running and keeps
 * the remainder per channel, so fractions carry over between calls. Every command calls Advance
 * first, so values are brought up to the command's time before they are read or overwritten.
 */
#include "sim/SimIntegrators.h"

#include "sim/SimController.h"
#include "sim/SimParameters.h"

namespace mzt::sim {

SimIntegrators::SimIntegrators(SimController& device) : device_(device) {
    lastMs_ = device_.Clock().NowMs();
    for (size_t i = 0; i < kChannels; ++i) {
        SimIntegrator& c = channels[i];
        // Channels 0 to 3 get typ 1 and the rest typ 2. Values start at 1,000,000 x (index + 1),
        // and channels 0 to 5 get weights 10 to 60. Any later channels get weight 0 and stay still
        // until DgrtSetWeight changes them.
        c.typ = static_cast<uint8_t>(i < 4 ? 1 : 2);
        c.value = 1000000ull * (i + 1);
        c.weight = i < 6 ? static_cast<uint32_t>(10 * (i + 1)) : 0;
        c.prmL = static_cast<int32_t>(i);
        c.prmH = 0;
        c.subC = 1;
    }
    channels[5].value = 0x1FFFFFFF0ull;  // beyond 32 bits
}

void SimIntegrators::Advance(uint64_t nowMs) {
    // Time that does not move forward is ignored.
    if (nowMs <= lastMs_) {
        return;
    }
    const uint64_t dt = nowMs - lastMs_;
    // lastMs_ advances even while stopped, so time spent stopped is never counted later.
    lastMs_ = nowMs;
    if (!running) {
        return;
    }
    // Parameter 4500 is a mask of enabled channels, one bit per channel, with all low 16 bits set
    // by default.
    const int32_t enabled = device_.Parameters().Value(4500, 0xFFFF);
    for (size_t i = 0; i < kChannels; ++i) {
        if ((enabled & (1 << i)) == 0) {
            continue;
        }
        // Example: weight 10 over 250 ms gives 2500, so 2 is added and 500 is kept for the next
        // call.
        const uint64_t total = channels[i].weight * dt + remainder_[i];
        channels[i].value += total / 1000;
        remainder_[i] = total % 1000;
    }
}

Bytes SimIntegrators::Table() const {
    Bytes b;
    PlPutWord(b, kChannels);
    PlPutByte(b, running ? 1 : 0);
    PlPutByte(b, kEntrySize);
    for (const SimIntegrator& c : channels) {
        Bytes e;
        PlPutByte(e, c.typ);
        PlPutByte(e, c.ok ? 1 : 0);
        PlPutByte(e, c.flag);
        // The 64-bit value goes out as two 32-bit words, low word first.
        PlPutLong(e, static_cast<uint32_t>(c.value));
        PlPutLong(e, static_cast<uint32_t>(c.value >> 32));
        PlPutLong(e, c.weight);
        PutI32(e, c.prmL);
        PutI32(e, c.prmH);
        PutI32(e, c.subC);
        // Each record is padded or cut to kEntrySize, matching the entry size written in the
        // header.
        e.resize(kEntrySize, '\0');
        b += e;
    }
    return b;
}

Bytes SimIntegrators::DiagBytes() const {
    Bytes b;
    PlPutByte(b, running ? 0x01 : 0x00);
    PlPutWord(b, flushes);
    return b;
}

void SimIntegrators::Register(SimCommandTable& t) {
    // An index past kChannels yields null; each command still reads all its fields before
    // refusing.
    const auto channel = [this](SimFields& in) -> SimIntegrator* {
        const uint32_t i = in.U16("channel");
        return i < kChannels ? &channels[i] : nullptr;
    };
    t.Add(0x11, 0x0000, "DgrtRead", 0, [this](SimFields&, const SimContext& ctx) {
        Advance(ctx.nowMs);
        return SimReply::Ack(Table());
    });
    t.Add(0x11, 0x0001, "DgrtSet", 14, [this, channel](SimFields& in, const SimContext& ctx) {
        Advance(ctx.nowMs);
        SimIntegrator* c = channel(in);
        const uint64_t lo = in.U32("valueLow");
        const uint64_t hi = in.U32("valueHigh");
        const int32_t subC = in.I32("subC");
        if (c == nullptr) {
            return SimReply::Refuse();
        }
        // The two halves are joined into the full 64-bit value, replacing the old value with no
        // further adjustment.
        c->value = lo | (hi << 32);
        c->subC = subC;
        return SimReply::Ack();
    });
    t.Add(0x11, 0x0002, "DgrtFlush", 0, [this](SimFields&, const SimContext& ctx) {
        Advance(ctx.nowMs);
        ++flushes;
        return SimReply::Ack();
    });
    t.Add(0x11, 0x0003, "DgrtAdd", 6, [this, channel](SimFields& in, const SimContext& ctx) {
        Advance(ctx.nowMs);
        SimIntegrator* c = channel(in);
        const uint32_t amount = in.U32("amount");
        if (c == nullptr) {
            return SimReply::Refuse();
        }
        c->value += amount;
        return SimReply::Ack();
    });
    t.Add(0x11, 0x0004, "DgrtReload", 0, [this](SimFields&, const SimContext& ctx) {
        Advance(ctx.nowMs);
        ++reloads;
        return SimReply::Ack();
    });
    t.Add(0x11, 0x0006, "DgrtSetWeight", 6, [this, channel](SimFields& in, const SimContext& ctx) {
        Advance(ctx.nowMs);
        SimIntegrator* c = channel(in);
        const uint32_t weight = in.U32("weight");
        if (c == nullptr) {
            return SimReply::Refuse();
        }
        c->weight = weight;
        return SimReply::Ack();
    });
    t.Add(0x11, 0x0007, "DgrtSetPrm", 10, [this, channel](SimFields& in, const SimContext& ctx) {
        Advance(ctx.nowMs);
        SimIntegrator* c = channel(in);
        const int32_t prmL = in.I32("prmL");
        const int32_t prmH = in.I32("prmH");
        if (c == nullptr) {
            return SimReply::Refuse();
        }
        c->prmL = prmL;
        c->prmH = prmH;
        return SimReply::Ack();
    });
}

}  // namespace mzt::sim
