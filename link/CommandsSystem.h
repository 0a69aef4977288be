// System and control commands: probe, system data, control, relays, memory
// and the 0xC0 group.
//
//   cmd/sub       wrapper             request -> answer
//   0x00/0x0000   DevProbe            -            -> U16 (above 0: a device answered)
//   0x06/0x0000   SysRead             -            -> SYST_DATA
//   0x06/0x0002   SysSetNickName      counted text
//   0x06/0x0005   SysResetTiming      -
//   0x06/0x0006   SysDiagText         -            -> DIAG_DATA
//   0x0A/0x0002   CtlPrepare          -
//   0x0A/0x0003   CtlReset            -
//   0x0A/0x0005   CtlIdentify         U16 duration ms
//   0x0A/0x0006   CtlFactoryDefault   -            (50 header tries)
//   0x0F/0x0000   RelayRead           -            -> RELY_DATA
//   0x0F/0x00D7   PreRestart          -
//   0x44/0x0004   MemRead             U32 address, U16 count -> bytes
//                 MemReadByte         one byte of MemRead
//   0xC0/0x0003   SysMaintenance      U8 on/off, U8 0
//   0xC0/0x0024   PinState            -            -> PIN_STATE
//   0xC0/0x0025   PinSet              U16 which, U16 PIN
//   0xC0/0x003B   SdcFormatTime       double (days since 1899-12-30)
//   0xC0/0x003E   CardInfo            U16 slot     -> CARD_DATA
//   0xC0/0x0045   FBusEnableRead      -            -> FBUS_ENABLE
//                 FBusIdentityRead                 -> FBUS_IDENTITY (U8 enable, U16 flags,
//                                                     U16 module type)
//   0xC0/0x0046   FBusEnableSet       U8 1/0
//   0xC0/0x0048   FBusDiag            -            -> raw bytes
//   0xC0/0x005A   BlockRead           U16 block    -> raw bytes
//   0xC0/0x005C   SysStatus           -            -> STAT_DATA
//   0xC0/0x00A3   SignalRead          U32 codes    -> one U32 per code
//   0xC0/0x00C0   KeyMaskRead         -            -> U8
//   0xC0/0x00C1   KeyMaskSet          U8
//   0xC0/0x00E3   LabelWrite          U16 index, 10 label bytes (no length byte)
//   0xC0/0x00E4   LabelRead           U16 index    -> cleaned label
//   0xC0/0x00E6   InputState          -            -> INPUT_STATE
//
// Every wrapper runs one OdiTransact. A wrapper that fills a record returns
// a Reply: the record when the answer held all of it, else the zero record,
// with how the read went (Reply::Ok, Reply::read). The others give zeros,
// false and empty texts on failure; test Odi::Connected() to tell one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Catalog.h"
#include "link/Odi.h"

namespace mzt::link {

struct PIN_STATE {
    uint32_t service = 0;
    uint32_t oem = 0;

    template <class V>
    static void Fields(V& v) {
        v.Int(&PIN_STATE::service, "service", Wire::kU16);
        v.Int(&PIN_STATE::oem, "oem", Wire::kU16);
    }

    bool operator==(const PIN_STATE&) const = default;
};
enum PinKind : uint16_t { kPinService = 1, kPinOem = 2 };

struct FBUS_ENABLE {
    bool enabled = false;
    Bytes rest;  // the answer after the enable byte

    template <class V>
    static void Fields(V& v) {
        v.Int(&FBUS_ENABLE::enabled, "enabled", Wire::kU8);
        v.Rest(&FBUS_ENABLE::rest, "rest", TextRule::kBinary);
    }

    bool operator==(const FBUS_ENABLE&) const = default;
};

// The module identity of the same answer, as the fieldbus page reads it.
struct FBUS_IDENTITY {
    bool enabled = false;
    uint32_t flags = 0;
    uint32_t moduleType = 0;

