/*
 * Simulates the device's error table and event log and answers their protocol commands. The
 * constructor fills eight table entries and a map of text errors. Raise and Clear change entries
 * by code, and Evolve makes the temperature entry drift with time. Every change passes through
 * MarkChanged, whose one changed_ slot ErroChanged reports and then resets. Evolve runs only when
 * ErroRead or ErroChanged arrive, so the drift is applied at poll time. EventWrite appends events,
 * tells the SD card, and records the index that EventChanged reports.
 */
#include "sim/SimErrors.h"

#include <cmath>

#include "sim/SimController.h"
#include "sim/SimSdCard.h"

namespace mzt::sim {

namespace {
// Sets the fields every entry shares: both deltas and the range are 1, the minimum stays 0, and
// the highest value seen starts at the current value.
SimErrorEntry E(uint16_t code, std::string label, std::string text2, uint16_t max, uint16_t warn,
                uint16_t value, uint16_t action, uint16_t priority, uint8_t trigger) {
    SimErrorEntry e;
    e.code = code;
    e.label = std::move(label);
    e.text2 = std::move(text2);
    e.text3 = "see manual chapter 9";
    e.deltaPlus = 1;
    e.deltaMinus = 1;
    e.maximum = max;
    e.warning = warn;
    e.value = value;
    e.action = action;
    e.priority = priority;
    e.maxMemorised = value;
    e.range = 1;
    e.trigger = trigger;
    return e;
}
}  // namespace

SimErrors::SimErrors(SimController& device) : device_(device) {
    entries.push_back(E(2001, "Overspeed A", "Input A above limit", 100, 80, 12, 1, 1, 0x01));
    entries.push_back(E(2002, "Overspeed B", "Input B above limit", 100, 80, 10, 1, 1, 0x02));
    entries.push_back(E(2010, "Input A lost", "No pulses on input A", 10, 5, 0, 2, 2, 0x04));
    entries.push_back(E(2011, "Input B lost", "No pulses on input B", 10, 5, 0, 2, 2, 0x08));
    entries.push_back(E(2100, "Card missing", "Expected I/O card not found", 1, 1, 0, 3, 2, 0x10));
    entries.push_back(E(2200, "Output open", "Current output A open circuit", 5, 3, 0, 2, 3, 0x20));
    entries.push_back(E(2500, "Temperature", "Board temperature high", 850, 700, 412, 1, 4, 0x40));
    entries.push_back(E(3010, "Supply low", "Supply voltage below 18 V", 10, 5, 1, 1, 3, 0x80));
    entries[1].count = 3;  // it happened before

    texts[1001] = "EEPROM checksum";
    texts[1002] = "EEPROM not found";
    texts[1050] = "Parameter out of range";
    texts[1104] = "Startup not finished";
    texts[1500] = "SD card write error";
}

SimErrorEntry* SimErrors::Select(uint32_t indexOrCode) {
    // A number below the table size is taken as a position, anything else as a code; with the
    // codes set up here (2001 and above) the two do not overlap.
    if (indexOrCode < entries.size()) {
        return &entries[indexOrCode];
    }
    for (SimErrorEntry& e : entries) {
        if (e.code == indexOrCode) {
            return &e;
        }
    }
    return nullptr;
}

void SimErrors::MarkChanged(int32_t position) {
    // The first change records its position, and a repeat at the same position keeps it. A change
    // at another position turns the slot into -2 (all). Example: Raise(2001) then Raise(2002)
    // between polls leaves -2.
    changed_ = (changed_ == -1 || changed_ == position) ? position : -2;
}

int32_t SimErrors::PositionOf(uint16_t code) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].code == code) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool SimErrors::Raise(uint16_t code) {
    const int32_t i = PositionOf(code);
    if (i < 0) {
        return false;
    }
    entries[static_cast<size_t>(i)].state = 1;
    // The count rises on every Raise, even when the entry is already active.
    ++entries[static_cast<size_t>(i)].count;
    MarkChanged(i);
    return true;
}

bool SimErrors::Clear(uint16_t code) {
    const int32_t i = PositionOf(code);
    if (i < 0) {
        return false;
    }
    // The count is kept, so past occurrences are still reported.
    entries[static_cast<size_t>(i)].state = 0;
    MarkChanged(i);
    return true;
}

