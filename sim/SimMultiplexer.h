// The multiplexer (0x14): routes limitator channels onto the relays.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

struct SimMuxChannel {
    int16_t typ = 0;  // 0 = off, n = limitator channel n-1
    uint16_t prio = 0, rel = 0, relT1 = 0, relT2 = 0, relCnt = 0;
    std::string label;
};

class SimMultiplexer {
  public:
    static constexpr size_t kChannels = 16;
    static constexpr size_t kLabelWidth = 32;
    static constexpr uint16_t kRelays = 8;

    explicit SimMultiplexer(SimController& device);
    void Register(SimCommandTable& table);

    std::array<SimMuxChannel, kChannels> channels{};
    bool running = true;
    uint16_t word = 0;

    // Whether channel i switches its relay now.
    bool State(size_t i, uint64_t nowMs);
    // Bit r = relay r+1 energised.
    uint16_t RelayStates(uint64_t nowMs);
    Bytes StatusBlock(uint64_t nowMs);

  private:
    SimController& device_;
};

}  // namespace mzt::sim
