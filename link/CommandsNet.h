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
//   0x09/0x0012   LcdChanged       -                       -> U8, non-zero = changed
//   0x09/0x0080   LcdReadMark      U16 0 before a full LCD read, 1 after it
//   0x09/0x0082   LcdPageRead      U16 0, U16 page 0..7, U16 128 -> 128 bytes
//   any           RawTransact      as given                -> raw answer
//
// Generic commands sent through RawTransact (sub-commands of 0x09 below):
//   0x0017 kNetSmtpTrigger      -
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Catalog.h"
#include "link/Odi.h"
#include "link/Record.h"

namespace mzt::link {

inline constexpr uint8_t kCmdNet = 0x09;
inline constexpr uint16_t kNetDisplayChanged = 0x0012;
inline constexpr uint16_t kNetSmtpTrigger = 0x0017;
inline constexpr uint16_t kNetLcdReadMark = 0x0080;
inline constexpr uint16_t kNetLcdPage = 0x0082;

// The module's Ethernet configuration record, 256 bytes. Ports are U16,
// addresses 4 bytes in dotted order (first byte first). The field names are
// the keys the sub-module dump prints them under.
struct ENET_DATA {
    static constexpr size_t kSize = 256;
    static constexpr uint8_t kFlagConfigValid = 0x20;
    static constexpr uint8_t kFlagDhcp = 0x40;
    static constexpr size_t kNameCapacityMax = 16;
    static constexpr size_t kSmtpSize = 127;
    using Address = std::array<uint8_t, 4>;

    uint8_t plausi = 0;
    uint8_t flags = 0;
    uint16_t broadcastPort = 0;
    uint16_t smtpSize = 0;
    uint16_t ntpPort = 0;
    uint16_t tcpPort = 0;
    uint16_t alarmPort = 0;
    Address ntpIp{};
    Address myIp{};
    Address myMask{};
    Address gateway{};
    Address primaryDns{};
    Address secondaryDns{};
    Address defaultIp{};
    Address defaultMask{};
    Address alarmIp{};
    uint8_t nameCapacity = 0;
    Bytes name;  // 16 bytes as stored, NUL-padded
    Bytes smtp;  // 127 bytes
    Bytes fill;  // 58 bytes without meaning
    std::array<uint8_t, 6> mac{};

    template <class V>
    static void Fields(V& v) {
        v.Int(&ENET_DATA::plausi, "Plausi", Wire::kU8);
        v.Int(&ENET_DATA::flags, "Flags", Wire::kU8);
        v.Int(&ENET_DATA::broadcastPort, "Size1", Wire::kU16);
        v.Int(&ENET_DATA::smtpSize, "Size2", Wire::kU16);
        v.Int(&ENET_DATA::ntpPort, "NtpPort", Wire::kU16);
        v.Int(&ENET_DATA::tcpPort, "TcpPort", Wire::kU16);
        v.Int(&ENET_DATA::alarmPort, "AlmPort", Wire::kU16);
        v.Ints(&ENET_DATA::ntpIp, "NtpIPAddr", Wire::kU8);
        v.Ints(&ENET_DATA::myIp, "MyIPAddr", Wire::kU8);
        v.Ints(&ENET_DATA::myMask, "MyMask", Wire::kU8);
        v.Ints(&ENET_DATA::gateway, "MyGateway", Wire::kU8);
        v.Ints(&ENET_DATA::primaryDns, "PrimaryDNSServer", Wire::kU8);
        v.Ints(&ENET_DATA::secondaryDns, "SecondaryDNSServer", Wire::kU8);
        v.Ints(&ENET_DATA::defaultIp, "DefaultIPAddr", Wire::kU8);
        v.Ints(&ENET_DATA::defaultMask, "DefaultMask", Wire::kU8);
        v.Ints(&ENET_DATA::alarmIp, "AlmIPAddr", Wire::kU8);
        v.Int(&ENET_DATA::nameCapacity, "NetBIOSNameLength", Wire::kU8);
        v.Fixed(&ENET_DATA::name, "NetBIOSName", kNameCapacityMax, TextRule::kUnshaped);
        v.Fixed(&ENET_DATA::smtp, "Smtp", kSmtpSize, TextRule::kBinary);
        v.Fixed(&ENET_DATA::fill, "Fill", 58, TextRule::kBinary);
        v.Ints(&ENET_DATA::mac, "MyMACAddr", Wire::kU8);
    }

