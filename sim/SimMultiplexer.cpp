/*
 * Routes limitator alarms onto relays: channel i mirrors limitator channel i, and relay states are
 * recomputed from those alarms on every query rather than stored. State triggers the limitators'
 * own rate-limited evaluation, so Drive, RelayStates, StatusBlock and the read command all see
 * current alarms. Group 0x14 reads and writes the channel settings.
 */
#include "sim/SimMultiplexer.h"

#include "sim/SimController.h"
#include "sim/SimLimitators.h"

namespace mzt::sim {

namespace {
// relT1 and relT2 start at 10 and 50 here, and relCnt stays 0.
SimMuxChannel M(int16_t typ, uint16_t prio, uint16_t rel, std::string label) {
    SimMuxChannel c;
    c.typ = typ;
    c.prio = prio;
    c.rel = rel;
    c.relT1 = 10;
    c.relT2 = 50;
    c.label = std::move(label);
    return c;
}
}  // namespace

SimMultiplexer::SimMultiplexer(SimController& device) : device_(device) {
    // The four limit value channels on their relays.
    channels[0] = M(1, 0, 2, "GW1");
    channels[1] = M(1, 0, 5, "GW2");
    channels[2] = M(1, 0, 6, "GW3");
    channels[3] = M(2, 1, 7, "GW4");
}

bool SimMultiplexer::State(size_t i, uint64_t nowMs) {
    const SimMuxChannel& c = channels[i];
    // An index past the limitators' channel array is never active.
    if (c.typ <= 0 || i >= SimLimitators::kChannels) {
        return false;
    }
    SimLimitators& l = device_.Limitators();
    l.Evaluate(nowMs);
    return l.Active(i);
}

// Channels are scanned in order, so first holds the lowest active channel's number plus one:
// channels 2 and 5 active on relay 7 give active 2 and first 3.
SimRelayDrive SimMultiplexer::Drive(uint16_t relay, uint64_t nowMs) {
    SimRelayDrive d;
    for (size_t i = 0; i < kChannels; ++i) {
        if (channels[i].typ > 0 && channels[i].rel == relay && State(i, nowMs)) {
            if (d.active == 0) {
                d.first = static_cast<uint16_t>(i + 1);
            }
            ++d.active;
        }
    }
    return d;
}

uint16_t SimMultiplexer::RelayStates(uint64_t nowMs) {
    uint16_t bits = 0;
    // Only relays 0..7 are scanned, so a channel routed to a higher relay number never sets a bit.
    for (uint16_t r = 0; r < kRelays; ++r) {
        if (Drive(r, nowMs).active > 0) {
            bits = static_cast<uint16_t>(bits | (1u << r));
        }
    }
    return bits;
}

Bytes SimMultiplexer::StatusBlock(uint64_t nowMs) {
    Bytes b;
    PlPutByte(b, running ? 0x01 : 0x00);
    for (size_t i = 0; i < kChannels; ++i) {
        PlPutByte(b, State(i, nowMs) ? 0x80 : 0x00);
    }
    return b;
}

void SimMultiplexer::Register(SimCommandTable& t) {
    t.Add(0x14, 0x0000, "LmuxRead", 2, [this](SimFields& in, const SimContext& ctx) {
        const uint32_t first = in.U16("first");
        if (first > count) {
            return SimReply::Refuse();
        }
        Bytes b;
        PlPutWord(b, static_cast<uint32_t>(count));
        PlPutByte(b, running ? 1 : 0);
        PlPutWord(b, word);
        // Each record holds the active byte, typ, the five word settings, a ready word that is 1
        // for any channel in use, and the 32-byte label.
        AppendListRecords(b, first, count, ctx, [this, &ctx](size_t i) {
            const SimMuxChannel& c = channels[i];
            Bytes e;
            PlPutByte(e, State(i, ctx.nowMs) ? 1 : 0);
            PutI16(e, c.typ);
            for (uint16_t w : {c.prio, c.rel, c.relT1, c.relT2, c.relCnt}) {
                PlPutWord(e, w);
            }
            PlPutWord(e, c.typ != 0 ? 1 : 0);  // ready
            PlPutText(e, Padded(c.label, kLabelWidth));
            return e;
        });
        return SimReply::Ack(b);
    });
    t.Add(0x14, 0x0001, "LmuxWrite", 47, [this](SimFields& in, const SimContext&) {
        const uint32_t i = in.U16("channel");
        SimMuxChannel c;
        c.typ = static_cast<int16_t>(in.I16("typ"));
        c.prio = static_cast<uint16_t>(in.U16("prio"));
        c.rel = static_cast<uint16_t>(in.U16("rel"));
        c.relT1 = static_cast<uint16_t>(in.U16("relT1"));
        c.relT2 = static_cast<uint16_t>(in.U16("relT2"));
        c.relCnt = static_cast<uint16_t>(in.U16("relCnt"));
        const Bytes label = in.Text("label");
        // Unlike the limitator write, nothing of the old channel is carried over.
        if (i >= count || label.size() != kLabelWidth) {
            return SimReply::Refuse();
        }
        c.label = Unpadded(label);
        channels[i] = c;
        return SimReply::Ack();
    });
}

}  // namespace mzt::sim
