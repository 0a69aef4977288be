// The error table (0x52) and events (0x53).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

struct SimErrorEntry {
    uint16_t code = 0;
    uint16_t deltaPlus = 0, deltaMinus = 0;
    uint16_t minimum = 0, maximum = 0, warning = 0, value = 0;
    uint16_t action = 0, priority = 0, maxMemorised = 0, count = 0;
    uint8_t range = 0, warningFlag = 0;
    uint8_t state = 0;  // non-zero: the error is active
    uint8_t trigger = 0;
    std::string label, text2, text3;
};

struct SimEvent {
    uint64_t atMs = 0;
    int32_t type = 0;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
};

class SimErrors {
  public:
    static constexpr uint16_t kAllChanged = 0x7FFF;

    explicit SimErrors(SimController& device);
    void Register(SimCommandTable& table);

    std::vector<SimErrorEntry> entries;
    // Texts of the text errors 0..1999.
    std::map<uint16_t, std::string> texts;
    std::vector<SimEvent> events;
    // A text error the device reports in its status (-1 = none).
    int32_t textError = -1;

    // Makes a table entry active (state 1, count + 1) and marks it changed;
    // false when the table has no such code.
    bool Raise(uint16_t code);
    bool Clear(uint16_t code);
    // The error code of the status record: the text error if one is set,
    // else the first active table entry, else -1.
    int32_t ActiveCode() const;
    // The board temperature entry follows the board's warming and cooling:
    // its value (and the highest value seen) move with the time, and every
    // move marks the entry changed.
    void Evolve(uint64_t nowMs);
    static constexpr size_t kDriftingEntry = 6;

  private:
    SimErrorEntry* Select(uint32_t indexOrCode);
    // The table position of the entry with this code, -1 if there is none.
    int32_t PositionOf(uint16_t code) const;
    Bytes EntryRecord(const SimErrorEntry& e) const;
    void MarkChanged(int32_t position);

    SimController& device_;
    int32_t changed_ = -1;  // -1 nothing, -2 all, else a position
    int32_t eventChanged_ = -1;
};

}  // namespace mzt::sim
