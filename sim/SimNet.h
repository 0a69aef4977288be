// The communication sub-module (0x09): versions, the Ethernet configuration
// record with commit, the NVR, the module clock, module actions and the
// sub-module status block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

// Seconds since 1970-01-01 00:00 UTC from a civil date and back.
int64_t SimCivilToSeconds(int year, int month, int day, int hour, int minute, int second);
struct SimCivil {
    int year, month, day, hour, minute, second, weekday;  // weekday 0 = Sunday
};
SimCivil SimSecondsToCivil(int64_t seconds);

class SimNet {
  public:
    static constexpr size_t kRecordSize = 256;
    static constexpr size_t kNvrSize = 256;

    explicit SimNet(SimController& device);
    void Register(SimCommandTable& table);

    // The record the module works with, and the one stored by the last commit.
    Bytes record;
    Bytes committed;
    std::array<uint8_t, kNvrSize> nvr{};
    bool nvrLost = false;
    bool configEvent = false;
    bool neverSynchronised = false;
    uint32_t commits = 0;
    std::vector<uint16_t> actions;  // NetControl action codes received
    uint32_t announces = 0;
    uint32_t broadcastsSent = 0;
    std::vector<uint32_t> loggerEvents{0x00010001, 0x00020005};
    std::string version = "CSM-ETH V1.07 2025-11-02";
    std::string stateText = "TCP/IP 3.2.1";

    // The broadcast port of the configuration, in the working and the
    // committed record alike (the port the module's discovery uses).
    uint16_t BroadcastPort() const;
    void SetBroadcastPort(uint16_t port);

    // Module time in seconds since 1970 (UTC).
    int64_t ClockSeconds(uint64_t nowMs) const;
    void SetClock(int64_t seconds, uint64_t nowMs);
    Bytes StatusBlock(uint64_t nowMs) const;
    uint32_t EthernetStatus() const;

  private:
    SimController& device_;
    int64_t clockBaseS_ = 0;
    uint64_t clockSetAtMs_ = 0;
};

}  // namespace mzt::sim
