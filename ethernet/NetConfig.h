// The Ethernet configuration record as the sub-module page shows and edits
// it: address, MAC, port and name texts, the mail block, the scrambled
// password of the configuration file, and the sub-module dump lines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/CommandsNet.h"
#include "shell/IniFile.h"

namespace mzt::ethernet {

using link::ENET_DATA;

inline constexpr std::string_view kNetConfigFileType = "QMT_EthernetConfig";
inline constexpr std::string_view kNetConfigPrefix = "NETCFG";

// Related device parameters.
inline constexpr uint16_t kParmCalibration = 3700;
inline constexpr uint16_t kParmSmtpNotify = 3800;
inline constexpr uint16_t kParmNtpOn = 3810;
inline constexpr uint16_t kParmTimeZone = 3815;
inline constexpr uint16_t kParmDaylightSaving = 3816;
inline constexpr uint16_t kParmAlarmOn = 3820;

// "192.168.0.10".
std::string AddressText(const ENET_DATA::Address& a);
// "00:1A:2B:3C:4D:5E".
std::string MacText(const std::array<uint8_t, 6>& mac);
// The 4 bytes of a typed address: each "."-separated part is its decimal
// value modulo 256 ("a" counts 0). nullopt for fewer or more than 4 parts:
// the field is 4 bytes wide and a longer text is no address of it.
std::optional<std::string> AddressBytes(std::string_view text);
// The 4 bytes of an address the user typed: exactly four "."-separated
// whole numbers 0..255 (spaces around the text allowed). nullopt for
// anything else, with `problem` saying what is wrong.
std::optional<std::string> TypedAddressBytes(std::string_view text, std::string& problem);
// Bytes of the NetBIOS name the record holds: the capacity byte, at most 16.
size_t NameCapacity(uint8_t capacityByte);
// A stored name as shown: NUL and 0xFF bytes removed, trailing spaces cut.
std::string NameShown(std::string_view stored);
// The name of the record, as many bytes as its capacity says.
std::string NetBiosName(const ENET_DATA& record);
// `text` cut or NUL-padded to exactly `capacity` bytes.
std::string FitName(std::string_view text, size_t capacity);
// "AUTO(ON)", "MANU(OFF)" ... from parameter 3816.
std::string DaylightSavingText(int32_t value);

// The six texts of the mail block, in record order.
struct SmtpTexts {
    enum Index { kSender, kReceiver, kSubject, kServer, kUserName, kPassword, kCount };
    std::array<std::string, kCount> text;
    bool operator==(const SmtpTexts&) const = default;
};
// 0xFF bytes removed, split at NUL bytes; missing texts stay empty.
SmtpTexts SplitSmtp(std::string_view block);
// Each text trimmed of spaces on both sides and followed by one NUL byte.
std::string JoinSmtp(const SmtpTexts& texts);
// The block with the password's bytes replaced by `mask`, for logs.
std::string MaskedSmtpHex(std::string_view block);

// The key of the configuration file's password scrambling: MZT.ini
// [Security] ScrambleKey (32 hex digits, k[0] first) and ScrambleDelta.
struct ScrambleKey {
    std::array<uint32_t, 4> k{};
    uint32_t delta = 0;
};
ScrambleKey DefaultScrambleKey();
ScrambleKey ReadScrambleKey(const shell::IniFile& ini);
// The key from the two setting texts; a text that is not well formed
// leaves that part at its default.
ScrambleKey ScrambleKeyOf(std::string_view keyText, std::string_view deltaText);
// Upper-case hex: the check value (4 bytes), then the scrambled 8-byte
// blocks. Empty for an empty password.
std::string ScramblePassword(std::string_view password, const ScrambleKey& key);
// The password a value of ScramblePassword stands for, when the value is
// well formed and its check value matches; nullopt otherwise.
std::optional<std::string> UnscramblePassword(std::string_view hex, const ScrambleKey& key);

// What the page shows of the configuration, as texts (empty until read).
struct NetConfigShown {
    std::string version;
    std::string mac;
    std::string ipAddress;   // in use
    std::string subnetMask;  // in use
    std::string gateway;
    std::string primaryDns;
    std::string secondaryDns;
    std::string useDhcp;
    std::string netBiosName;
    std::string serverPort;
    std::string alarmPort;
    std::string alarmIp;
    std::string ntpIp;
    std::string ntpPort;
    std::string broadcastPort;
    // Related parameters.
    std::string smtpEnabled;
    std::string ntpEnabled;
    std::string alarmEnabled;
    std::string timeZone;
    std::string daylightSaving;
    int32_t daylightSavingValue = 0;
    // The five visible mail edits (the password is held apart).
    std::array<std::string, SmtpTexts::kPassword> smtp;

    bool operator==(const NetConfigShown&) const = default;
};
// The record's fields as shown.
void ShowRecord(const ENET_DATA& record, NetConfigShown& shown);

// The lines of a configuration file.
std::vector<std::string> NetConfigFileLines(const NetConfigShown& shown, std::string_view password,
                                            const ScrambleKey& key);

// The dump of a record answer of any length: every field that arrived, under
// its dump key; the mail block ("Size2" bytes, at most 127) in hex with the
// password's bytes masked.
std::vector<std::string> NetConfigDumpLines(std::string_view answer);

}  // namespace mzt::ethernet
