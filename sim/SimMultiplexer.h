// The multiplexer (0x14): channel n follows limitator channel n and routes
// its alarm onto relay `rel` (0..7). A channel in use (typ 1 L-dominant,
// 2 H-dominant) is active while its limitator is in alarm; a relay is
// energised when any active channel routes onto it (the simulated device
// does not model dominance, priorities or relay times).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

struct SimMuxChannel {
    int16_t typ = 0;  // 0 = off, 1 L-dominant, 2 H-dominant
    uint16_t prio = 0, rel = 0, relT1 = 0, relT2 = 0, relCnt = 0;
    std::string label;
};

// Which active channels drive a relay.
struct SimRelayDrive {
    uint16_t active = 0;  // how many
    uint16_t first = 0;   // the first one's number + 1, 0 for none
};

class SimMultiplexer {
  public:
    static constexpr size_t kChannels = 16;
    static constexpr size_t kLabelWidth = 32;
    static constexpr uint16_t kRelays = 8;

    explicit SimMultiplexer(SimController& device);
    void Register(SimCommandTable& table);

    std::array<SimMuxChannel, kChannels> channels{};
    // The channels the device reports (at most kChannels).
    size_t count = kChannels;
    bool running = true;
    uint16_t word = 0;

    // Whether channel i is active now (in use and its limitator in alarm).
    bool State(size_t i, uint64_t nowMs);
    SimRelayDrive Drive(uint16_t relay, uint64_t nowMs);
    // Bit r = relay r energised.
    uint16_t RelayStates(uint64_t nowMs);
    Bytes StatusBlock(uint64_t nowMs);

  private:
    SimController& device_;
};

}  // namespace mzt::sim
