// I/O card slots, measured signals, relays, the frequency inputs' state and
// the fieldbus module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

// The 32 fields of a slot's state record, in wire order.
struct SimSlot {
    uint16_t valu = 0, filt = 0, conv = 0, oVal = 0;
    uint8_t oValOk = 0;
    uint16_t chrIdx = 0, pt1t = 0;
    uint32_t pt1l = 0;
    uint8_t stat = 0, idExp = 0, idFnd = 0, idCal = 0, calOk = 0;
    uint32_t fixVal = 0;
    uint16_t offset = 0;
    uint32_t appVal = 0;
    uint8_t appStat = 0;
    uint16_t phsIdx = 0;
    uint8_t mayMiss = 0, calReq = 0, errors = 0;
    uint32_t altVal = 0;
    uint8_t altStat = 0, cardType = 0;
    uint16_t diagBits = 0, cardSerial = 0, calibrationSerial = 0;
    uint32_t limitLo = 0, limitHi = 0;
    uint16_t raw2 = 0, fwVers = 0;
    uint8_t last = 0;
    // Centre and swing of the changing measured value.
    uint16_t centre = 0;
    uint16_t swing = 0;
    // A current output whose load is too high reports a warning.
    bool loadTooHigh = false;
};

class SimCards {
  public:
    static constexpr size_t kSlots = 16;
    static constexpr uint8_t kFrequencyCard = 161;
    static constexpr uint8_t kCurrentCard = 162;
    static constexpr uint8_t kVoltageCard = 163;
    static constexpr uint8_t kRelayCard = 170;

    // Signal codes the device knows (those of the signal catalogue).
    static constexpr uint32_t kFreqA = 0x401A0030;  // Hz
    static constexpr uint32_t kFreqB = 0x401A0031;
    static constexpr uint32_t kRpmA = 0x401A0032;  // rpm
    static constexpr uint32_t kRpmB = 0x401A0033;
    static constexpr uint32_t kFreqRight = 0x401A0077;  // tenths of Hz, quadrature input
    static constexpr uint32_t kFreqLeft = 0x401A0078;
    static constexpr uint32_t kSlotValue0 = 0x40010000;  // + slot: the slot's appVal
    static constexpr uint32_t kOutputA = kSlotValue0 + 8;
    static constexpr uint32_t kOutputB = kSlotValue0 + 9;
    static constexpr uint32_t kTemperature0 = 0x40100001;
    static constexpr uint32_t kTemperature1 = 0x40100002;
    static constexpr uint32_t kUpTime = 0x40100010;
    // A fixed current of an output is at most this many uA; anything else
    // in its source parameter is a signal code with bit 31 set.
    static constexpr int32_t kMostFixedCurrent = 50000;
    static constexpr uint32_t kFullCurrent = 20000;  // uA

    explicit SimCards(SimController& device);
    void Register(SimCommandTable& table);

    std::array<SimSlot, kSlots> slots{};
    // Frequency inputs in tenths of Hz, before modulation.
    uint32_t freqA = 15000;
    uint32_t freqB = 14800;
    bool fieldbusEnabled = true;
    uint16_t fieldbusModuleType = 69;  // ModBus RTU
    static constexpr uint32_t kFieldbusMessageByte = 0x403FFF;
    static constexpr uint32_t kFieldbusCommandByte = 0x403D04;
    // The module's message and command bytes in the device memory.
    uint8_t FieldbusMemory(uint32_t address, uint64_t nowMs) const;
    uint8_t relayBytes[2] = {0x08, 0x01};
    // Relays the operator holds in their state (bit r = relay r).
    uint16_t relayOverrides = 0;

    // The slot record at this moment.
    SimSlot SlotAt(size_t slot, uint64_t nowMs) const;
    uint16_t SlotStatus(size_t slot) const;
    // A signal's value (0 for signals the device does not have).
    uint32_t Signal(uint32_t code, uint64_t nowMs) const;
    Bytes FieldbusDiagBytes() const;

    // Tenths of Hz of input 0 (A) or 1 (B): its fixed value when one is set
    // (parameter 3600 + input), else the measurement.
    uint32_t Frequency(int input, uint64_t nowMs) const;
    // The rotation direction of the quadrature input: true = right.
    bool TurnsRight(uint64_t nowMs) const;

  private:
    // The output current of slot 8 or 9 in uA and its source's value.
    void FillCurrentOutput(size_t slot, SimSlot& s, uint64_t nowMs) const;
    Bytes SlotRecord(const SimSlot& s) const;
    Bytes RelayRecord(uint64_t nowMs) const;

    SimController& device_;
};

}  // namespace mzt::sim
