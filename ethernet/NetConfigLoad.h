// Loading an Ethernet configuration file: the whole file checked first, then
// laid over the module's record as read (fields the file does not name keep
// the module's values), the difference shown, the changed fields written,
// committed and read back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/InputCheck.h"
#include "ethernet/NetConfig.h"
#include "link/Odi.h"

namespace mzt::ethernet {

// One value of the file and the line it stands on.
struct NetFileValue {
    size_t line = 0;
    std::string text;
};

// The related device parameters the file carries.
struct NetParameterKey {
    const char* key;
    uint16_t number;
};
inline constexpr NetParameterKey kNetParameterKeys[] = {
    {"AlarmServerEnabled", kParmAlarmOn},
    {"NtpServerEnabled", kParmNtpOn},
    {"SmtpEnabled", kParmSmtpNotify},
};
// The mail texts the file carries (the password apart), in SmtpTexts order.
inline constexpr const char* kNetMailKeys[SmtpTexts::kPassword] = {
    "SmtpSender", "SmtpReceiver", "SmtpSubject", "SmtpServer", "SmtpUserName"};
inline constexpr const char* kNetPasswordKey = "SmtpPassWord";

// A configuration file checked as far as it can be without the module:
// known keys, each once, addresses of 4 parts 0..255, ports 0..65535,
// parameter values of 32 bits, texts without control bytes.
struct NetConfigFile {
    std::array<std::optional<NetFileValue>, std::size(link::kNetSettings)> settings;
    std::array<std::optional<NetFileValue>, SmtpTexts::kPassword> mail;
    std::optional<NetFileValue> password;  // scrambled, as in the file
    std::array<std::optional<int32_t>, std::size(kNetParameterKeys)> parameters;
    std::array<size_t, std::size(kNetParameterKeys)> parameterLines{};
    std::vector<common::InputError> errors;
    bool Ok() const { return errors.empty(); }
};
NetConfigFile ReadNetConfigFile(const std::vector<std::string>& lines);

// What a load writes: the whole record as it should be afterwards and the
// parameter values, with what the module holds now.
struct NetConfigPlan {
    std::string before;  // the record as read, 256 bytes
    std::string record;  // the record to hold, 256 bytes
    std::array<std::optional<int32_t>, std::size(kNetParameterKeys)> parameters;
    std::array<int32_t, std::size(kNetParameterKeys)> parametersBefore{};
    std::vector<std::string> warnings;  // nothing refused, but said
    std::vector<common::InputError> errors;
    bool Ok() const { return errors.empty(); }
};
// The parameter's minimum and maximum, nullopt when it cannot be read.
using ParameterRange = std::function<std::optional<std::pair<int32_t, int32_t>>(uint16_t number)>;
// Lays `file` over `before` (the module's whole record) and checks what
// needs the module: the name against the record's name capacity, the mail
// texts against the 127 bytes of the mail block, the parameters against
// their ranges. A password whose check value does not match `key` is not
// taken (the module's stays; a warning says so).
NetConfigPlan PlanNetConfig(const NetConfigFile& file, const std::string& before,
                            const std::array<int32_t, std::size(kNetParameterKeys)>& parameters,
                            const ScrambleKey& key, const ParameterRange& range);

// The changed settings, Channel 0 throughout; the password shows as "***".
std::vector<common::SettingChange> NetConfigChanges(const NetConfigPlan& plan);

// What the load did, by key.
struct NetLoadReport {
    std::vector<std::string> written;
    std::vector<std::string> notWritten;
    bool readBack = false;
    std::vector<std::string> onDevice;
    std::vector<std::string> differing;
    bool Complete() const { return readBack && notWritten.empty() && differing.empty(); }
};
// Reads the module's record and the parameters; nullopt when the record or
// a parameter did not arrive whole.
struct NetDeviceState {
    std::string record;
    std::array<int32_t, std::size(kNetParameterKeys)> parameters{};
};
std::optional<NetDeviceState> ReadNetDeviceState(link::Odi& odi);
// Writes the changed fields, commits, writes the changed parameters and
// reads everything back.
NetLoadReport ApplyNetConfig(link::Odi& odi, uint16_t accessLevel, const NetConfigPlan& plan);
// Writes the lines with CR LF into a file only its owner may read (files
// that carry the scrambled mail password).
bool WriteOwnerOnly(const std::string& path, const std::vector<std::string>& lines);

// The file lines of a device state, the password scrambled with `key`.
std::vector<std::string> NetStateFileLines(const NetDeviceState& state, const ScrambleKey& key);

}  // namespace mzt::ethernet