    template <class V>
    static void Fields(V& v) {
        v.Int(&FBUS_IDENTITY::enabled, "enabled", Wire::kU8);
        v.Int(&FBUS_IDENTITY::flags, "flags", Wire::kU16);
        v.Int(&FBUS_IDENTITY::moduleType, "moduleType", Wire::kU16);
    }

    bool operator==(const FBUS_IDENTITY&) const = default;
};

struct INPUT_STATE {
    bool tracksOk = false;        // first word non-zero
    bool directionKnown = false;  // second word non-zero; may be missing (then false)

    template <class V>
    static void Fields(V& v) {
        v.Int(&INPUT_STATE::tracksOk, "tracksOk", Wire::kU16);
        v.Optional();
        v.Int(&INPUT_STATE::directionKnown, "directionKnown", Wire::kU16);
    }

    bool operator==(const INPUT_STATE&) const = default;
};

// One value per code, 0 for every value that did not arrive.
std::vector<uint32_t> DecodeSignalValues(std::string_view payload, size_t count);

// The PC clock as the device wants it with SdcFormatTime: days since
// 1899-12-30 00:00, the time of day as the fraction.
double DaysSince1899(int year, int month, int day, int hour, int minute, int second,
                     int millisecond = 0);
double LocalDaysSince1899Now();

uint32_t DevProbe(Odi& odi);
Reply<SYST_DATA> SysRead(Odi& odi);
WriteStatus SysSetNickName(Odi& odi, std::string_view nickname);
WriteStatus SysResetTiming(Odi& odi);
Reply<DIAG_DATA> SysDiagText(Odi& odi);

WriteStatus CtlPrepare(Odi& odi);
WriteStatus CtlReset(Odi& odi);
WriteStatus CtlIdentify(Odi& odi, uint16_t durationMs);
WriteStatus CtlFactoryDefault(Odi& odi);

Reply<RELY_DATA> RelayRead(Odi& odi);
WriteStatus PreRestart(Odi& odi);

Bytes MemRead(Odi& odi, uint32_t address, uint16_t count);
uint8_t MemReadByte(Odi& odi, uint32_t address);

WriteStatus SysMaintenance(Odi& odi, bool on);
Reply<PIN_STATE> PinState(Odi& odi);
// `pin` is sent as it is; callers validate it.
WriteStatus PinSet(Odi& odi, uint16_t which, uint16_t pin);
// The COM log rule of PinSet: the whole request payload is secret.
OdiRedactionRule PinSetSecret();
WriteStatus SdcFormatTime(Odi& odi, double daysSince1899);
WriteStatus SdcFormatTime(Odi& odi);  // the PC's current local time
Reply<CARD_DATA> CardInfo(Odi& odi, uint16_t slot);
Reply<FBUS_ENABLE> FBusEnableRead(Odi& odi);
// FBusEnableRead taken as the module identity.
Reply<FBUS_IDENTITY> FBusIdentityRead(Odi& odi);
WriteStatus FBusEnableSet(Odi& odi, bool enable);
Bytes FBusDiag(Odi& odi);
Bytes BlockRead(Odi& odi, uint16_t block);
Reply<STAT_DATA> SysStatus(Odi& odi);
// One value per code, in order; 0 for every value that did not arrive.
std::vector<uint32_t> SignalRead(Odi& odi, const std::vector<uint32_t>& codes);
// The same for pages that show the values: nothing unless the device
// answered with one value for every code (a short answer is no answer).
std::optional<std::vector<uint32_t>> SignalReadAll(Odi& odi, const std::vector<uint32_t>& codes);
uint32_t KeyMaskRead(Odi& odi);
WriteStatus KeyMaskSet(Odi& odi, uint8_t mask);
// Display labels are exactly 10 bytes on the device: the text goes cut or
// padded with blanks to that width.
inline constexpr size_t kLabelSize = 10;
WriteStatus LabelWrite(Odi& odi, uint16_t index, std::string_view label);
std::string LabelRead(Odi& odi, uint16_t index);
Reply<INPUT_STATE> InputState(Odi& odi);

}  // namespace mzt::link
