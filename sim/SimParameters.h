// Parameters (0x50) and characteristic lines (0x51).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

struct SimParameter {
    uint16_t code = 0;
    std::string name;  // dotted group name, e.g. "Display.Contrast"
    std::string description;
    std::string unit;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t defaultValue = 0;
    int32_t value = 0;
    uint8_t flags = 0;
    uint16_t address = 0;
    uint16_t arrayIndex = 0;
    // Also takes a signal code with bit 31 set beside its range (the
    // sources of the current outputs).
    bool takesSourceCode = false;
};

struct SimLine {
    using Point = std::pair<uint32_t, uint32_t>;
    uint16_t code = 0;
    std::string name;
    std::string description;
    std::string unit;
    uint32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    int32_t flags = 0;
    uint16_t maxPoints = 16;
    std::vector<Point> points;
    std::vector<Point> defaults;
};

class SimParameters {
  public:
    static constexpr uint8_t kProtected = 0x20;
    static constexpr uint8_t kUnsinkable = 0x40;
    static constexpr int32_t kLineProtected = 1 << 13;
    static constexpr int32_t kLineUnsinkable = 1 << 14;

    explicit SimParameters(SimController& device);
    void Register(SimCommandTable& table);

    std::vector<SimParameter> parameters;
    std::vector<SimLine> lines;

    // By code; nullptr when the device has none.
    SimParameter* Find(uint16_t code);
    int32_t Value(uint16_t code, int32_t fallback = 0);
    SimLine* FindLine(uint16_t code);
    // Factory default: every entry that is not unsinkable gets its default.
    void RestoreDefaults();
    uint16_t WriteCount() const { return writeCount_; }
    // Lets the device change parameter `code` by itself every `periodMs`
    // (as someone at its keys would), stepping it between its default and
    // the next value up; 0 switches it off.
    void SetWander(uint16_t code, uint64_t periodMs);

  private:
    // An index below the count selects by position, anything else by code.
    SimParameter* Select(uint32_t indexOrCode);
    SimLine* SelectLine(uint32_t indexOrCode);
    Bytes ParameterRecord(const SimParameter& p) const;
    Bytes LineRecord(const SimLine& l) const;
    void Wander(uint64_t nowMs);

    SimController& device_;
    uint16_t writeCount_ = 0;
    int32_t changedParameter_ = -1;
    int32_t changedLine_ = -1;
    uint16_t wanderCode_ = 0;
    uint64_t wanderPeriodMs_ = 0;
    uint64_t wanderNextMs_ = 0;
};

}  // namespace mzt::sim
