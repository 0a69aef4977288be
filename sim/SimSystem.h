// System and status: identity (SysRead), nickname, timing and telegram
// diagnostics, restart and factory default, PINs, maintenance mode, memory
// reads, the status record and the status blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

struct SimIdentity {
    uint16_t word0 = 1;
    uint16_t word1 = 0;
    int32_t long2 = 0;
    uint16_t word3 = 0;
    uint16_t boardRevision = 6;
    uint64_t optionBits = 0x000000030000013Full;
    uint16_t modelNumber = 7710;
    uint32_t hardwareId = 0x80080203;
    uint16_t word10 = 0;
    uint16_t word11 = 0;
    std::string firmware = "V2.41.07 2026-03-18";
    std::string text2 = "BL 1.12";
    std::string text3;
    std::string text4;
    std::string text5;
    std::string deviceType = "KMC7710";
    std::string serialNumber = "0004711";
    std::string nickname = "DemoRig";
    std::string text9;
};

// The device types the simulator plays: its identity and how many limitator
// and multiplexer channels it has. The first is the default.
struct SimModel {
    const char* deviceType;
    uint16_t modelNumber;
    uint32_t hardwareId;
    const char* serialNumber;
    size_t limitators;
    size_t muxChannels;
};
inline constexpr SimModel kSimModels[] = {
    {"KMC7710", 7710, 0x80080203, "0004711", 16, 16},
    // A smaller controller: eight limitator and multiplexer channels.
    {"KMC7705", 7705, 0x80080105, "0003307", 8, 8},
};
// The model of that device type (case matters); nullptr when none.
const SimModel* FindSimModel(std::string_view deviceType);
// Makes `device` a controller of `model`: identity and channel counts.
void UseSimModel(SimController& device, const SimModel& model);

// Module state bytes of the status record, bit 1 = present.
struct SimModuleStates {
    // Bit 0 marks a fault and bit 4 a warning, as the status display reads them.
    std::array<uint8_t, 12> first{0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x02, 0x00, 0x00};  // [3] I/O, [9] fieldbus
    uint8_t sdCard = 0x02;
    // unnamed, sub-module, DGRT, limitator, unnamed, multiplexer, unnamed
    std::array<uint8_t, 7> last{0x00, 0x02, 0x02, 0x02, 0x00, 0x02, 0x00};
};

struct SimStatus {
    uint16_t word1 = 0;
    uint16_t word3 = 0;
    uint32_t operatingTimeS = 4444800;  // before this power-on
    uint16_t loopMs = 2;
    uint16_t t1000Ms = 14;
    uint16_t t100Ms = 5;
    uint16_t t50Ms = 3;
    uint16_t t10Us = 180;
    int16_t temperature0 = 412;  // tenths of a degree
    int16_t temperature1 = 385;
    SimModuleStates modules;
};

class SimSystem {
  public:
    explicit SimSystem(SimController& device) : device_(device) {}
    void Register(SimCommandTable& table);

    SimIdentity identity;
    SimStatus status;
    bool maintenance = false;
    bool prepared = false;
    bool preRestart = false;
    uint64_t identifyUntilMs = 0;
    double formatTime = 0;
    bool servicePinSet = false;
    bool oemPinSet = false;
    // Time the factory default takes before the device answers; longer than
    // the PC's read time-outs allow, it makes the command time out.
    uint32_t factoryDefaultMs = 1500;
    uint32_t timingResets = 0;

    // The current error code: -1 when healthy.
    int32_t ErrorCode() const;
    // The status record as it is sent.
    Bytes StatusRecord(uint64_t nowMs) const;
    // One byte of the device memory.
    static uint8_t MemoryByte(uint32_t address);

  private:
    Bytes SystemRecord() const;
    Bytes DiagRecord(uint64_t nowMs) const;
    // The task times (1000 ms, 100 ms, 50 ms and 10 us tasks) as four words.
    void PutTaskTimes(Bytes& b, uint64_t nowMs) const;
    SimReply Block(uint32_t number, uint64_t nowMs) const;

    SimController& device_;
};

}  // namespace mzt::sim
