// The limitator channels (0x12): thresholds with hysteresis and ramps over a
// measured signal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

struct SimLimitator {
    int8_t typ = 0;  // 0 = off
    uint32_t src = 0;
    uint32_t limitA = 0, hystA = 0, limitB = 0, hystB = 0;
    uint16_t max = 100, inc = 10, dec = 10;
    std::string label;
    // live
    uint32_t value = 0;
    bool a0 = false, a1 = false, b0 = false, b1 = false;
    uint16_t count = 0;
    uint8_t diagnosis = 0;
};

class SimLimitators {
  public:
    static constexpr size_t kChannels = 16;
    static constexpr size_t kLabelWidth = 32;

    explicit SimLimitators(SimController& device);
    void Register(SimCommandTable& table);

    std::array<SimLimitator, kChannels> channels{};
    bool running = true;
    uint32_t notifications = 0;

    // Updates the live fields to `nowMs` (one ramp step per evaluation).
    void Evaluate(uint64_t nowMs);
    // Whether channel i drives its relay.
    bool Active(size_t i) const { return channels[i].typ != 0 && channels[i].a1; }
    Bytes StatusBlock(uint64_t nowMs);

  private:
    Bytes ChannelRecord(const SimLimitator& c) const;

    static constexpr uint64_t kEvalPeriodMs = 100;
    SimController& device_;
    bool evaluated_ = false;
    uint64_t lastEvalMs_ = 0;
};

}  // namespace mzt::sim
