/*
 * Builds the limitator channels with default thresholds, evaluates them against live signals on a
 * fixed 100 ms grid, and serves the read and write commands of group 0x12. Evaluate is the only
 * place the live fields advance: it takes each channel's signal through SourceValue, decides the
 * condition with LimitCondition, then steps the ramp once per elapsed period. StatusBlock, the
 * read command and the multiplexer call Evaluate before reporting. A write replaces a channel's
 * settings but keeps its ramp position.
 */
#include "sim/SimLimitators.h"

#include <algorithm>

#include "sim/SimCards.h"
#include "sim/SimController.h"

namespace mzt::sim {

namespace {
// Builds a channel from its settings while the ramp keeps the struct defaults (max 100, inc 10,
// dec 10), so with the condition held the alarm comes after ten evaluations, one second.
SimLimitator L(int8_t typ, uint32_t src, int32_t limitA, int32_t hystA, int32_t limitB,
               int32_t hystB, std::string label) {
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

// Source codes of the source list.
constexpr uint32_t kSourceFreqA = SimCards::kFreqA;
constexpr uint32_t kSourceFreqB = SimCards::kFreqB;
constexpr uint32_t kSourceRpmA = SimCards::kRpmA;
constexpr uint32_t kSourceRpmB = SimCards::kRpmB;
constexpr uint32_t kSourceInactive = 0x401A0060;
}  // namespace

// The comparisons run in 64 bits so that a limit plus or minus its hysteresis cannot overflow at
// the ends of the int32 range. Inside the hysteresis gap the previous condition is returned: for
// overrange with A 1540 and hA 10, 1545 gives true, 1535 keeps the last result and 1529 gives
// false.
bool LimitCondition(const SimLimitator& c, int32_t value) {
    const int64_t v = value;
    const int64_t a = c.limitA;
    const int64_t b = c.limitB;
    const int64_t ha = c.hystA;
    const int64_t hb = c.hystB;
    switch (c.typ) {
        case 1:  // overrange
            return v >= a ? true : (v < a - ha ? false : c.condition);
        case 2:  // underrange
            return v <= a ? true : (v > a + ha ? false : c.condition);
        case 3:  // band
            if (v >= a && v <= b) {
                return true;
            }
            return v < a - ha || v > b + hb ? false : c.condition;
        case 4:  // notch
            // For notch the hysteresis lies inside the window: with A 43000, B 46000 and 200 on
            // each side, 43100 keeps the state and 43300 turns it off.
            if (v < a || v > b) {
                return true;
            }
            return v >= a + ha && v <= b - hb ? false : c.condition;
        default:
            return false;
    }
}

SimLimitators::SimLimitators(SimController& device) : device_(device) {
    // The four limit value channels: frequency A over 1540 Hz, frequency B
    // under 1440 Hz, speed A inside 44000..46000 rpm, speed B outside
    // 43000..46000 rpm; the simulated signals cross them every 30 s.
    channels[0] = L(1, kSourceFreqA, 1540, 10, 0, 0, "Overspeed A");
    channels[1] = L(2, kSourceFreqB, 1440, 10, 0, 0, "Overspeed B");
    channels[2] = L(3, kSourceRpmA, 44000, 200, 46000, 200, "Rpm window A");
    channels[3] = L(4, kSourceRpmB, 43000, 200, 46000, 200, "Rpm notch B");
}

int32_t SimLimitators::SourceValue(uint32_t code, uint64_t nowMs) const {
    // The source list's codes are the device's signal codes.
    const uint32_t signal = code & 0x7FFFFFFFu;
    // Bit 31 is masked off before the lookup, so a code with or without it reads the same signal;
    // the inactive code yields 0 without asking the cards.
    if (signal == kSourceInactive) {
        return 0;
    }
    return static_cast<int32_t>(device_.Cards().Signal(signal, nowMs));
}

void SimLimitators::Evaluate(uint64_t nowMs) {
    // The device evaluates its channels every 100 ms.
    if (evaluated_ && nowMs < lastEvalMs_ + kEvalPeriodMs) {
        return;
    }
    // The first call counts as one step and anchors the grid at nowMs. Later calls count whole
    // periods and move the anchor by exactly that many, so a remainder carries over: last 1000 and
    // now 1350 give three steps and a new anchor of 1300.
    const uint64_t steps =
        evaluated_ ? std::min<uint64_t>((nowMs - lastEvalMs_) / kEvalPeriodMs, 1000) : 1;
    lastEvalMs_ = evaluated_ ? lastEvalMs_ + steps * kEvalPeriodMs : nowMs;
    evaluated_ = true;
    for (SimLimitator& c : channels) {
        // A type outside 1..4 puts the channel at rest with ramp, condition and alarm cleared;
        // only a nonzero type still samples its source.
        if (c.typ <= 0 || c.typ > 4) {
            c.value = c.typ == 0 ? 0 : SourceValue(c.src, nowMs);
            c.condition = false;
            c.alarm = false;
            c.count = 0;
            continue;
        }
        c.value = SourceValue(c.src, nowMs);
        // The condition is decided once from the current value and applied to every elapsed step,
        // so a gap of several periods ramps as if the value had held throughout.
        c.condition = LimitCondition(c, c.value);
        for (uint64_t i = 0; i < steps; ++i) {
            if (c.condition) {
                c.count =
                    static_cast<uint16_t>(std::min<uint32_t>(c.max, c.count + uint32_t{c.inc}));
            } else {
                c.count = static_cast<uint16_t>(c.count > c.dec ? c.count - c.dec : 0);
            }
            // Between 0 and max the alarm keeps its state, which gives the ramp its own
            // hysteresis.
            if (c.count >= c.max) {
                c.alarm = true;
            } else if (c.count == 0) {
                c.alarm = false;
            }
        }
    }
}

Bytes SimLimitators::StatusBlock(uint64_t nowMs) {
    Evaluate(nowMs);
    Bytes b;
    // One running byte, then 0x80 for each channel in alarm; channels at or beyond count always
    // report 0.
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
    PutI32(b, c.value);
    PutI32(b, c.limitA);
    PutI32(b, c.hystA);
    PutI32(b, c.A0());
    PutI32(b, c.A1());
    PutI32(b, c.limitB);
    PutI32(b, c.hystB);
    PutI32(b, c.B0());
    PutI32(b, c.B1());
    PlPutWord(b, c.count);
    PlPutWord(b, c.max);
    PlPutWord(b, c.inc);
    PlPutWord(b, c.dec);
    PlPutByte(b, c.Diagnosis());
    // The label as the device keeps it: a padded field of 32 bytes.
    PlPutText(b, Padded(c.label, kLabelWidth));
    return b;
}

void SimLimitators::Register(SimCommandTable& t) {
    t.Add(0x12, 0x0000, "LmtsRead", 2, [this](SimFields& in, const SimContext& ctx) {
        const uint32_t first = in.U16("first");
        // first equal to count is accepted. The in-use figure that follows counts nonzero types
        // across all kChannels entries, not only the reported ones.
        if (first > count) {
            return SimReply::Refuse();
        }
        Evaluate(ctx.nowMs);
        Bytes b;
        PlPutWord(b, static_cast<uint32_t>(count));
        PlPutWord(b, static_cast<uint32_t>(
                         std::count_if(channels.begin(), channels.end(),
                                       [](const SimLimitator& c) { return c.typ != 0; })));
        PlPutByte(b, running ? 1 : 0);
        PlPutLong(b, notifications);
        AppendListRecords(b, first, count, ctx,
                          [this](size_t i) { return ChannelRecord(channels[i]); });
        return SimReply::Ack(b);
    });
    t.Add(0x12, 0x0001, "LmtsWrite", 62, [this](SimFields& in, const SimContext&) {
        const uint32_t i = in.U16("channel");
        SimLimitator c;
        // All fields are read before the checks, so a refused write leaves the channel untouched.
        c.typ = static_cast<int8_t>(in.U8("typ"));
        c.src = in.U32("src");
        c.limitA = static_cast<int32_t>(in.U32("limitA"));
        c.hystA = static_cast<int32_t>(in.U32("hystA"));
        c.limitB = static_cast<int32_t>(in.U32("limitB"));
        c.hystB = static_cast<int32_t>(in.U32("hystB"));
        c.inc = static_cast<uint16_t>(in.U16("inc"));
        c.dec = static_cast<uint16_t>(in.U16("dec"));
        c.max = static_cast<uint16_t>(in.U16("max"));
        const Bytes label = in.Text("label");
        if (i >= count || label.size() != kLabelWidth) {
            return SimReply::Refuse();
        }
        c.label = Unpadded(label);
        // The ramp goes on from where it stood.
        const SimLimitator& old = channels[i];
        // The old ramp position is clipped to the new max. The alarm survives only if the type is
        // unchanged, and value stays at 0 until the next evaluation.
        c.count = std::min(old.count, c.max);
        c.condition = old.condition;
        c.alarm = old.alarm && c.typ == old.typ;
        channels[i] = c;
        return SimReply::Ack();
    });
}

}  // namespace mzt::sim
