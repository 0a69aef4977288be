/*
 * Simulates a device's card slots and the commands that read them. The constructor fills the slot
 * array with fixed cards. SlotAt then returns a copy with live values taken from slow sine waves
 * of nowMs and from parameters read through device_. Signal turns signal codes into frequency,
 * speed, temperature, up time or another slot's value, and current outputs use Signal to follow a
 * source. Register adds command handlers that pack these values, the fieldbus state and the relay
 * record into replies. The same nowMs and parameters always give the same values.
 */
#include "sim/SimCards.h"

#include <algorithm>
#include <cmath>

#include "sim/SimController.h"
#include "sim/SimMultiplexer.h"
#include "sim/SimParameters.h"
#include "sim/SimSystem.h"

namespace mzt::sim {

namespace {
// Pi to double precision, used by Wave.
constexpr double kPi = 3.14159265358979323846;

// A slow wave in -1..1 with the given period.
double Wave(uint64_t nowMs, uint64_t periodMs, double phase) {
    return std::sin(2 * kPi * static_cast<double>(nowMs % periodMs) / periodMs + phase);
}

// Expected, found and calibrated ids are all `id`, and the card is marked calibrated with limits
// 0..20000. The calibration serial is the card serial plus 1000, so 3101 gives 4101.
SimSlot Card(uint8_t id, uint8_t type, uint16_t serial, uint16_t centre, uint16_t swing) {
    SimSlot s;
    s.idExp = id;
    s.idFnd = id;
    s.idCal = id;
    s.calOk = 1;
    s.stat = 0x01;
    s.cardType = type;
    s.cardSerial = serial;
    s.calibrationSerial = static_cast<uint16_t>(serial + 1000);
    s.fwVers = 0x0107;
    s.pt1t = 100;
    s.oValOk = 1;
    s.appStat = 0;
    s.limitLo = 0;
    s.limitHi = 20000;
    s.centre = centre;
    s.swing = swing;
    return s;
}
}  // namespace

SimCards::SimCards(SimController& device) : device_(device) {
    slots[0] = Card(kFrequencyCard, 1, 3101, 15000, 500);
    slots[1] = Card(kFrequencyCard, 1, 3102, 14800, 400);
    slots[4] = Card(kVoltageCard, 3, 3104, 6000, 2500);
    slots[8] = Card(kCurrentCard, 2, 3108, 12000, 4000);
    slots[8].offset = 4000;
    slots[9] = Card(kCurrentCard, 2, 3109, 9000, 3000);
    slots[9].offset = 4000;
    slots[12] = Card(kRelayCard, 4, 3112, 0, 0);
    // The other slots hold one card of each kind the service tool knows:
    // current and voltage inputs, counters, switches and digital inputs.
    slots[2] = Card(160, 2, 3120, 12000, 6000);
    slots[3] = Card(208, 2, 3121, 9000, 2000);
    slots[5] = Card(224, 5, 3122, 2500, 300);
    slots[6] = Card(211, 1, 3123, 900, 200);
    slots[7] = Card(241, 1, 3124, 400, 150);
    slots[10] = Card(209, 4, 3125, 1, 1);
    slots[11] = Card(210, 4, 3126, 1, 1);
    slots[13] = Card(213, 4, 3127, 1, 1);
    slots[14] = Card(160, 2, 3128, 15000, 3000);
    slots[15] = Card(243, 6, 3129, 0x1200, 0x100);
    // Slot 4 gets an offset of 2000, and slots 2, 3 and 14 get 4000.
    for (size_t i : {2u, 3u, 4u, 14u}) {
        slots[i].offset = i == 4 ? 2000 : 4000;
        slots[i].diagBits = 0x0192;  // card ok, checkable
    }
    for (size_t i : {0u, 1u, 6u, 7u, 8u, 9u, 10u, 11u, 13u, 15u}) {
        slots[i].diagBits = 0x0092;  // card ok
    }
    // This must come after the loop above: the OR keeps slot 3's 0x0192 and gives 0x2192.
    slots[3].diagBits |= 0x2000;  // conversion warning
    // Slot 5 appears in neither loop, so this is its only diagnostic value.
    slots[5].diagBits = 0x0086;   // a virtual card
    // Both indexes equal the slot number for every slot.
    for (size_t i = 0; i < kSlots; ++i) {
        slots[i].chrIdx = static_cast<uint16_t>(i);
        slots[i].phsIdx = static_cast<uint16_t>(i);
    }
}

// Works on a copy, so the stored slots never change. An empty slot (found id 0) comes back without
// any live values.
SimSlot SimCards::SlotAt(size_t slot, uint64_t nowMs) const {
    SimSlot s = slots[slot];
    if (s.idFnd == 0) {
        return s;
    }
    SimParameters& parameters = device_.Parameters();
    // Value is centre plus swing times the wave. For example, centre 15000 and swing 500 give
    // 14500..15500. The filtered value uses a phase 0.3 smaller, so it trails the raw value.
    const double v = s.centre + s.swing * Wave(nowMs, 20000, static_cast<double>(slot));
    s.valu = static_cast<uint16_t>(v);
    s.filt = static_cast<uint16_t>(s.centre + s.swing * Wave(nowMs, 20000, slot - 0.3));
    s.conv = s.valu;
    s.oVal = s.filt;
    s.appVal = s.filt;
    s.altVal = s.valu / 2;
    s.pt1l = static_cast<uint32_t>(s.filt) << 8;
    s.raw2 = static_cast<uint16_t>(s.valu ^ 0x5A5A);
    // Parameter 3750 + slot overrides the offset; the stored offset is the default.
    s.offset =
        static_cast<uint16_t>(parameters.Value(static_cast<uint16_t>(3750 + slot), s.offset));
    // The slot's fixed value, and its limits from line 4800 + slot.
    s.fixVal = static_cast<uint32_t>(parameters.Value(static_cast<uint16_t>(3600 + slot), -1));
    if (const SimLine* line = parameters.FindLine(static_cast<uint16_t>(4800 + slot))) {
        // A line with fewer than two points sets the missing limits to 0.
        s.limitLo = line->points.size() > 0 ? line->points[0].second : 0;
        s.limitHi = line->points.size() > 1 ? line->points[1].second : 0;
    }
    // Slots 0 and 1 report frequency: appVal in whole units and conv in tenths capped at 0xFFFF.
    // For example, 500 tenths gives appVal 50 and conv 500.
    if (slot < 2) {
        const uint32_t tenths = Frequency(static_cast<int>(slot), nowMs);
        s.appVal = tenths / 10;
        s.conv = static_cast<uint16_t>(std::min<uint32_t>(tenths, 0xFFFF));
    }
    if (slot == 8 || slot == 9) {
        FillCurrentOutput(slot, s, nowMs);
    }
    return s;
}

void SimCards::FillCurrentOutput(size_t slot, SimSlot& s, uint64_t nowMs) const {
    SimParameters& parameters = device_.Parameters();
    // Parameter 3950 + slot overrides the time constant of the current outputs.
    s.pt1t = static_cast<uint16_t>(parameters.Value(static_cast<uint16_t>(3950 + slot), s.pt1t));
    const int32_t source = static_cast<int32_t>(s.fixVal);
    uint32_t current = 0;
    // A fixed value from 0 to kMostFixedCurrent is taken directly as the current.
    if (source >= 0 && source <= kMostFixedCurrent) {
        current = static_cast<uint32_t>(source);
        s.appVal = static_cast<uint32_t>(source);
    } else {
        // Otherwise the low 31 bits select the source signal.
        const uint32_t code = static_cast<uint32_t>(source) & 0x7FFFFFFFu;
        // An output that follows an output reads 0: the device does not
        // chain them, and neither does this.
        const bool output = code == kOutputA || code == kOutputB;
        const int64_t value = static_cast<int32_t>(code == 0 || output ? 0 : Signal(code, nowMs));
        s.appVal = static_cast<uint32_t>(value);
        // The limits are divided by 100 and map the source linearly: the value at `from` gives the
        // offset, the value at `to` gives kFullCurrent, and the result is clamped. For example,
        // with limits 0..20000 (0..200) and a value of 100, the current lies halfway between the
        // offset and kFullCurrent. Equal limits give the offset and avoid a division by zero.
        const int64_t from = s.limitLo / 100;
        const int64_t to = s.limitHi / 100;
        const int64_t live = s.offset;
        if (to == from) {
            current = static_cast<uint32_t>(live);
        } else {
            const int64_t span = static_cast<int64_t>(kFullCurrent) - live;
            const int64_t scaled = live + (value - from) * span / (to - from);
            current = static_cast<uint32_t>(std::clamp<int64_t>(scaled, 0, kFullCurrent));
        }
    }
    // The current is capped to 16 bits for conv, and oVal takes the same value.
    s.conv = static_cast<uint16_t>(std::min<uint32_t>(current, 0xFFFF));
    s.oVal = s.conv;
    s.appStat = s.loadTooHigh ? 0x02 : 0x00;
}

uint16_t SimCards::SlotStatus(size_t slot) const {
    const SimSlot& s = slots[slot];
    // A healthy card reports 0; bit 0 a card fault, bit 12 a warning (the
    // card found is not the one expected, or it is not calibrated).
    uint16_t status = 0x0000;
    // A slot with neither an expected nor a found card reports 0.
    if (s.idExp == 0 && s.idFnd == 0) {
        return status;
    }
    if (s.errors != 0) {
        status |= 0x0001;
    }
    if (s.idFnd != s.idExp || s.calOk == 0) {
        status |= 0x1000;
    }
    return status;
}

uint32_t SimCards::Frequency(int input, uint64_t nowMs) const {
    // Parameters 3600 and 3601, the same ones that give slots 0 and 1 their fixed values, fix the
    // frequency when they are 0 or more. The value is returned in tenths.
    const int32_t fixed = device_.Parameters().Value(input == 0 ? 3600 : 3601, -1);
    if (fixed >= 0) {
        return static_cast<uint32_t>(fixed) * 10;
    }
    const uint32_t base = input == 0 ? freqA : freqB;
    // Otherwise the base frequency varies by 5% over 30 s. For example, a base of 500 gives
    // 475..525.
    return static_cast<uint32_t>(base + base / 20.0 * Wave(nowMs, 30000, input));
}

bool SimCards::TurnsRight(uint64_t nowMs) const {
    // The direction flips every 20 s, half of the 40 s period.
    return Wave(nowMs, 40000, 0.5) >= 0;
}

uint32_t SimCards::Signal(uint32_t code, uint64_t nowMs) const {
    // Speed is frequency in tenths times 6 divided by the pole count. Parameters 6050 and 6051
    // give the pole count, default 2, and a count of 0 or less counts as 1. For example, 500
    // tenths with 2 poles gives 1500.
    const auto rpm = [&](int input) {
        const int32_t poles = device_.Parameters().Value(input == 0 ? 6050 : 6051, 2);
        return Frequency(input, nowMs) * 6 / static_cast<uint32_t>(poles > 0 ? poles : 1);
    };
    switch (code) {
        case kFreqA:
            return Frequency(0, nowMs) / 10;
        case kFreqB:
            return Frequency(1, nowMs) / 10;
        case kRpmA:
            return rpm(0);
        case kRpmB:
            return rpm(1);
        // Unlike kFreqA, the direction codes give the frequency in tenths, not divided by 10.
        case kFreqRight:
            return TurnsRight(nowMs) ? Frequency(0, nowMs) : 0;
        case kFreqLeft:
            return TurnsRight(nowMs) ? 0 : Frequency(0, nowMs);
        case kTemperature0:
            return static_cast<uint32_t>(device_.System().status.temperature0);
        case kTemperature1:
            return static_cast<uint32_t>(device_.System().status.temperature1);
        case kUpTime:
            return static_cast<uint32_t>(device_.UpMs(nowMs) / 1000);
        default:
            break;
    }
    // Codes from kSlotValue0 upward, one per slot, read another slot's live value.
    if (code >= kSlotValue0 && code < kSlotValue0 + kSlots) {
        const size_t slot = code - kSlotValue0;
        // A current output's value follows its source; never ask it about itself.
        return slot == 8 || slot == 9 ? SlotAt(slot, nowMs).conv : SlotAt(slot, nowMs).appVal;
    }
    return 0;
}

uint8_t SimCards::FieldbusMemory(uint32_t address, uint64_t nowMs) const {
    // The message byte shows 0x40 while the fieldbus is enabled. Any other address alternates
    // between 0x00 and 0x40 every 3 s.
    if (address == kFieldbusMessageByte) {
        return fieldbusEnabled ? 0x40 : 0x00;  // bit 6: a message is there
    }
    // Bits 7..6 of the command byte: a command comes in, the answer goes
    // out, every three seconds in turn.
    return (nowMs / 3000) % 2 == 0 ? 0x00 : 0x40;
}

Bytes SimCards::FieldbusDiagBytes() const {
    Bytes b;
    PlPutByte(b, fieldbusEnabled ? 0x11 : 0x10);
    PlPutByte(b, 0x00);
    return b;
}

// Fields are packed in this fixed order and width, so inserting or moving one shifts every field
// after it in the reply.
Bytes SimCards::SlotRecord(const SimSlot& s) const {
    Bytes b;
    PlPutWord(b, s.valu);
    PlPutWord(b, s.filt);
    PlPutWord(b, s.conv);
    PlPutWord(b, s.oVal);
    PlPutByte(b, s.oValOk);
    PlPutWord(b, s.chrIdx);
    PlPutWord(b, s.pt1t);
    PlPutLong(b, s.pt1l);
    PlPutByte(b, s.stat);
    PlPutByte(b, s.idExp);
    PlPutByte(b, s.idFnd);
    PlPutByte(b, s.idCal);
    PlPutByte(b, s.calOk);
    PlPutLong(b, s.fixVal);
    PlPutWord(b, s.offset);
    PlPutLong(b, s.appVal);
    PlPutByte(b, s.appStat);
    PlPutWord(b, s.phsIdx);
    PlPutByte(b, s.mayMiss);
    PlPutByte(b, s.calReq);
    PlPutByte(b, s.errors);
    PlPutLong(b, s.altVal);
    PlPutByte(b, s.altStat);
    PlPutByte(b, s.cardType);
    PlPutWord(b, s.diagBits);
    PlPutWord(b, s.cardSerial);
    PlPutWord(b, s.calibrationSerial);
    PlPutLong(b, s.limitLo);
    PlPutLong(b, s.limitHi);
    PlPutWord(b, s.raw2);
    PlPutWord(b, s.fwVers);
    PlPutByte(b, s.last);
    return b;
}

// Two relay bytes, the tag and the enabled flag come first, then the seven header words. After
// that come three counted lists, each entry packed as a text: 8 relay entries, 4 value pairs and 8
// words.
Bytes SimCards::RelayRecord(uint64_t nowMs) const {
    Bytes b;
    PlPutByte(b, relayBytes[0]);
    PlPutByte(b, relayBytes[1]);
    PlPutText(b, "REL8");
    PlPutByte(b, 1);  // enabled
    // Seven header words: one, the device status word (bit 7: relay 7, the
    // fourth limit value's relay, as the relay state mask has it), the relay
    // state mask (bit r = relay r energised), two, the override mask (bit r
    // = relay r overridden), one.
    const uint16_t states = device_.Multiplexer().RelayStates(nowMs);
    PlPutWord(b, 100);
    PlPutWord(b, states);
    PlPutWord(b, states);
    PlPutWord(b, 0);
    PlPutWord(b, 50);
    PlPutWord(b, relayOverrides);
    PlPutWord(b, 0);
    PlPutByte(b, 8);
    for (uint32_t i = 0; i < 8; ++i) {
        // The fourth word counts the active multiplexer channels on the
        // relay, the fifth names the first of them (number + 1).
        const SimRelayDrive drive = device_.Multiplexer().Drive(static_cast<uint16_t>(i), nowMs);
        Bytes e;
        PlPutByte(e, i + 1);          // relay
        PlPutByte(e, i < 4 ? 1 : 0);  // mode
        for (uint32_t w : {i * 10, 100u, 200u, uint32_t{drive.active}, uint32_t{drive.first}}) {
            PlPutWord(e, w);
        }
        // Each relay entry ends with its index as a negative signed 16-bit value.
        PutI16(e, -static_cast<int32_t>(i));
        PlPutText(b, e);
    }
    PlPutByte(b, 4);
    for (uint32_t i = 0; i < 4; ++i) {
        Bytes e;
        PlPutWord(e, i);
        PlPutWord(e, 1000 * (i + 1));
        PlPutText(b, e);
    }
    PlPutByte(b, 8);
    for (uint32_t i = 0; i < 8; ++i) {
        Bytes e;
        PlPutWord(e, 0x0100 + i);
        PlPutText(b, e);
    }
    return b;
}

void SimCards::Register(SimCommandTable& t) {
    t.Add(0x0F, 0x0000, "RelayRead", 0, [this](SimFields&, const SimContext& ctx) {
        return SimReply::Ack(RelayRecord(ctx.nowMs));
    });
    t.Add(0xC0, 0x003E, "CardInfo", 2, [this](SimFields& in, const SimContext& ctx) {
        const uint32_t slot = in.U16("slot");
        // A slot number at or past kSlots is refused.
        if (slot >= kSlots) {
            return SimReply::Refuse();
        }
        return SimReply::Ack(SlotRecord(SlotAt(slot, ctx.nowMs)));
    });
    t.Add(0xC0, 0x0045, "FBusEnableRead", 0, [this](SimFields&, const SimContext&) {
        Bytes b;
        PlPutByte(b, fieldbusEnabled ? 1 : 0);
        PlPutWord(b, fieldbusEnabled ? 0x0003 : 0x0000);  // flags
        PlPutWord(b, fieldbusModuleType);
        return SimReply::Ack(b);
    });
    t.Add(0xC0, 0x0046, "FBusEnableSet", 1, [this](SimFields& in, const SimContext&) {
        const uint32_t on = in.U8("enable");
        // Only 0 and 1 are accepted.
        if (on > 1) {
            return SimReply::Refuse();
        }
        fieldbusEnabled = on == 1;
        return SimReply::Ack();
    });
    t.Add(0xC0, 0x0048, "FBusDiag", 0, [this](SimFields&, const SimContext& ctx) {
        Bytes b;
        // Counts one telegram per 20 ms while enabled. For example, nowMs 1000 gives 50.
        const uint32_t telegrams = fieldbusEnabled ? static_cast<uint32_t>(ctx.nowMs / 20) : 0;
        PlPutLong(b, telegrams);  // telegrams seen
        // Module state: 4 PROCESS_ACTIVE while enabled, 3 IDLE otherwise.
        PlPutByte(b, fieldbusEnabled ? 4 : 3);
        PlPutByte(b, fieldbusEnabled ? 1 : 0);
        PlPutWord(b, 0);  // CRC errors
        // Parameter 6100 is reported unchanged as a word.
        PlPutWord(b, static_cast<uint32_t>(device_.Parameters().Value(6100)));
        for (int i = 0; i < 6; ++i) {
            PlPutByte(b, 0);
        }
        return SimReply::Ack(b);
    });
    t.Add(0xC0, 0x00A3, "SignalRead", 4, [this](SimFields& in, const SimContext& ctx) {
        // The payload must be whole 4-byte codes, so 6 bytes are refused. Each code is answered
        // with one long, in the order received.
        if (in.Remaining() % 4 != 0) {
            return SimReply::Refuse();
        }
        Bytes b;
        while (in.Remaining() >= 4) {
            PlPutLong(b, Signal(in.U32("code"), ctx.nowMs));
        }
        return SimReply::Ack(b);
    });
    t.Add(0xC0, 0x00E6, "InputState", 0, [this](SimFields&, const SimContext& ctx) {
        Bytes b;
        // Both tracks are OK while both inputs see pulses; the direction is
        // known above the minimum frequency of the quadrature input.
        const uint32_t minimum =
            static_cast<uint32_t>(std::max(device_.Parameters().Value(6060, 0), 0)) * 10;
        PlPutWord(b, Frequency(0, ctx.nowMs) > 0 && Frequency(1, ctx.nowMs) > 0 ? 1 : 0);
        PlPutWord(b, Frequency(0, ctx.nowMs) > minimum ? 1 : 0);
        return SimReply::Ack(b);
    });
}

}  // namespace mzt::sim