int32_t SimErrors::ActiveCode() const {
    if (textError >= 0) {
        return textError;
    }
    for (const SimErrorEntry& e : entries) {
        if (e.state != 0) {
            return e.code;
        }
    }
    return -1;
}

void SimErrors::Evolve(uint64_t nowMs) {
    // A table shorter than the drifting entry's position is left alone.
    if (entries.size() <= kDriftingEntry) {
        return;
    }
    SimErrorEntry& e = entries[kDriftingEntry];
    // 412 +- 40 over two minutes, in steps of a few seconds.
    constexpr double kPi = 3.14159265358979323846;
    // The value moves only every 4 s and repeats every 30 steps (120 s). Example: at 30000 ms,
    // step 7, sin(2π·7/30) ≈ 0.995, so the value is 412 + 40 = 452.
    const uint64_t step = nowMs / 4000;
    const double phase = 2 * kPi * static_cast<double>(step % 30) / 30.0;
    const auto value = static_cast<uint16_t>(412 + std::lround(40 * std::sin(phase)));
    if (value != e.value) {
        e.value = value;
        // The highest value seen only rises.
        if (value > e.maxMemorised) {
            e.maxMemorised = value;
        }
        MarkChanged(static_cast<int32_t>(kDriftingEntry));
    }
}

Bytes SimErrors::EntryRecord(const SimErrorEntry& e) const {
    Bytes b;
    PlPutWord(b, e.code);
    // The position comes from the entry's address within entries, so e has to be an element of
    // that vector.
    PlPutWord(b, static_cast<uint32_t>(&e - entries.data()));
    for (uint16_t w : {e.deltaPlus, e.deltaMinus, e.minimum, e.maximum, e.warning, e.value,
                       e.action, e.priority, e.maxMemorised, e.count}) {
        PlPutWord(b, w);
    }
    PlPutByte(b, e.range);
    PlPutByte(b, e.warningFlag);
    PlPutByte(b, e.state);
    PlPutByte(b, e.trigger);
    PlPutText(b, e.label);
    PlPutText(b, e.text2);
    PlPutText(b, e.text3);
    return b;
}

void SimErrors::Register(SimCommandTable& t) {
    t.Add(0x52, 0x0000, "ErroCount", 0, [this](SimFields&, const SimContext&) {
        Bytes b;
        PlPutWord(b, static_cast<uint32_t>(entries.size()));
        return SimReply::Ack(b);
    });
    t.Add(0x52, 0x0001, "ErroRead", 2, [this](SimFields& in, const SimContext& ctx) {
        Evolve(ctx.nowMs);
        // The drift is applied first, so the record shows the value at this command's time.
        const SimErrorEntry* e = Select(in.U16("index"));
        return e != nullptr ? SimReply::Ack(EntryRecord(*e)) : SimReply::Refuse();
    });
    t.Add(0x52, 0x0003, "ErroChanged", 0, [this](SimFields&, const SimContext& ctx) {
        Evolve(ctx.nowMs);
        Bytes b;
        // -1 is sent as kNothingChanged and -2 as kAllChanged; any other value is a position.
        // Reading resets the slot.
        PlPutWord(b, changed_ == -1   ? kNothingChanged
                     : changed_ == -2 ? kAllChanged
                                      : static_cast<uint32_t>(changed_));
        changed_ = -1;
        return SimReply::Ack(b);
    });
    t.Add(0x52, 0x0004, "ErroText", 2, [this](SimFields& in, const SimContext&) {
        const auto it = texts.find(static_cast<uint16_t>(in.U16("code")));
        Bytes b;
        // An unknown code is answered with an empty text, not a refusal.
        PlPutText(b, it != texts.end() ? it->second : std::string());
        return SimReply::Ack(b);
    });
    t.Add(0x53, 0x0002, "EventWrite", 12, [this](SimFields& in, const SimContext& ctx) {
        SimEvent ev;
        ev.atMs = ctx.nowMs;
        ev.type = in.I32("type");
        ev.value1 = in.U32("value1");
        ev.value2 = in.U32("value2");
        events.push_back(ev);
        device_.SdCard().NoteEvent();
        eventChanged_ = static_cast<int32_t>(events.size() - 1);
        return SimReply::Ack();
    });
    t.Add(0x53, 0x0004, "EventChanged", 0, [this](SimFields&, const SimContext&) {
        return SimReply::Ack(TakeChanged(eventChanged_));
    });
}

}  // namespace mzt::sim
