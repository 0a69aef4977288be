// What counts as a write in the simulator's command log, defined once.
//
// The list below names the commands that only read (an allow-list); every
// other logged command, known or unknown to the simulator, counts as a
// write. A new command therefore counts as a write until it is added here
// on purpose, so that a maintenance switch, a key mask, a logger flush or a
// label write slipped into a page's refresh is seen by every test that
// expects none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimController.h"

namespace mzt::test {

struct ReadOnlyCommand {
    uint8_t cmd;
    uint16_t sub;
    const char* name;  // as the simulator logs it, for messages only
};

// The commands that change nothing on the device.
inline constexpr ReadOnlyCommand kReadOnlyCommands[] = {
    {0x00, 0x0000, "DevProbe"},
    {0x06, 0x0000, "SysRead"},
    {0x06, 0x0006, "SysDiagText"},
    {0x07, 0x000B, "SdcFormatState"},
    {0x07, 0x000F, "SdcLogCfgRead"},
    {0x07, 0x0015, "SdcLogRunning"},
    {0x07, 0x001F, "SdcLogCfgMask"},
    {0x07, 0x0040, "SdcRead"},
    {0x07, 0x0042, "SdcFind"},
    {0x07, 0x0043, "SdcInfo"},
    {0x07, 0x0060, "SdcBlockRead"},
    // NetNvr reads with codes 80..87 only; see IsReadOnly.
    {0x09, 0x0001, "NetNvr"},
    {0x09, 0x0002, "NetInfoRead"},
    {0x09, 0x0004, "NetStateRead"},
    {0x09, 0x0008, "NetVersion"},
    {0x09, 0x0012, "LcdChanged"},
    // Holds the picture while its pages are read, and lets it go again.
    {0x09, 0x0080, "LcdHold"},
    {0x09, 0x0082, "LcdPageRead"},
    {0x09, 0x0014, "NetCfgRead"},
    {0x09, 0x001D, "NetCmd1D"},
    {0x09, 0x0020, "NetEventList"},
    {0x0F, 0x0000, "RelayRead"},
    {0x11, 0x0000, "DgrtRead"},
    {0x12, 0x0000, "LmtsRead"},
    {0x14, 0x0000, "LmuxRead"},
    {0x44, 0x0004, "MemRead"},
    {0x50, 0x0000, "ParmCount"},
    {0x50, 0x0001, "ParmRead"},
    {0x50, 0x0004, "ParmChanged"},
    {0x51, 0x0000, "CharCount"},
    {0x51, 0x0001, "CharRead"},
    {0x51, 0x0004, "CharChanged"},
    {0x52, 0x0000, "ErroCount"},
    {0x52, 0x0001, "ErroRead"},
    {0x52, 0x0003, "ErroChanged"},
    {0x52, 0x0004, "ErroText"},
    {0x53, 0x0004, "EventChanged"},
    {0xC0, 0x0024, "PinState"},
    {0xC0, 0x003E, "CardInfo"},
    {0xC0, 0x0045, "FBusEnableRead"},
    {0xC0, 0x0048, "FBusDiag"},
    {0xC0, 0x005A, "BlockRead"},
    {0xC0, 0x005C, "SysStatus"},
    {0xC0, 0x00A3, "SignalRead"},
    {0xC0, 0x00C0, "KeyMaskRead"},
    {0xC0, 0x00E4, "LabelRead"},
    {0xC0, 0x00E6, "InputState"},
};

// NetNvr's codes that read a value; the others store one.
inline constexpr uint32_t kNvrReadFirst = 80;
inline constexpr uint32_t kNvrReadEnd = 88;

inline bool IsReadOnly(const sim::SimLogEntry& e) {
    for (const ReadOnlyCommand& r : kReadOnlyCommands) {
        if (r.cmd != e.cmd || r.sub != e.sub) {
            continue;
        }
        if (e.cmd == 0x09 && e.sub == 0x0001) {
            const sim::SimField* code = e.Find("code");
            return code != nullptr && code->value >= kNvrReadFirst && code->value < kNvrReadEnd;
        }
        return true;
    }
    return false;
}

// Every logged command that is not read-only, by name ("cmd/sub" in
// hexadecimal for a command the simulator does not know), in log order;
// from entry `from` on (a position taken earlier with log.size()).
inline std::vector<std::string> Writes(const std::vector<sim::SimLogEntry>& log, size_t from = 0) {
    std::vector<std::string> names;
    for (size_t i = from; i < log.size(); ++i) {
        const sim::SimLogEntry& e = log[i];
        if (IsReadOnly(e)) {
            continue;
        }
        if (!e.name.empty()) {
            names.push_back(e.name);
            continue;
        }
        static const char* const kDigits = "0123456789ABCDEF";
        std::string id = "0x";
        id += kDigits[e.cmd >> 4];
        id += kDigits[e.cmd & 0xF];
        id += "/0x";
        for (int shift = 12; shift >= 0; shift -= 4) {
            id += kDigits[(e.sub >> shift) & 0xF];
        }
        names.push_back(id);
    }
    return names;
}

}  // namespace mzt::test
