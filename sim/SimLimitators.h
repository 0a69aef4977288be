// The limitator channels (0x12): thresholds with hysteresis and ramps over a
// measured signal. Every 100 ms each channel in use takes its source's value
// and tests its condition: overrange (on at or above limit A, off below
// A - hA), underrange (on at or below A, off above A + hA), band (on inside
// A..B, off below A - hA or above B + hB) or notch (on outside A..B, off
// inside A + hA .. B - hB). The ramp counter rises by inc while the
// condition holds and falls by dec otherwise, within 0..max; the alarm comes
// when the counter reaches max and goes when it is back at 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

struct SimLimitator {
    int8_t typ = 0;  // 0 = off, 1 over, 2 under, 3 band, 4 notch
    uint32_t src = 0;
    int32_t limitA = 0, hystA = 0, limitB = 0, hystB = 0;
    uint16_t max = 100, inc = 10, dec = 10;
    std::string label;
    // live
    int32_t value = 0;
    bool condition = false;  // the switch with its hysteresis
    bool alarm = false;
    uint16_t count = 0;
    // Derived limits: a0 = A - hA, a1 = A, b0 = B, b1 = B + hB.
    int32_t A0() const { return limitA - hystA; }
    int32_t A1() const { return limitA; }
    int32_t B0() const { return limitB; }
    int32_t B1() const { return limitB + hystB; }
    // Bit 0 the condition, bits 6 and 7 the alarm.
    uint8_t Diagnosis() const {
        return static_cast<uint8_t>((condition ? 0x01 : 0x00) | (alarm ? 0xC0 : 0x00));
    }
};

// The condition after one evaluation of `value` (the switch keeps its state
// inside the hysteresis).
bool LimitCondition(const SimLimitator& c, int32_t value);

class SimLimitators {
  public:
    static constexpr size_t kChannels = 16;
    static constexpr size_t kLabelWidth = 32;

    explicit SimLimitators(SimController& device);
    void Register(SimCommandTable& table);

    std::array<SimLimitator, kChannels> channels{};
    // The channels the device reports (at most kChannels).
    size_t count = kChannels;
    bool running = true;
    uint32_t notifications = 0;

    // Updates the live fields to `nowMs` (one ramp step per evaluation).
    void Evaluate(uint64_t nowMs);
    // Whether channel i is in alarm.
    bool Active(size_t i) const { return i < count && channels[i].typ != 0 && channels[i].alarm; }
    // The value of a source as the limitators see it: the signal codes of
    // the source list (frequencies in Hz, speeds in rpm), else the device's
    // signal of that code.
    int32_t SourceValue(uint32_t code, uint64_t nowMs) const;
    Bytes StatusBlock(uint64_t nowMs);

  private:
    Bytes ChannelRecord(const SimLimitator& c) const;

    static constexpr uint64_t kEvalPeriodMs = 100;
    SimController& device_;
    bool evaluated_ = false;
    uint64_t lastEvalMs_ = 0;
};

}  // namespace mzt::sim