    bool operator==(const ENET_DATA&) const = default;
};

// Record offsets of the fields the page edits.
inline constexpr uint16_t kNetCfgFlagsAt = 1;
inline constexpr uint16_t kNetCfgBroadcastPortAt = 2;
inline constexpr uint16_t kNetCfgNtpPortAt = 6;
inline constexpr uint16_t kNetCfgTcpPortAt = 8;
inline constexpr uint16_t kNetCfgAlarmPortAt = 10;
inline constexpr uint16_t kNetCfgNtpIpAt = 12;
inline constexpr uint16_t kNetCfgGatewayAt = 24;
inline constexpr uint16_t kNetCfgPrimaryDnsAt = 28;
inline constexpr uint16_t kNetCfgSecondaryDnsAt = 32;
inline constexpr uint16_t kNetCfgDefaultIpAt = 36;
inline constexpr uint16_t kNetCfgDefaultMaskAt = 40;
inline constexpr uint16_t kNetCfgAlarmIpAt = 44;
inline constexpr uint16_t kNetCfgNameCapacityAt = 48;
inline constexpr uint16_t kNetCfgNameAt = 49;

// The settings of the record that its configuration file names, in file
// order: the key, what the value is, and where it lies in the record. The
// configured address and mask (offsets 36 and 40) stand under the keys
// IPAddress and SubnetMask.
enum class NetSettingKind : uint8_t {
    kAddress,  // 4 bytes, first byte first; "a.b.c.d", each 0..255
    kPort,     // U16; 0..65535
    kDhcp,     // the DHCP bit of the flags byte; "1"/"TRUE" on, else off
    kName,     // NUL-padded text of the record's name capacity
};
struct NetSetting {
    const char* key;
    NetSettingKind kind;
    uint16_t offset;
};
inline constexpr NetSetting kNetSettings[] = {
    {"IPAddress", NetSettingKind::kAddress, kNetCfgDefaultIpAt},
    {"SubnetMask", NetSettingKind::kAddress, kNetCfgDefaultMaskAt},
    {"GatewayIP", NetSettingKind::kAddress, kNetCfgGatewayAt},
    {"PrimaryDnsServer", NetSettingKind::kAddress, kNetCfgPrimaryDnsAt},
    {"SecondaryDnsServer", NetSettingKind::kAddress, kNetCfgSecondaryDnsAt},
    {"UseDHCP", NetSettingKind::kDhcp, kNetCfgFlagsAt},
    {"NetBiosName", NetSettingKind::kName, kNetCfgNameAt},
    {"ServerPort", NetSettingKind::kPort, kNetCfgTcpPortAt},
    {"AlarmServerIP", NetSettingKind::kAddress, kNetCfgAlarmIpAt},
    {"AlarmPort", NetSettingKind::kPort, kNetCfgAlarmPortAt},
    {"NtpServerIP", NetSettingKind::kAddress, kNetCfgNtpIpAt},
    {"NtpPort", NetSettingKind::kPort, kNetCfgNtpPortAt},
    {"BroadCastPort", NetSettingKind::kPort, kNetCfgBroadcastPortAt},
};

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
WriteStatus ClockSet(Odi& odi, std::string_view stamp);
WriteStatus NetCmd0C(Odi& odi);
Bytes NetCfgRead(Odi& odi, uint16_t offset, uint16_t count);
// The whole record (256 bytes from offset 0); short when fewer arrived.
Reply<ENET_DATA> NetCfgReadRecord(Odi& odi);
WriteStatus NetCfgWrite(Odi& odi, uint16_t offset, std::string_view bytes);
bool NetCfgCommit(Odi& odi);
// The COM log rules of NetCfgRead and NetCfgWrite: the mail block's bytes in
// the answer of a read and in the request of a write are secret.
std::vector<OdiRedactionRule> NetCfgSecrets();
WriteStatus NetControl(Odi& odi, uint16_t action);
WriteStatus NetCmd1B(Odi& odi);
Bytes NetCmd1D(Odi& odi);
// Runs with the COM log on and puts the switch back to what it was.
std::vector<uint32_t> NetEventList(Odi& odi);

Bytes RawTransact(Odi& odi, uint8_t command, uint16_t sub, std::string_view payload = {});

// The LCD: 8 pages of 128 column bytes.
inline constexpr size_t kLcdPageCount = 8;
inline constexpr size_t kLcdPageSize = 128;
// Whether the picture changed since the last call; false when the device
// gave no answer (test Odi::Connected()).
bool LcdChanged(Odi& odi);
// 0 holds the picture for a full read, 1 lets it go again.
WriteStatus LcdReadMark(Odi& odi, uint16_t mark);
// One page of the picture: the answer used up to 128 bytes and padded with
// zero bytes when shorter. nullopt when the device did not acknowledge.
std::optional<Bytes> LcdPageRead(Odi& odi, uint16_t page);

}  // namespace mzt::link
