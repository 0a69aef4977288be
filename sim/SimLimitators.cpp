#include "sim/SimLimitators.h"

#include <algorithm>

#include "sim/SimCards.h"
#include "sim/SimController.h"

namespace mzt::sim {

namespace {
SimLimitator L(int8_t typ, uint32_t src, uint32_t limitA, uint32_t hystA, uint32_t limitB,
               uint32_t hystB, std::string label) {
    SimLimitator c;
    c.typ = typ;
    c.src = src;
    c.limitA = limitA;
    c.hystA = hystA;
    c.limitB = limitB;
    c.hystB = hystB;
    c.label = std::move(label);
    return c;
}

// Switch with hysteresis: on at or above the limit, off below limit - hyst.
bool Switch(bool on, uint32_t value, uint32_t limit, uint32_t hyst) {
    if (value >= limit) {
        return true;
    }
    if (static_cast<uint64_t>(value) + hyst < limit) {
        return false;
    }
    return on;
}
}  // namespace

SimLimitators::SimLimitators(SimController& device) : device_(device) {
    channels[0] = L(1, SimCards::kFreqA, 1400, 20, 1600, 20, "Overspeed A");
    channels[1] = L(1, SimCards::kFreqB, 1550, 20, 1700, 20, "Overspeed B");
    channels[2] = L(2, SimCards::kRpmA, 30000, 500, 50000, 500, "Rpm window A");
    channels[3] = L(1, SimCards::kOutputA, 8000, 100, 15000, 100, "Output A high");
}

void SimLimitators::Evaluate(uint64_t nowMs) {
    // The device evaluates its channels every 100 ms.
    if (evaluated_ && nowMs < lastEvalMs_ + kEvalPeriodMs) {
        return;
    }
    const uint64_t steps =
        evaluated_ ? std::min<uint64_t>((nowMs - lastEvalMs_) / kEvalPeriodMs, 1000) : 1;
    lastEvalMs_ = evaluated_ ? lastEvalMs_ + steps * kEvalPeriodMs : nowMs;
    evaluated_ = true;
    for (SimLimitator& c : channels) {
        if (c.typ == 0) {
            c.value = 0;
            c.a0 = c.a1 = c.b0 = c.b1 = false;
            c.count = 0;
            continue;
        }
        c.value = device_.Cards().Signal(c.src, nowMs);
        c.a0 = Switch(c.a0, c.value, c.limitA, c.hystA);
        c.b0 = Switch(c.b0, c.value, c.limitB, c.hystB);
        // The ramp counts up while A holds and down otherwise.
        const uint64_t up = c.count + steps * c.inc;
        const uint64_t down = steps * c.dec;
        if (c.a0) {
            c.count = static_cast<uint16_t>(std::min<uint64_t>(c.max, up));
        } else {
            c.count = static_cast<uint16_t>(c.count > down ? c.count - down : 0);
        }
        c.a1 = c.count >= c.max;
        c.b1 = c.b0 && c.a1;
    }
}

Bytes SimLimitators::StatusBlock(uint64_t nowMs) {
    Evaluate(nowMs);
    Bytes b;
    PlPutByte(b, running ? 0x01 : 0x00);
    for (size_t i = 0; i < kChannels; ++i) {
        PlPutByte(b, Active(i) ? 0x80 : 0x00);
    }
    return b;
}

Bytes SimLimitators::ChannelRecord(const SimLimitator& c) const {
    Bytes b;
    PlPutByte(b, static_cast<uint8_t>(c.typ));
    PlPutLong(b, c.src);
    PlPutLong(b, c.value);
    PlPutLong(b, c.limitA);
    PlPutLong(b, c.hystA);
    PlPutLong(b, c.a0 ? 1 : 0);
    PlPutLong(b, c.a1 ? 1 : 0);
    PlPutLong(b, c.limitB);
    PlPutLong(b, c.hystB);
    PlPutLong(b, c.b0 ? 1 : 0);
    PlPutLong(b, c.b1 ? 1 : 0);
    PlPutWord(b, c.count);
    PlPutWord(b, c.max);
    PlPutWord(b, c.inc);
    PlPutWord(b, c.dec);
    PlPutByte(b, c.diagnosis);
    // The label as the device keeps it: a padded field of 32 bytes.
    PlPutText(b, Padded(c.label, kLabelWidth));
    return b;
}

void SimLimitators::Register(SimCommandTable& t) {
    t.Add(0x12, 0x0000, "LmtsRead", 2, [this](SimFields& in, const SimContext& ctx) {
        const uint32_t first = in.U16("first");
        if (first > kChannels) {
            return SimReply::Refuse();
        }
        Evaluate(ctx.nowMs);
        Bytes b;
        PlPutWord(b, kChannels);
        PlPutWord(b, static_cast<uint32_t>(
                         std::count_if(channels.begin(), channels.end(),
                                       [](const SimLimitator& c) { return c.typ != 0; })));
        PlPutByte(b, running ? 1 : 0);
        PlPutLong(b, notifications);
        AppendListRecords(b, first, kChannels, ctx,
                          [this](size_t i) { return ChannelRecord(channels[i]); });
        return SimReply::Ack(b);
    });
    t.Add(0x12, 0x0001, "LmtsWrite", 62, [this](SimFields& in, const SimContext&) {
        const uint32_t i = in.U16("channel");
        SimLimitator c;
        c.typ = static_cast<int8_t>(in.U8("typ"));
        c.src = in.U32("src");
        c.limitA = in.U32("limitA");
        c.hystA = in.U32("hystA");
        c.limitB = in.U32("limitB");
        c.hystB = in.U32("hystB");
        c.inc = static_cast<uint16_t>(in.U16("inc"));
        c.dec = static_cast<uint16_t>(in.U16("dec"));
        c.max = static_cast<uint16_t>(in.U16("max"));
        const Bytes label = in.Text("label");
        if (i >= kChannels || label.size() != kLabelWidth) {
            return SimReply::Refuse();
        }
        c.label = Unpadded(label);
        channels[i] = c;
        return SimReply::Ack();
    });
}

}  // namespace mzt::sim
