// The digital integrators (DGRT, 0x11).
#pragma once

#include <array>
#include <cstdint>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

struct SimIntegrator {
    uint8_t typ = 0;
    bool ok = true;
    uint8_t flag = 0;
    uint64_t value = 0;
    uint32_t weight = 0;  // counts added per second while running
    int32_t prmL = 0, prmH = 0, subC = 0;
};

class SimIntegrators {
  public:
    static constexpr size_t kChannels = 8;
    // Bytes per entry on the wire: the 27 field bytes and one spare byte.
    static constexpr uint8_t kEntrySize = 28;

    explicit SimIntegrators(SimController& device);
    void Register(SimCommandTable& table);

    std::array<SimIntegrator, kChannels> channels{};
    bool running = true;
    uint32_t flushes = 0;
    uint32_t reloads = 0;

    // Brings the counters up to `nowMs`.
    void Advance(uint64_t nowMs);
    Bytes DiagBytes() const;

  private:
    Bytes Table() const;

    SimController& device_;
    uint64_t lastMs_ = 0;
    std::array<uint64_t, kChannels> remainder_{};
};

}  // namespace mzt::sim
