// Communication sub-module and clock commands (0x09), and the generic
// wrapper for commands without one of their own.
//
//   cmd/sub       wrapper          request -> answer
//   0x09/0x0001   NetNvr           U8 code, U8 data length, data -> raw
//   0x09/0x0002   NetInfoRead      -                       -> network text
//   0x09/0x0004   NetStateRead     -                       -> network text
//   0x09/0x0008   NetVersion       -                       -> network text
//   0x09/0x000B   ClockSet         counted text of 7 bytes (BCD stamp)
//   0x09/0x000C   NetCmd0C         -  (acknowledges the configuration event)
//   0x09/0x0014   NetCfgRead       U16 offset, U16 count   -> record bytes
//   0x09/0x0015   NetCfgWrite      U16 offset, bytes
//   0x09/0x0016   NetCfgCommit     -                       -> U8, true when 1
//   0x09/0x001A   NetControl       U16 action code
//   0x09/0x001B   NetCmd1B         -
//   0x09/0x001D   NetCmd1D         -                       -> raw
//   0x09/0x0020   NetEventList     -                       -> U16 count, count x U32
//   any           RawTransact      as given                -> raw answer
//
// Generic commands sent through RawTransact (sub-commands of 0x09 below):
//   0x0012 kNetDisplayChanged   -            -> U8, non-zero = display changed
//   0x0017 kNetSmtpTrigger      -
//   0x0080 kNetLcdReadMark      U16 0 before a full LCD read, 1 after it
//   0x0082 kNetLcdPage          U16 0, U16 page 0..7, U16 128 -> 128 bytes
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/Catalog.h"
#include "link/Odi.h"

namespace mzt::link {

inline constexpr uint8_t kCmdNet = 0x09;
inline constexpr uint16_t kNetDisplayChanged = 0x0012;
inline constexpr uint16_t kNetSmtpTrigger = 0x0017;
inline constexpr uint16_t kNetLcdReadMark = 0x0080;
inline constexpr uint16_t kNetLcdPage = 0x0082;

// Record offsets [first, end) of the mail block (sender, receiver, subject,
// server, user name and password) in the Ethernet configuration record.
inline constexpr size_t kNetCfgMailFirst = 65;
inline constexpr size_t kNetCfgMailEnd = 192;

// Size of the clock stamp ClockSet sends.
inline constexpr size_t kClockStampSize = 7;

// Decoder of the NetEventList answer: the periods that arrived, at most the
// announced count.
std::vector<uint32_t> DecodeEventList(std::string_view payload);

// `data` is cut to 255 bytes (the length byte).
Bytes NetNvr(Odi& odi, uint8_t code, std::string_view data = {});
std::string NetInfoRead(Odi& odi);
std::string NetStateRead(Odi& odi);
std::string NetVersion(Odi& odi);
// `stamp`: seconds, minutes, hours, weekday, day, month, year - 2000, already
// in BCD (weekday binary); cut or zero-padded to 7 bytes.
void ClockSet(Odi& odi, std::string_view stamp);
void NetCmd0C(Odi& odi);
Bytes NetCfgRead(Odi& odi, uint16_t offset, uint16_t count);
void NetCfgWrite(Odi& odi, uint16_t offset, std::string_view bytes);
bool NetCfgCommit(Odi& odi);
// The COM log rules of NetCfgRead and NetCfgWrite: the mail block's bytes in
// the answer of a read and in the request of a write are secret.
std::vector<OdiRedactionRule> NetCfgSecrets();
void NetControl(Odi& odi, uint16_t action);
void NetCmd1B(Odi& odi);
Bytes NetCmd1D(Odi& odi);
// Runs with the COM log on and puts the switch back to what it was.
std::vector<uint32_t> NetEventList(Odi& odi);

Bytes RawTransact(Odi& odi, uint8_t command, uint16_t sub, std::string_view payload = {});

}  // namespace mzt::link
