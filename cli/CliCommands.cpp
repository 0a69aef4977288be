/*
 * Turns each command's words into a Command, opens one link for the whole run at the first command
 * that needs the device, and runs the commands in order. RunCli parses the options, checks every
 * command given on the command line before anything is opened, opens the optional COM log, picks
 * the transport and builds the Odi. Lines of "batch -" are parsed only as they are read. Inside
 * RunCli, run sends discover, list and device-free snapshots off without connecting and hands the
 * rest to Execute, while account keeps the highest exit status and ends the run after a failed
 * connection or a card stop request. Load commands read and check their file while parsing,
 * compare it with the device, write a backup and only then write to the device.
 */
#include "cli/CliCommands.h"
#include "cli/CliSnapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include "common/DateTime.h"
#include "common/EscapeText.h"
#include "common/Format.h"
#include "common/TaggedFile.h"
#include "limits/LimitLogic.h"

#include "ethernet/Discovery.h"
#include "ethernet/NetConfigLoad.h"
#include "ethernet/NetConfigSession.h"
#include "link/Commands.h"
#include "link/Odi.h"
#include "link/ParameterAccess.h"
#include "link/Record.h"
#include "link/RemoteAddress.h"
#include "link/Signals.h"
#include "link/UdpSocket.h"
#include "link/transports/RemoteTransport.h"
#include "link/transports/SerialPorts.h"
#include "link/transports/TransportFactory.h"
#include "sdcard/Dump.h"
#include "sdcard/EventLog.h"
#include "sdcard/Logger.h"
#include "sdcard/LoggerConfig.h"
#include "shell/BuildInfo.h"
#include "shell/DeviceList.h"
#include "shell/IniFile.h"
#include "shell/Settings.h"
#include "sim/SimController.h"
#include "sim/SimTransport.h"

namespace mzt::cli {

namespace {

// ---------------------------------------------------------------------------
// Number parsing: the whole text must be the number.

bool ParseDecimal(const std::string& text, int64_t minimum, int64_t maximum, int64_t& out) {
    // The empty text is refused before from_chars is tried. from_chars must consume the whole text
    // and accepts no leading '+' or blank, so "12x", " 12" and "+5" all fail. A value that
    // overflows int64_t sets an error code, and one outside minimum..maximum fails too. out is
    // written only on success, so callers can keep a default in it.
    if (text.empty()) {
        return false;
    }
    int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, 10);
    if (ec != std::errc() || ptr != end || v < minimum || v > maximum) {
        return false;
    }
    out = v;
    return true;
}

// text is taken by value so that an optional "0x" or "0X" can be erased from it. A bare "0x" is
// kept, because the size must exceed 2, and it then fails at the 'x'. Example: "0x1F" with a
// maximum of 0xFF gives 31, while "100" with the same maximum fails the range check.
bool ParseHexNumber(std::string text, uint32_t maximum, uint32_t& out) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 2);
    }
    // At most eight digits, so "000000001" is refused even though its value would fit in 32 bits.
    if (text.empty() || text.size() > 8) {
        return false;
    }
    uint32_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, 16);
    if (ec != std::errc() || ptr != end || v > maximum) {
        return false;
    }
    out = v;
    return true;
}

// Only the ASCII hexadecimal digits count, in either case, whatever the locale.
bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Checks the even length and every digit here, so PlFromHex only ever gets whole pairs of
// hexadecimal digits. No "0x" prefix is accepted. An empty text passes both checks.
bool ParseHexBytes(const std::string& text, link::Bytes& out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    for (char c : text) {
        if (!IsHexDigit(c)) {
            return false;
        }
    }
    out = link::PlFromHex(text);
    return true;
}

// ---------------------------------------------------------------------------
// Commands and their arguments, checked before anything is opened.

struct Command {
    // Chooses the branch of Execute. kList and kDiscover are handled by RunCli's run lambda before
    // any connection, so Execute does nothing for them.
    enum Kind {
        kList,
        kInfo,
        kStatus,
        kParamGet,
        kParamSet,
        kRaw,
        kLmtsSave,
        kLmtsLoad,
        kLmuxSave,
        kLmuxLoad,
        kEvents,
        kLoggerRead,
        kLoggerSave,
        kLoggerLoad,
        kDump,
        kRestore,
        kNetCfgSave,
        kNetCfgLoad,
        kDiscover,
        kSnapshot
    } kind = kList;
    // Also holds the logger partition, 1 for A and 2 for B.
    uint16_t selector = 0;  // param N
    int32_t value = 0;      // param set VALUE
    uint8_t cmd = 0;        // raw CMD
    uint16_t sub = 0;       // raw SUB
    link::Bytes payload;    // raw HEX
    // ParseLoadWords sets this and path to the same word, so load steps that read either member
    // see the file.
    std::string file;       // limitators / multiplexer FILE
    // The lines of a configuration file to load, read and checked before
    // connecting, and checked again against the device's limits.
    std::vector<std::string> lines;
    bool dryRun = false;  // load --dry-run, restore --dry-run
    // Why the command was refused, when its input (not its usage) was bad.
    int refusal = kExitUsage;
    // The dump range; ParseCommand makes sure first <= last, and equal values ask for one block.
    uint32_t first = 0;  // dump FIRST-LAST
    uint32_t last = 0;
    std::string path;                // restore FILE, netcfg FILE
    // Each code is stored as the eight-digit text from HexDigits, in the order given; repeated
    // codes are kept.
    std::vector<std::string> codes;  // logger read --codes, 8 hexadecimal digits each
    // ParseCommand allows 0..3600; with 0, Discover sends its query and stops listening at once.
    uint32_t seconds = 3;            // discover --seconds
    std::string target = std::string(ethernet::kBroadcastAddress);  // discover --target
    uint16_t udpPort = ethernet::kDefaultDiscoveryPort;             // discover --udp-port
    // Shared, so the copy of a Command that RunCli's run lambda makes points at the same parsed
    // snapshot instead of copying it.
    std::shared_ptr<const SnapshotCommand> snapshot;                // snapshot ...
};

// "load FILE [--dry-run]" or "load --dry-run FILE" from `words[first]` on:
// the file and the option.
bool ParseLoadWords(const std::vector<std::string>& words, size_t first, Command& c,
                    std::string& error) {
    // The words from `first` on are copied, and the first "--dry-run" among them is removed
    // wherever it stands. Exactly one word must be left. A second "--dry-run" therefore stays and
    // makes two words, which is refused. Both file and path get that word, so later steps may use
    // either member.
    std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(first), words.end());
    const auto dry = std::find(rest.begin(), rest.end(), "--dry-run");
    if (dry != rest.end()) {
        c.dryRun = true;
        rest.erase(dry);
    }
    if (rest.size() != 1) {
        error = "'" + words[0] + " load' needs FILE (and optionally --dry-run)";
        return false;
    }
    c.file = c.path = rest[0];
    return true;
}

// Reads the file of a load into `c.lines`; a missing or unreadable file is
// a refused input.
bool ReadLoadFile(Command& c, std::string& error) {
    // The message goes into a string so that RunCli can print it unchanged. Setting refusal to
    // kExitInput makes RunCli exit 3 without adding the "Try 'mzt-cli --help'" line.
    std::ostringstream message;
    if (!ReadInputFile(c.file, c.lines, message)) {
        error = message.str();
        c.refusal = kExitInput;
        return false;
    }
    return true;
}

// The lines RefuseInput prints, as one error text of a refused command.
bool Refused(Command& c, const std::vector<common::InputError>& errors, std::string& error) {
    // Always returns false, so callers can write "ok || Refused(...)". RefuseInput sets refusal to
    // kExitInput and formats one "FILE: reason" line for each error.
    std::ostringstream message;
    c.refusal = RefuseInput(message, c.file, errors);
    error = message.str();
    return false;
}

// "limitators save FILE|load FILE [--dry-run]", the same for "multiplexer".
// A file to load is read and checked here, before anything is opened.
bool ParseConfigCommand(const std::vector<std::string>& words, Command& c, std::string& error) {
    // "save" needs exactly three words. "load" needs at least three, and ParseLoadWords judges the
    // words after it. The file is checked here without the device's channel count, because nothing
    // is connected yet. LoadChannelsCommand checks it again with the count it reads from the
    // device.
    const std::string& name = words[0];
    if (words.size() < 3 || (words[1] != "save" && words[1] != "load") ||
        (words[1] == "save" && words.size() != 3)) {
        error = "'" + name + "' needs 'save FILE' or 'load FILE [--dry-run]'";
        return false;
    }
    const bool lmts = name == "limitators";
    if (words[1] == "save") {
        c.file = words[2];
        c.kind = lmts ? Command::kLmtsSave : Command::kLmuxSave;
        return true;
    }
    c.kind = lmts ? Command::kLmtsLoad : Command::kLmuxLoad;
    if (!ParseLoadWords(words, 2, c, error) || !ReadLoadFile(c, error)) {
        return false;
    }
    const std::vector<common::InputError> errors =
        lmts ? limits::ReadLimitatorsFile(c.lines).errors
             : limits::ReadMultiplexerFile(c.lines).errors;
    // A file with no errors is accepted; otherwise the errors become the refusal text and the exit
    // status is 3.
    return errors.empty() || Refused(c, errors, error);
}

// Every branch either fills c and returns true, or sets error and returns false. Only refusal
// tells a bad input (kExitInput) from bad usage (kExitUsage) when parsing fails. An empty word
// list gives "no command given".
bool ParseCommand(const std::vector<std::string>& words, Command& c, std::string& error) {
    if (words.empty()) {
        error = "no command given";
        return false;
    }
    const std::string& name = words[0];
    const size_t n = words.size();
    auto wrongCount = [&] {
        error = "wrong number of arguments for '" + name + "'";
        return false;
    };
    if (name == "list" || name == "info" || name == "status") {
        if (n != 1) {
            return wrongCount();
        }
        c.kind = name == "list"   ? Command::kList
                 : name == "info" ? Command::kInfo
                                  : Command::kStatus;
        return true;
    }
    if (name == "events") {
        if (n != 1) {
            return wrongCount();
        }
        c.kind = Command::kEvents;
        return true;
    }
    if (name == "logger") {
        // Three words are "logger read A|B"; five words add "--codes LIST". Any other count falls
        // through to the config forms and then to the general logger error.
        if ((n == 3 || n == 5) && words[1] == "read") {
            if (words[2] != "A" && words[2] != "B") {
                error = "'logger read' needs A or B: '" + words[2] + "'";
                return false;
            }
            if (n == 5) {
                if (words[3] != "--codes") {
                    error = "unknown option for 'logger read': '" + words[3] + "'";
                    return false;
                }
                // CODE,CODE,...: each one to eight hexadecimal digits.
                std::string_view rest = words[4];
                // Each pass parses the text up to the next comma; with no comma left, substr(0,
                // npos) takes the rest. An empty piece, from ",," or a trailing comma, fails
                // ParseHexNumber. A code of zero is refused as well. Example: "1a,0x2B" gives two
                // eight-digit codes, for 0x1A and 0x2B.
                while (true) {
                    const size_t comma = rest.find(',');
                    uint32_t code = 0;
                    if (!ParseHexNumber(std::string(rest.substr(0, comma)), UINT32_MAX, code) ||
                        code == 0) {
                        error = "--codes needs non-zero hexadecimal codes joined by ',': '" +
                                words[4] + "'";
                        return false;
                    }
                    c.codes.push_back(common::HexDigits(code, 8));
                    if (comma == std::string_view::npos) {
                        break;
                    }
                    rest.remove_prefix(comma + 1);
                }
            }
            c.kind = Command::kLoggerRead;
            // A gives partition 1 and B gives 2; LoggerRead passes this on as the partition to
            // read.
            c.selector = words[2] == "A" ? 1 : 2;
            return true;
        }
        if (n == 4 && words[1] == "config" && words[2] == "save") {
            c.kind = Command::kLoggerSave;
            c.path = words[3];
            return true;
        }
        // Four or more words are let through, so that ParseLoadWords can report a missing file or
        // a stray word itself.
        if (n >= 4 && words[1] == "config" && words[2] == "load") {
            c.kind = Command::kLoggerLoad;
            if (!ParseLoadWords(words, 3, c, error) || !ReadLoadFile(c, error)) {
                return false;
            }
            const sdcard::LoggerConfigFile file = sdcard::ReadLoggerConfigFile(c.lines);
            // Checked without the device's entry count here; LoggerConfigLoad checks it again
            // against the entries it reads.
            return file.Ok() || Refused(c, file.errors, error);
        }
        error =
            "unknown logger command; use 'logger read A|B', 'logger config save FILE' or "
            "'logger config load FILE [--dry-run]'";
        return false;
    }
    if (name == "dump") {
        if (n != 2) {
            return wrongCount();
        }
        // The text is split at its first '-'. For "5-10", first is 5 and last is 10. For "-5", the
        // empty first part fails. For "5-10-12", the last part "10-12" fails the whole-text parse.
        // "10-5" is refused because first > last.
        const size_t dash = words[1].find('-');
        int64_t first = 0;
        int64_t last = 0;
        if (dash == std::string::npos ||
            !ParseDecimal(words[1].substr(0, dash), 0, UINT32_MAX, first) ||
            !ParseDecimal(words[1].substr(dash + 1), 0, UINT32_MAX, last) || first > last) {
            error = "'dump' needs FIRST-LAST, decimal block numbers with FIRST <= LAST: '" +
                    words[1] + "'";
            return false;
        }
        c.kind = Command::kDump;
        c.first = static_cast<uint32_t>(first);
        c.last = static_cast<uint32_t>(last);
        return true;
    }
    if (name == "restore") {
        // Only "restore FILE" and "restore --dry-run FILE" are accepted. With three words and no
        // "--dry-run" in second place, the comma expression sets the error and yields false, so
        // that case reports the unknown option rather than the argument count.
        const bool dry = n == 3 && words[1] == "--dry-run";
        if (n != 2 && !dry) {
            return n == 3 ? (error = "unknown option for 'restore': '" + words[1] + "'", false)
                          : wrongCount();
        }
        c.kind = Command::kRestore;
        c.dryRun = dry;
        // The file is the last word in both accepted forms.
        c.path = words[n - 1];
        return true;
    }
    if (name == "param") {
        if (n < 2 || (words[1] != "get" && words[1] != "set")) {
            error = "'param' needs 'get N' or 'set N VALUE'";
            return false;
        }
        const bool set = words[1] == "set";
        // "param get N" has three words and "param set N VALUE" has four.
        if (n != (set ? 4u : 3u)) {
            return wrongCount();
        }
        int64_t selector = 0;
        if (!ParseDecimal(words[2], 0, 0xFFFF, selector)) {
            error = "parameter number must be 0..65535: '" + words[2] + "'";
            return false;
        }
        c.selector = static_cast<uint16_t>(selector);
        c.kind = set ? Command::kParamSet : Command::kParamGet;
        if (set) {
            int64_t value = 0;
            // A VALUE that does not fit in 32 bits is a refused input (exit 3), not a usage error.
            // Whether it lies in the parameter's own range is checked later in Execute, once the
            // device has been read.
            if (!ParseDecimal(words[3], INT32_MIN, INT32_MAX, value)) {
                return Refused(
                    c, {{0, "VALUE", "'" + words[3] + "' is not a 32-bit signed decimal number"}},
                    error);
            }
            c.value = static_cast<int32_t>(value);
        }
        return true;
    }
    if (name == "raw") {
        if (n != 3 && n != 4) {
            return wrongCount();
        }
        uint32_t cmd = 0;
        uint32_t sub = 0;
        // Both accept an optional "0x" prefix; the command may be at most 0xFF and the sub-command
        // at most 0xFFFF.
        if (!ParseHexNumber(words[1], 0xFF, cmd)) {
            error = "command must be hexadecimal 00..FF: '" + words[1] + "'";
            return false;
        }
        if (!ParseHexNumber(words[2], 0xFFFF, sub)) {
            error = "sub-command must be hexadecimal 0000..FFFF: '" + words[2] + "'";
            return false;
        }
        if (n == 4 && !ParseHexBytes(words[3], c.payload)) {
            error = "payload must be an even number of hexadecimal digits";
            return false;
        }
        // Without a payload word, payload stays empty and passes this check.
        if (c.payload.size() > link::kMaxRequestPayload) {
            error = "payload too long";
            return false;
        }
        c.kind = Command::kRaw;
        c.cmd = static_cast<uint8_t>(cmd);
        c.sub = static_cast<uint16_t>(sub);
        return true;
    }
    if (name == "limitators" || name == "multiplexer") {
        return ParseConfigCommand(words, c, error);
    }
    if (name == "netcfg") {
        if (n < 3 || (words[1] != "save" && words[1] != "load") || (words[1] == "save" && n != 3)) {
            error = "'netcfg' needs 'save FILE' or 'load FILE [--dry-run]'";
            return false;
        }
        if (words[1] == "save") {
            c.kind = Command::kNetCfgSave;
            c.path = words[2];
            return true;
        }
        c.kind = Command::kNetCfgLoad;
        if (!ParseLoadWords(words, 2, c, error) || !ReadLoadFile(c, error)) {
            return false;
        }
        const ethernet::NetConfigFile file = ethernet::ReadNetConfigFile(c.lines);
        return file.Ok() || Refused(c, file.errors, error);
    }
    if (name == "snapshot") {
        auto parsed = std::make_shared<SnapshotCommand>();
        // ParseSnapshotWords returns an exit status. kExitOk means the words were accepted. Any
        // other value becomes the refusal, and RunCli treats kExitInput as a refused input and
        // every other value as a usage error.
        c.refusal = ParseSnapshotWords(words, *parsed, error);
        c.kind = Command::kSnapshot;
        c.snapshot = std::move(parsed);
        return c.refusal == kExitOk;
    }
    if (name == "discover") {
        c.kind = Command::kDiscover;
        // The options come in pairs, in any order; a repeated option overwrites the earlier value.
        // An option given last without its value is refused.
        for (size_t i = 1; i < n; i += 2) {
            if (i + 1 >= n) {
                error = "'" + words[i] + "' needs a value";
                return false;
            }
            const std::string& v = words[i + 1];
            int64_t number = 0;
            if (words[i] == "--seconds") {
                if (!ParseDecimal(v, 0, 3600, number)) {
                    error = "seconds must be 0..3600: '" + v + "'";
                    return false;
                }
                c.seconds = static_cast<uint32_t>(number);
            } else if (words[i] == "--target") {
                if (!ethernet::IsDottedIpv4(v)) {
                    error = "target must be a dotted IPv4 address: '" + v + "'";
                    return false;
                }
                c.target = v;
            } else if (words[i] == "--udp-port") {
                if (!ParseDecimal(v, 1, 0xFFFF, number)) {
                    error = "UDP port must be 1..65535: '" + v + "'";
                    return false;
                }
                c.udpPort = static_cast<uint16_t>(number);
            } else {
                error = "unknown option for 'discover': '" + words[i] + "'";
                return false;
            }
        }
        return true;
    }
    error = "unknown command '" + name + "'";
    return false;
}

// ---------------------------------------------------------------------------
// Transports

std::vector<std::string> DeviceItems(link::Odi& odi) {
    // The bridges are listed from the Odi's FT device count, description and serial number. Only
    // they are passed to DeviceListBuild, as its first argument. The first item it returns is
    // removed, so an empty result means no controller was found, which Connect reports as such.
    std::vector<shell::BridgeDevice> bridges;
    const uint32_t count = odi.GetFTDeviceCount();
    for (uint32_t i = 0; i < count; ++i) {
        bridges.push_back({odi.GetFTDeviceDescription(i), odi.GetFTDeviceSerialNo(i)});
    }
    std::vector<std::string> items = shell::DeviceListBuild(bridges, {}, {}, {}, {}).items;
    items.erase(items.begin());  // the not-found item
    return items;
}

// ---------------------------------------------------------------------------
// Output

// One value on its own line; a device text cannot end the line early or
// send control bytes to the terminal.
constexpr int64_t Pow10(int n) {
    // 10 to the power n by repeated multiplication; n of 0 gives 1. PrintStatus uses it to scale a
    // remainder to its decimal places.
    int64_t p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

// Only the value goes through EscapeDeviceText; the key is written as it is, between the unescaped
// "=<" and ">".
void Field(std::ostream& out, std::string_view key, std::string_view value) {
    out << key << "=<" << common::EscapeDeviceText(value) << ">\n";
}

// Numbers are formatted with to_string and go through the same escaping, which leaves digits and
// the minus sign as they are.
void Field(std::ostream& out, std::string_view key, int64_t value) {
    Field(out, key, std::to_string(value));
}

// Every field of a record, in record order.
template <class R>
void PrintRecord(std::ostream& out, const R& record) {
    // The pairs come from FieldPairs in its order, and each one gets its own Field line.
    for (const auto& [key, value] : link::FieldPairs(record)) {
        Field(out, key, value);
    }
}

// The status record; each field with a unit is followed by the same value
// scaled as the window shows it, its key naming the unit: hours of
// operating and up time (hundredths and thousandths, cut), the task times
// in milliseconds (T10 comes in microseconds) and the temperatures in
// degrees Celsius (the device gives tenths).
void PrintStatus(std::ostream& out, const link::STAT_DATA& st) {
    // The absolute value is split by the divisor into a whole part and a remainder, and the sign
    // is put in front. The remainder is scaled to `decimals` digits, truncated, and padded with
    // leading zeros. Examples: 5400 with divisor 3600 and two decimals gives "1.50", 3605 gives
    // "1.00", -15 with divisor 10 and one decimal gives "-1.5", and 1234 with divisor 1000 and
    // three decimals gives "1.234".
    const auto fixed = [](int64_t value, int64_t divisor, int decimals) {
        const int64_t magnitude = value < 0 ? -value : value;
        std::string text = (value < 0 ? "-" : "") + std::to_string(magnitude / divisor);
        if (decimals > 0) {
            // The remainder is below the divisor, so the scaled part is below Pow10(decimals) and
            // has at most `decimals` digits. The padding count below therefore never goes
            // negative.
            std::string part = std::to_string(magnitude % divisor * Pow10(decimals) / divisor);
            text += "." + std::string(static_cast<size_t>(decimals) - part.size(), '0') + part;
        }
        return text;
    };
    // Each entry pairs a record key with its scaled key and text. All the texts are computed up
    // front, whether or not FieldPairs yields the key.
    const std::pair<std::string_view, std::pair<std::string_view, std::string>> scaled[] = {
        {"operatingTime", {"operatingTimeHours", fixed(st.operatingTime, 3600, 2)}},
        {"upTime", {"upTimeHours", fixed(st.upTime, 3600, 3)}},
        {"loopTime", {"loopTimeMs", fixed(st.loopTime, 1, 0)}},
        {"t1000", {"t1000Ms", fixed(st.t1000, 1, 0)}},
        {"t100", {"t100Ms", fixed(st.t100, 1, 0)}},
        {"t50", {"t50Ms", fixed(st.t50, 1, 0)}},
        {"t10", {"t10Ms", fixed(st.t10, 1000, 3)}},
        {"temperature0", {"temperature0Celsius", fixed(st.temperature0, 10, 1)}},
        {"temperature1", {"temperature1Celsius", fixed(st.temperature1, 10, 1)}},
    };
    // Each scaled line follows its raw line directly, so "temperature0" is followed by
    // "temperature0Celsius" in record order.
    for (const auto& [key, value] : link::FieldPairs(st)) {
        Field(out, key, value);
        for (const auto& [raw, shown] : scaled) {
            if (raw == key) {
                Field(out, shown.first, shown.second);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Batches

// The words of one line of "batch -" input.
std::vector<std::string> SplitWords(const std::string& line) {
    // Spaces, tabs and carriage returns separate words, and runs of them count as one break. A
    // CR-LF line therefore gives the same words as an LF line. There is no quoting, so no word can
    // contain a blank, and a blank line gives no words.
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

// A command's words for its Command=<...> line, on one line: bytes below
// 0x20 and 0x7F as \xNN, a backslash as \\.
std::string ShownWords(const std::vector<std::string>& words) {
    // Words are joined by single spaces. A control byte or DEL becomes four characters such as
    // "\x09" for a tab, which fits the eight-byte buffer with its terminator. A backslash is
    // doubled, so a word such as "a\x09" can still be told apart from an escaped tab.
    std::string shown;
    for (const std::string& w : words) {
        if (!shown.empty()) {
            shown += ' ';
        }
        for (const char c : w) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                shown += hex;
            } else if (c == '\\') {
                shown += "\\\\";
            } else {
                shown += c;
            }
        }
    }
    return shown;
}

// The simulated controller is silent while it boots: wait, by its own clock,
// until it has booted.
void WaitForBoot(sim::Simulator& simulator) {
    // Sleeps only for the rest of the silent boot time: kBootSilentMs minus the milliseconds the
    // device has been up, by the simulator's own clock. Once the device has booted, nothing waits.
    sim::SimClock& clock = simulator.Clock();
    const uint64_t now = clock.NowMs();
    if (simulator.Device().Booting(now)) {
        clock.SleepMs(sim::SimController::kBootSilentMs - simulator.Device().UpMs(now));
    }
}

// ---------------------------------------------------------------------------
// The COM log file: created 0600, written line by line.

class ComLogFile {
  public:
    // fd_ stays -1 until Open succeeds, and Line writes nothing while it is -1.
    ComLogFile() = default;
    // Closes the descriptor only if Open succeeded.
    ~ComLogFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Copying is deleted, so only one object owns the descriptor and it is closed once.
    ComLogFile(const ComLogFile&) = delete;
    ComLogFile& operator=(const ComLogFile&) = delete;

    bool Open(const std::string& path, std::string& error) {
        // O_TRUNC empties a log left from an earlier run, and O_CLOEXEC keeps the descriptor from
        // child processes. Mode 0600 applies only when the file is created, which is why the
        // permissions of an existing file are checked below. On failure the errno text becomes the
        // error.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error = std::strerror(errno);
            return false;
        }
        // A log that existed before keeps no wider access than a new one.
        struct stat st {};
        // Only a regular file with any group or other permission bit is narrowed to 0600; the
        // result of fchmod is not checked.
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0077) != 0) {
            ::fchmod(fd_, 0600);
        }
        return true;
    }

    // Adds the newline and writes until every byte is out, because write may take only part of the
    // buffer. An interrupted write (EINTR) is retried. Any other error drops the rest of the line
    // without reporting it.
    void Line(const std::string& text) {
        std::string line = text + "\n";
        const char* p = line.data();
        size_t left = line.size();
        while (left > 0 && fd_ >= 0) {
            const ssize_t w = ::write(fd_, p, left);
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            p += w;
            left -= static_cast<size_t>(w);
        }
    }

  private:
    int fd_ = -1;
};

// ---------------------------------------------------------------------------
// Connection and execution

bool Connect(link::Odi& odi, const CliOptions& o, std::ostream& err) {
    // The serial to open is the --serial text for kSerial. For kPort it is the first bridge's
    // serial number, or the port text when there is none. Otherwise it is the first controller
    // from DeviceItems, whose serial SerialOfItem takes from the item text. The Odi is marked
    // connected before the probe, and a probe that gives 0 closes the link again.
    odi.OdiInit(o.timeoutMs);
    std::string serial;
    if (o.link == CliLink::kSerial) {
        serial = o.serial;
    } else if (o.link == CliLink::kPort) {
        // The port is the transport's one entry; sysfs may name it by the
        // bridge's serial number.
        if (odi.GetFTDeviceCount() > 0) {
            serial = odi.GetFTDeviceSerialNo(0);
        }
        if (serial.empty()) {
            serial = o.port;
        }
    } else {
        const std::vector<std::string> items = DeviceItems(odi);
        if (items.empty()) {
            err << "mzt-cli: no controller found\n";
            return false;
        }
        serial = shell::SerialOfItem(items.front());
    }
    if (!odi.OdiOpen(serial)) {
        // The system's reason where the link has one ("Permission denied"
        // with the group to join, a port that does not exist).
        const std::string trouble = odi.OdiOpenTrouble();
        // The trouble text comes from the system and may hold any bytes, so it is escaped before
        // it reaches the terminal.
        err << "mzt-cli: "
            << common::EscapeControlBytes(trouble.empty() ? "cannot open " + serial : trouble)
            << "\n";
        return false;
    }
    odi.SetConnected(true);
    if (link::DevProbe(odi) == 0) {
        err << "mzt-cli: the device on " << serial << " does not answer\n";
        odi.OdiClose();
        return false;
    }
    return true;
}

// Whether the last transaction was answered; prints why not.
bool Answered(link::Odi& odi, std::ostream& err) {
    // True only when the last result is kOdiOk and the Odi still says it is connected. A refusal
    // gets its own message; any other result is printed as its number.
    const int result = odi.OdiLastResult();
    if (result == link::kOdiOk && odi.Connected()) {
        return true;
    }
    if (result == link::kOdiRefused) {
        err << "mzt-cli: the device refused the command\n";
    } else {
        err << "mzt-cli: the device did not answer (" << result << ")\n";
    }
    return false;
}

// Whether a record read gave the whole record; prints why not.
bool Answered(link::Odi& odi, const link::ReadStatus& read, std::ostream& err) {
    // A short record is reported first, with its byte counts, before the result code is looked at.
    if (read.Short()) {
        err << "mzt-cli: " << link::ShortAnswerText(read) << "\n";
        return false;
    }
    return Answered(odi, err);
}

// Writes the configuration of a device to FILE.
template <class R>
int SaveConfig(link::Odi& odi, const Command& c, link::Reply<R> (*read)(link::Odi&),
               std::vector<std::string> (*lines)(const R&), std::ostream& out, std::ostream& err) {
    // The device record is read through `read`, and `lines` turns it into the file's lines. A
    // failed read and a failed write of the local file both give kExitDevice. File and Channels
    // are printed only once the file has been written.
    const link::Reply<R> data = read(odi);
    if (!Answered(odi, data.read, err)) {
        return kExitDevice;
    }
    if (!common::WriteLines(c.file, lines(data))) {
        err << "mzt-cli: cannot write " << c.file << "\n";
        return kExitDevice;
    }
    Field(out, "File", c.file);
    Field(out, "Channels", data.count);
    return kExitOk;
}

// The folders below the current folder.
shell::Folders WorkFolders() {
    // FoldersOf gives the config, events, logger and data folders below the working folder that
    // the card and load commands write into; the error_code form keeps current_path from throwing.
    std::error_code ec;
    return shell::FoldersOf(std::filesystem::current_path(ec).string());
}

// The change lines of a load's difference, then Changes=<n>.
void PrintChanges(std::ostream& out, std::string_view kind,
                  const std::vector<limits::SettingChange>& changes) {
    // Channel and key are written as they are, while the device and file values are escaped, since
    // they may hold control bytes. Changes=<n> closes the list, even when n is 0.
    for (const limits::SettingChange& ch : changes) {
        out << "Change=<" << kind << "> Channel=<" << ch.channel << "> Field=<" << ch.key
            << "> Device=<" << common::EscapeControlBytes(ch.device) << "> File=<"
            << common::EscapeControlBytes(ch.file) << ">\n";
    }
    Field(out, "Changes", static_cast<int64_t>(changes.size()));
}

// Numbers are joined by single spaces, so {1, 2, 5} gives "1 2 5" and an empty list gives an empty
// text.
std::string NumberList(const std::vector<int>& numbers) {
    std::string text;
    for (const int n : numbers) {
        text += (text.empty() ? "" : " ") + std::to_string(n);
    }
    return text;
}

// Where the backup of what a load overwrites goes: a new file of the same
// kind in Config/ (Logger/ for the logger configuration) of the current
// folder, named like the tool's own files.
std::string BackupPath(link::Odi& odi, std::string_view prefix, const std::string& folder) {
    // The folder is created if it is missing, and errors are ignored here. SysRead's answer is not
    // checked here, so every caller checks odi.Connected() before it writes the backup. The name
    // is built from the prefix plus "_BACKUP", the device's name parts and the local time.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const link::Reply<link::SYST_DATA> sys = link::SysRead(odi);
    return common::OutputFileName(std::string(prefix) + "_BACKUP", folder, ".txt",
                                  {sys.deviceType, sys.serialNumber, sys.nickname},
                                  common::LocalNow());
}

// Prints what a load did and gives its exit status.
int ReportLoad(const common::LoadReport& r, std::ostream& out, std::ostream& err) {
    // Written is always printed. NotWritten appears only when some channels were not written, and
    // OnDevice and Differing only after a read-back. The exit status follows Complete(): 0 when
    // complete, 1 when not.
    Field(out, "Written", NumberList(r.written));
    if (!r.notWritten.empty()) {
        Field(out, "NotWritten", NumberList(r.notWritten));
    }
    if (r.readBack) {
        Field(out, "OnDevice", NumberList(r.onDevice));
        if (!r.differing.empty()) {
            Field(out, "Differing", NumberList(r.differing));
        }
    } else {
        err << "mzt-cli: the channels could not be read back; the written ones are not checked\n";
    }
    Field(out, "Load", r.Complete() ? "complete" : "incomplete");
    return r.Complete() ? kExitOk : kExitDevice;
}

// Checks a limitator or multiplexer file against the device, shows the
// difference, saves a backup and loads the channels.
template <class D, class C>
int LoadChannelsCommand(
    link::Odi& odi, const Command& c, std::string_view kind, link::Reply<D> (*read)(link::Odi&),
    limits::ChannelFile<C> (*check)(const std::vector<std::string>&, uint32_t),
    std::vector<limits::SettingChange> (*diff)(const D&, const std::vector<std::pair<int, C>>&),
    std::vector<std::string> (*lines)(const D&), std::string_view prefix,
    common::LoadReport (*load)(link::Odi&, const std::vector<std::pair<int, C>>&),
    std::ostream& out, std::ostream& err) {
    // The order keeps the device untouched until the end. First the device is read. The file is
    // checked against the channel count just read, the difference is printed, and a dry run or a
    // file without changes stops there with 0. Then a backup is written, and the channels are
    // loaded only after that. A refused file exits 3, and any trouble with the device exits 1.
    const link::Reply<D> before = read(odi);
    if (!Answered(odi, before.read, err)) {
        return kExitDevice;
    }
    // This second check knows the device's channel count, which the check made while parsing did
    // not.
    const limits::ChannelFile<C> file = check(c.lines, before.count);
    if (!file.Ok()) {
        return RefuseInput(err, c.file, file.errors);
    }
    const std::vector<limits::SettingChange> changes = diff(before, file.channels);
    PrintChanges(out, kind, changes);
    if (c.dryRun || changes.empty()) {
        return kExitOk;
    }
    const std::string backup = BackupPath(odi, prefix, WorkFolders().config);
    // Connected() is checked after BackupPath's SysRead, so a link lost during that read stops the
    // load before anything is written.
    if (!odi.Connected() || !common::WriteLines(backup, lines(before))) {
        err << "mzt-cli: cannot write the backup " << backup << "; nothing loaded\n";
        return kExitDevice;
    }
    Field(out, "Backup", backup);
    return ReportLoad(load(odi, file.channels), out, err);
}

// ---------------------------------------------------------------------------
// SD card read-outs, dumps and write-backs

// A dump file refused or a range beyond the card: bad input, nothing done.
constexpr int kExitBadInput = kExitInput;

// The stop flag of a long card operation (set by an interrupt).
std::atomic<bool> gCardStop{false};

// Progress goes to standard error only when that is a terminal, on one
// line that is ended when the operation ends; log lines are kept and shown
// when the operation fails, each written whole.
class CliCardJob : public sdcard::CardJob {
  public:
    // Progress is drawn only when err is std::cerr itself and standard error is a terminal. Any
    // other stream, such as a string stream, never gets progress lines.
    explicit CliCardJob(std::ostream& err)
        : err_(err), terminal_(&err == &std::cerr && ::isatty(STDERR_FILENO) == 1) {}
    // Polls the flag that RequestCardStop sets; once set, it stays set for the rest of the run.
    bool Stopping() override { return gCardStop.load(); }
    // Log lines are only collected here; ShowLog prints them when an operation fails.
    void Log(const std::string& line) override { log_.push_back(line); }
    void ProgressBegin(const std::string& title, int64_t maximum) override {
        title_ = title;
        maximum_ = maximum;
        shown_ = false;
    }
    void ProgressStep(int64_t position) override {
        if (terminal_) {
            // With no maximum, the percentage is 100, so nothing divides by zero. Example:
            // position 50 of 200 shows "(25%)". The leading "\r" redraws the same terminal line on
            // each step.
            const int64_t percent = maximum_ > 0 ? position * 100 / maximum_ : 100;
            Write("\r" + title_ + " " + std::to_string(position) + "/" + std::to_string(maximum_) +
                  " (" + std::to_string(percent) + "%)");
            shown_ = true;
        }
    }
    // The line is ended only if a step was drawn, so no empty line is printed when nothing was
    // shown.
    void ProgressEnd() override {
        if (terminal_ && shown_) {
            Write("\n");
        }
        shown_ = false;
    }
    // Only the first reported block is kept, so StopText names where the operation first stopped.
    void StoppedAt(uint32_t block) override {
        if (!stoppedAt_) {
            stoppedAt_ = block;
        }
    }
    // " at block 00001234" for an operation that stopped early, else "".
    std::string StopText() const {
        // The block is shown as eight hexadecimal digits.
        return stoppedAt_ ? " at block " + common::HexDigits(*stoppedAt_, 8) : std::string();
    }
    void ShowLog() {
        // Empty lines are skipped, and each other line gets the program prefix.
        for (const std::string& line : log_) {
            if (!line.empty()) {
                Write("mzt-cli: " + line + "\n");
            }
        }
    }

  private:
    // One write per line, so that lines of other writers never cut into it.
    void Write(const std::string& text) { err_ << text << std::flush; }

    std::ostream& err_;
    bool terminal_;
    bool shown_ = false;
    std::string title_;
    int64_t maximum_ = 0;
    std::vector<std::string> log_;
    std::optional<uint32_t> stoppedAt_;
};

common::DeviceNameParts NameParts(const link::SYST_DATA& s) {
    // The name parts come from the system data's device type, serial number and nickname, in that
    // order, for file names.
    return {s.deviceType, s.serialNumber, s.nickname};
}

int CardEvents(link::Odi& odi, std::ostream& out, std::ostream& err) {
    // The system data comes first, and its failure exits 1 before anything is read from the card.
    const link::Reply<link::SYST_DATA> sys = link::SysRead(odi);
    if (!Answered(odi, sys.read, err)) {
        return kExitDevice;
    }
    // The device clock's local offset, read once for the whole read-out.
    std::optional<int32_t> utc;
    std::optional<int32_t> dst;
    // Each offset parameter is kept only when the read succeeded and its code is non-zero, the
    // same test param get uses for a missing parameter; a missing one reaches StampOffsetMinutes
    // as nullopt.
    if (const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, 3815); p.Ok() && p.code != 0) {
        utc = p.value;
    }
    if (const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, 3816); p.Ok() && p.code != 0) {
        dst = p.value;
    }
    CliCardJob job(err);
    sdcard::ReadoutRequest q;
    q.folder = WorkFolders().events;
    // The whole ring is read into a new file in the events folder.
    q.wholeRing = true;
    q.device = NameParts(sys);
    q.offsetMinutes = common::StampOffsetMinutes(utc, dst);
    q.modelNumber = sys.modelNumber;
    const sdcard::ReadoutResult r = sdcard::EventReadout(odi, job, q);
    // Nothing was written: the collected log and the reason go to standard error, and nothing goes
    // to standard output.
    if (!r.written) {
        job.ShowLog();
        err << "mzt-cli: the event log cannot be read\n";
        return kExitDevice;
    }
    Field(out, "File", r.path);
    // A file was written but cut short: File=<path> is still printed, and the exit status is 1.
    if (!r.ok) {
        job.ShowLog();
        err << "mzt-cli: the read-out was cut short" + job.StopText() +
                   "; the file is marked incomplete\n";
        return kExitDevice;
    }
    return kExitOk;
}

// Reads the system data and the same two offset parameters as CardEvents, then reads partition 1
// or 2 into a new file in the logger folder.
int LoggerRead(link::Odi& odi, const Command& c, std::ostream& out, std::ostream& err) {
    const link::Reply<link::SYST_DATA> sys = link::SysRead(odi);
    if (!Answered(odi, sys.read, err)) {
        return kExitDevice;
    }
    std::optional<int32_t> utc;
    std::optional<int32_t> dst;
    if (const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, 3815); p.Ok() && p.code != 0) {
        utc = p.value;
    }
    if (const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, 3816); p.Ok() && p.code != 0) {
        dst = p.value;
    }
    // The page's defaults: the partition's used range from its first block,
    // decimal values, labels from the catalogue. The value columns are the
    // codes of --codes, else the device's configured entries in entry order
    // (every code met when none is configured).
    const std::vector<pages::SignalEntry> catalogue = pages::LoadSignalCatalogue();
    CliCardJob job(err);
    std::vector<std::string> filter = c.codes;
    // Without --codes, the columns are the non-zero codes of the configured entries, in entry
    // order and without repeats.
    if (filter.empty()) {
        for (const sdcard::LoggerEntry& e : sdcard::ReadLoggerEntries(odi, job)) {
            const std::string code = common::HexDigits(e.code, 8);
            if (e.code != 0 && std::find(filter.begin(), filter.end(), code) == filter.end()) {
                filter.push_back(code);
            }
        }
        // The link state is checked only when the entries were read, since a run with --codes
        // never reads them.
        if (!odi.Config().Connected) {
            job.ShowLog();
            err << "mzt-cli: the logger configuration cannot be read\n";
            return kExitDevice;
        }
    }
    sdcard::LoggerReadoutRequest q;
    q.partition = c.selector;
    q.folder = WorkFolders().logger;
    q.device = NameParts(sys);
    q.offsetMinutes = common::StampOffsetMinutes(utc, dst);
    // Points at the local catalogue, which lives until LoggerReadout returns.
    q.catalogue = &catalogue;
    q.filter = filter;
    const sdcard::ReadoutResult r = sdcard::LoggerReadout(odi, job, q);
    if (!r.written) {
        job.ShowLog();
        err << "mzt-cli: the logger partition cannot be read\n";
        return kExitDevice;
    }
    Field(out, "File", r.path);
    if (!r.ok) {
        job.ShowLog();
        err << "mzt-cli: the read-out was cut short" + job.StopText() +
                   " or held errors; the file is marked incomplete\n";
        return kExitDevice;
    }
    return kExitOk;
}

// The lines of a logger configuration file for `entries`.
std::vector<std::string> LoggerFileLines(link::Odi& odi,
                                         const std::vector<sdcard::LoggerEntry>& entries) {
    // Each call asks the device for its event list and loads the signal catalogue again. A load
    // therefore calls it for the backup only after the difference is known to be non-empty.
    const std::vector<std::string> events = sdcard::LoggerEventTexts(link::NetEventList(odi));
    const std::vector<std::string> signals =
        sdcard::LoggerSignalTexts(pages::LoadSignalCatalogue(), true, true, "");
    return sdcard::LoggerConfigLines(sdcard::LoggerRows(entries, signals, events));
}

int LoggerConfigSave(link::Odi& odi, const Command& c, std::ostream& out, std::ostream& err) {
    CliCardJob job(err);
    // No entries, or a lost link, means the configuration cannot be read, and the exit status is
    // 1.
    const std::vector<sdcard::LoggerEntry> entries = sdcard::ReadLoggerEntries(odi, job);
    if (entries.empty() || !odi.Config().Connected) {
        err << "mzt-cli: the logger configuration cannot be read\n";
        return kExitDevice;
    }
    const std::vector<std::string> lines = LoggerFileLines(odi, entries);
    // Entries counts every line but the first. With fewer than two lines nothing is written, no
    // File line is printed, and the exit status is 0.
    Field(out, "Entries", static_cast<int64_t>(lines.size() - 1));
    if (lines.size() < 2) {
        return kExitOk;  // nothing configured: no file
    }
    if (!common::WriteLines(c.path, lines)) {
        err << "mzt-cli: cannot write " << c.path << "\n";
        return kExitDevice;
    }
    Field(out, "File", c.path);
    return kExitOk;
}

int LoggerConfigLoad(link::Odi& odi, const Command& c, std::ostream& out, std::ostream& err) {
    CliCardJob job(err);
    // The load goes ahead only when entries were read, the link is up and every entry is known;
    // otherwise nothing is written. The file is then checked against the device's entry count, the
    // difference is printed, a backup with prefix LOGCFG goes into the logger folder, and the
    // entries are loaded. The collected log is shown only for an incomplete load.
    const std::vector<sdcard::LoggerEntry> before = sdcard::ReadLoggerEntries(odi, job);
    if (before.empty() || !odi.Config().Connected ||
        std::any_of(before.begin(), before.end(),
                    [](const sdcard::LoggerEntry& e) { return !e.known; })) {
        err << "mzt-cli: the logger configuration cannot be read; nothing loaded\n";
        return kExitDevice;
    }
    const sdcard::LoggerConfigFile file =
        sdcard::ReadLoggerConfigFile(c.lines, static_cast<uint32_t>(before.size()));
    if (!file.Ok()) {
        return RefuseInput(err, c.file, file.errors);
    }
    const std::vector<common::SettingChange> changes = sdcard::LoggerChanges(before, file.entries);
    PrintChanges(out, "logger", changes);
    if (c.dryRun || changes.empty()) {
        return kExitOk;
    }
    const std::string backup = BackupPath(odi, "LOGCFG", WorkFolders().logger);
    if (!odi.Connected() || !common::WriteLines(backup, LoggerFileLines(odi, before))) {
        err << "mzt-cli: cannot write the backup " << backup << "; nothing loaded\n";
        return kExitDevice;
    }
    Field(out, "Backup", backup);
    const common::LoadReport r = sdcard::LoadLoggerEntries(odi, job, file.entries);
    if (!r.Complete()) {
        job.ShowLog();
    }
    return ReportLoad(r, out, err);
}

int CardDump(link::Odi& odi, const Command& c, std::ostream& out, std::ostream& err) {
    const link::Reply<link::SYST_DATA> sys = link::SysRead(odi);
    if (!Answered(odi, sys.read, err)) {
        return kExitDevice;
    }
    CliCardJob job(err);
    // Dumps one range, first..last, into the data folder.
    const sdcard::DumpResult d = sdcard::DumpMemory(odi, job, {{"CUST", c.first, c.last, 0, 0}},
                                                    WorkFolders().data, NameParts(sys));
    // A request the dump refuses, such as a range beyond the card, is a bad input: exit 3, with
    // the reason on standard error.
    if (d.refused) {
        err << "mzt-cli: dump: " << d.problem << "\n";
        return kExitBadInput;
    }
    if (!d.written) {
        job.ShowLog();
        return kExitDevice;
    }
    Field(out, "File", d.path);
    Field(out, "Blocks", static_cast<int64_t>(d.blocks));
    if (!d.ok) {
        job.ShowLog();
        err << "mzt-cli: the dump was cut short" + job.StopText() +
                   "; the file is marked incomplete\n";
        return kExitDevice;
    }
    return kExitOk;
}

int CardRestore(link::Odi& odi, const Command& c, std::ostream& out, std::ostream& err) {
    // A dry run prints the blocks that would change and writes nothing.
    const link::Reply<link::SYST_DATA> sys = link::SysRead(odi);
    if (!Answered(odi, sys.read, err)) {
        return kExitDevice;
    }
    CliCardJob job(err);
    sdcard::WriteBackOptions o;
    o.dryRun = c.dryRun;
    o.backupFolder = WorkFolders().data;
    o.device = NameParts(sys);
    // The backup folder is created only for a real write-back; a dry run creates no folders.
    if (!o.dryRun) {
        std::error_code ec;
        std::filesystem::create_directories(o.backupFolder, ec);
    }
    const sdcard::WriteBackResult w = sdcard::WriteBack(odi, job, c.path, o);
    // A refused file prints each error against the file, and exits 3 with nothing written.
    if (w.refused) {
        for (const sdcard::DumpFileError& e : w.errors) {
            err << "mzt-cli: " << c.path << ": " << e.Text() << "\n";
        }
        err << "mzt-cli: nothing was written\n";
        return kExitBadInput;
    }
    // A problem with no block written and no block left unknown exits 1 before anything reaches
    // standard output.
    if (!w.problem.empty() && w.written.empty() && !w.failedBlock) {
        job.ShowLog();
        err << "mzt-cli: " << w.problem << "; nothing was written\n";
        return kExitDevice;
    }
    if (c.dryRun) {
        // Each block that would change is printed as eight hexadecimal digits, followed by the
        // planned block count and the number of changes.
        for (uint32_t block : w.changed) {
            out << "Change=<block> Block=<" << common::HexDigits(block, 8) << ">\n";
        }
        Field(out, "Blocks", static_cast<int64_t>(w.planned));
        Field(out, "Changes", static_cast<int64_t>(w.changed.size()));
        return kExitOk;
    }
    Field(out, "Backup", w.backupPath);
    Field(out, "Changes", static_cast<int64_t>(w.changed.size()));
    Field(out, "Blocks", static_cast<int64_t>(w.blocksWritten));
    // An incomplete write-back prints the written, failed and not-written ranges on standard
    // output, and a summary on standard error. The failed block is named because its state on the
    // card is unknown.
    if (!w.ok) {
        job.ShowLog();
        Field(out, "Written", sdcard::BlockRangesText(w.written));
        if (w.failedBlock) {
            Field(out, "Failed", common::HexDigits(*w.failedBlock, 8));
        }
        Field(out, "NotWritten", sdcard::BlockRangesText(w.notWritten));
        err << "mzt-cli: the write-back is incomplete: "
            << (w.written.empty() ? std::string("no block")
                                  : "blocks " + sdcard::BlockRangesText(w.written))
            << " on the card as in the file"
            << (w.failedBlock ? ", block " + common::HexDigits(*w.failedBlock, 8) + " unknown"
                              : std::string())
            << "\n";
        return kExitDevice;
    }
    return kExitOk;
}

// Listens for announcements for the command's seconds after one query and
// prints a block per device heard.
int Discover(const Command& c, std::ostream& out, std::ostream& err) {
    // The socket is bound on all addresses at the UDP port that the query is also sent to. A
    // failed bind or send exits 1.
    ethernet::UdpSocket socket;
    if (!socket.Bind("0.0.0.0", c.udpPort)) {
        err << "mzt-cli: cannot listen on UDP port " << c.udpPort << "\n";
        return kExitDevice;
    }
    ethernet::DeviceGrid grid;
    grid.SetOwnAddress(ethernet::OwnAddress());
    if (!socket.SendTo(c.target, c.udpPort, ethernet::kDiscoverQuery)) {
        err << "mzt-cli: cannot send the query to " << c.target << "\n";
        return kExitDevice;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(c.seconds);
    // Waits in slices of at most 200 ms until the deadline. The +1 keeps the last slice from being
    // zero: with 150.4 ms left, count() is 150 and the wait is 151 ms. Each datagram received goes
    // to the grid with its sender.
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        if (std::optional<ethernet::Datagram> d =
                socket.Receive(static_cast<int>(std::min<int64_t>(left.count() + 1, 200)))) {
            grid.OnAnnouncement(d->data, d->sender);
        }
    }
    // The array is sized kColumnCount, so more keys than columns would not compile, and the Field
    // loop below indexes both by the same column.
    static constexpr std::string_view kKeys[ethernet::kColumnCount] = {
        "Device",    "IP",       "MAC",      "Port",     "NetBiosName", "Type",
        "Options",   "Firmware", "SerialNo", "NickName", "OnTime",      "Ampel",
        "ErrorCode", "Project",  "Group",    "Position", "ClientIP",    "ClientMAC"};
    for (const ethernet::DeviceRow& row : grid.Rows()) {
        for (int col = 0; col < ethernet::kColumnCount; ++col) {
            Field(out, kKeys[col], row[static_cast<size_t>(col)]);
        }
    }
    // Devices counts the grid's rows after every row has been printed.
    Field(out, "Devices", static_cast<int64_t>(grid.Rows().size()));
    return kExitOk;
}

// Loads an Ethernet configuration file over the module's record as read:
// fields the file does not name keep the module's values.
int NetCfgLoad(link::Odi& odi, const Command& c, const ethernet::ScrambleKey& key,
               std::ostream& out, std::ostream& err) {
    // The module's state read first is the base of the plan. The parameter lambda gives a
    // parameter's minimum and maximum, or nullopt when the read fails or answers for another
    // number. Plan errors exit 3, and warnings only go to standard error. After the difference, a
    // backup is written through WriteOwnerOnly, and only then does ApplyNetConfig write at the
    // user access level.
    const std::optional<ethernet::NetDeviceState> before = ethernet::ReadNetDeviceState(odi);
    if (!before) {
        err << "mzt-cli: the Ethernet configuration cannot be read; nothing loaded\n";
        return kExitDevice;
    }
    // The lines were checked while parsing; here they are read again so the plan can be built on
    // the state just read.
    const ethernet::NetConfigFile file = ethernet::ReadNetConfigFile(c.lines);
    const ethernet::NetConfigPlan plan = ethernet::PlanNetConfig(
        file, before->record, before->parameters, key,
        [&odi](uint16_t number) -> std::optional<std::pair<int32_t, int32_t>> {
            const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, number);
            if (!p.Ok() || p.code != number) {
                return std::nullopt;
            }
            return std::make_pair(p.minimum, p.maximum);
        });
    if (!plan.Ok()) {
        return RefuseInput(err, c.file, plan.errors);
    }
    for (const std::string& warning : plan.warnings) {
        err << "mzt-cli: " << c.file << ": " << warning << "\n";
    }
    const std::vector<common::SettingChange> changes = ethernet::NetConfigChanges(plan);
    PrintChanges(out, "netcfg", changes);
    if (c.dryRun || changes.empty()) {
        return kExitOk;
    }
    const std::string backup = BackupPath(odi, ethernet::kNetConfigPrefix, WorkFolders().config);
    if (!odi.Connected() ||
        !ethernet::WriteOwnerOnly(backup, ethernet::NetStateFileLines(*before, key))) {
        err << "mzt-cli: cannot write the backup " << backup << "; nothing loaded\n";
        return kExitDevice;
    }
    Field(out, "Backup", backup);
    const ethernet::NetLoadReport r =
        ethernet::ApplyNetConfig(odi, pages::AccessLevelWord(shell::kUserLevel), plan);
    // Joins the field keys with single spaces, as NumberList does for numbers.
    auto keys = [](const std::vector<std::string>& list) {
        std::string text;
        for (const std::string& k : list) {
            text += (text.empty() ? "" : " ") + k;
        }
        return text;
    };
    Field(out, "Written", keys(r.written));
    if (!r.notWritten.empty()) {
        Field(out, "NotWritten", keys(r.notWritten));
    }
    if (r.readBack) {
        Field(out, "OnDevice", keys(r.onDevice));
        if (!r.differing.empty()) {
            Field(out, "Differing", keys(r.differing));
        }
    } else {
        err << "mzt-cli: the configuration could not be read back; the written fields are not "
               "checked\n";
    }
    Field(out, "Load", r.Complete() ? "complete" : "incomplete");
    return r.Complete() ? kExitOk : kExitDevice;
}

int NetCfg(link::Odi& odi, const Command& c, std::ostream& out, std::ostream& err) {
    // MZT.ini is looked for in the working folder, for the scramble key. The session's log lines
    // go to standard error as Log=<...> with control bytes escaped. A load reads the key from the
    // file once more and leaves the work to NetCfgLoad.
    shell::IniFile ini("MZT.ini");
    ini.Load();
    ethernet::NetConfigServices services;
    services.log = [&err](const std::string& line) {
        err << "Log=<" << common::EscapeControlBytes(line) << ">\n";
    };
    ethernet::NetConfigSession session(odi, pages::AccessLevelWord(shell::kUserLevel),
                                       ethernet::ReadScrambleKey(ini), services);
    if (c.kind == Command::kNetCfgSave) {
        session.ReadNetConfig();
        // Save is not tried when the read of the configuration was not answered.
        if (!Answered(odi, err)) {
            return kExitDevice;
        }
        const ethernet::NetSaveResult r = session.Save(c.path);
        if (r == ethernet::NetSaveResult::kNoRecord) {
            err << "mzt-cli: the configuration record did not arrive whole; nothing saved\n";
            return kExitDevice;
        }
        if (r == ethernet::NetSaveResult::kWriteFailed) {
            err << "mzt-cli: cannot write " << c.path << "\n";
            return kExitDevice;
        }
        Field(out, "File", c.path);
        return kExitOk;
    }
    return NetCfgLoad(odi, c, ethernet::ReadScrambleKey(ini), out, err);
}

int Execute(link::Odi& odi, const Command& c, std::ostream& out, std::ostream& err) {
    // Each kind goes to its handler. kList and kDiscover break out to the final kExitOk, because
    // RunCli runs them itself before connecting.
    switch (c.kind) {
        case Command::kEvents:
            return CardEvents(odi, out, err);
        case Command::kLoggerRead:
            return LoggerRead(odi, c, out, err);
        case Command::kLoggerSave:
            return LoggerConfigSave(odi, c, out, err);
        case Command::kLoggerLoad:
            return LoggerConfigLoad(odi, c, out, err);
        case Command::kDump:
            return CardDump(odi, c, out, err);
        case Command::kRestore:
            return CardRestore(odi, c, out, err);
        case Command::kDiscover:
            break;  // handled before connecting
        case Command::kSnapshot:
            return RunSnapshot(odi, *c.snapshot, out, err);
        case Command::kNetCfgSave:
        case Command::kNetCfgLoad:
            return NetCfg(odi, c, out, err);
        case Command::kList:
            break;  // handled before connecting
        case Command::kInfo: {
            const link::Reply<link::SYST_DATA> s = link::SysRead(odi);
            if (!Answered(odi, s.read, err)) {
                return kExitDevice;
            }
            PrintRecord(out, s.Record());
            return kExitOk;
        }
        case Command::kStatus: {
            const link::Reply<link::STAT_DATA> s = link::SysStatus(odi);
            if (!Answered(odi, s.read, err)) {
                return kExitDevice;
            }
            PrintStatus(out, s.Record());
            return kExitOk;
        }
        case Command::kParamGet: {
            const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, c.selector);
            if (!Answered(odi, p.read, err)) {
                return kExitDevice;
            }
            // A reply with code 0 is taken as no such parameter, and the exit status is 1.
            if (p.code == 0) {
                err << "mzt-cli: the device has no parameter " << c.selector << "\n";
                return kExitDevice;
            }
            PrintRecord(out, p.Record());
            return kExitOk;
        }
        case Command::kParamSet: {
            // The value is checked against the parameter's range before
            // anything is written.
            const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, c.selector);
            if (!Answered(odi, p.read, err)) {
                return kExitDevice;
            }
            if (p.code == 0) {
                err << "mzt-cli: the device has no parameter " << c.selector << "\n";
                return kExitDevice;
            }
            // A value outside the parameter's minimum..maximum is refused as input (exit 3), with
            // no file name in the message and nothing written. Example: 120 against a range of
            // 0..100 is refused here.
            if (c.value < p.minimum || c.value > p.maximum) {
                return RefuseInput(
                    err, "",
                    {{0, "VALUE",
                      std::to_string(c.value) + " is outside " + std::to_string(p.minimum) + ".." +
                          std::to_string(p.maximum) + " of parameter " + std::to_string(p.code)}});
            }
            // The reply holds the value the device kept. It is printed as a record either way, and
            // a value other than the one asked for exits 1.
            const link::Reply<link::PARM_HELD> held = link::ParmWriteHeld(
                odi, c.selector, pages::AccessLevelWord(shell::kUserLevel), c.value);
            if (!Answered(odi, held.read, err)) {
                return kExitDevice;
            }
            PrintRecord(out, held.Record());
            if (held.value != c.value) {
                err << "mzt-cli: the device did not take " << c.value << "; it holds " << held.value
                    << "\n";
                return kExitDevice;
            }
            return kExitOk;
        }
        case Command::kLmtsSave:
            return SaveConfig<link::LMTS_DATA>(odi, c, link::LmtsRead, limits::LimitatorsFileLines,
                                               out, err);
        case Command::kLmuxSave:
            return SaveConfig<link::LMUX_DATA>(odi, c, link::LmuxRead, limits::MultiplexerFileLines,
                                               out, err);
        case Command::kLmtsLoad:
            return LoadChannelsCommand<link::LMTS_DATA, link::LMTS_CNL>(
                odi, c, "limitators", link::LmtsRead, limits::ReadLimitatorsFile,
                limits::LmtsChanges, limits::LimitatorsFileLines, limits::kLmtsFilePrefix,
                limits::LoadLimitators, out, err);
        case Command::kLmuxLoad:
            return LoadChannelsCommand<link::LMUX_DATA, link::LMUX_CNL>(
                odi, c, "multiplexer", link::LmuxRead, limits::ReadMultiplexerFile,
                limits::LmuxChanges, limits::MultiplexerFileLines, limits::kLmuxFilePrefix,
                limits::LoadMultiplexer, out, err);
        case Command::kRaw: {
            // Result and Payload are printed even for a failed transaction, then Answered prints
            // the reason and the exit status is 1.
            const link::Bytes answer = link::RawTransact(odi, c.cmd, c.sub, c.payload);
            const int result = odi.OdiLastResult();
            Field(out, "Result", result);
            Field(out, "Payload", link::PlHexDump(answer));
            if (result != link::kOdiOk) {
                Answered(odi, err);
                return kExitDevice;
            }
            return kExitOk;
        }
    }
    // Reached only by the kinds that break out of the switch above.
    return kExitOk;
}

}  // namespace

// Prints each error on its own line, with "FILE: " only when a file is named. The result is always
// kExitInput, even for an empty list, so callers can return it directly.
int RefuseInput(std::ostream& err, const std::string& file,
                const std::vector<common::InputError>& errors) {
    for (const common::InputError& e : errors) {
        err << "mzt-cli: " << (file.empty() ? "" : file + ": ") << common::InputErrorText(e)
            << "\n";
    }
    return kExitInput;
}

int RefuseUnreadable(std::ostream& err, const std::string& file) {
    // The error_code form keeps exists() from throwing; an error counts as "no such file".
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    err << "mzt-cli: " << file << ": " << (exists ? "cannot be read" : "no such file") << "\n";
    return kExitInput;
}

bool ReadInputFile(const std::string& file, std::vector<std::string>& lines, std::ostream& err) {
    std::error_code ec;
    // A directory is refused before ReadLines is tried, and both refusals go through
    // RefuseUnreadable.
    if (std::filesystem::is_directory(file, ec) || !common::ReadLines(file, lines)) {
        RefuseUnreadable(err, file);
        return false;
    }
    return true;
}

// Sets the flag that card jobs poll through Stopping. RunCli also checks it after each command,
// exits 1 and ends the run.
void RequestCardStop() {
    gCardStop = true;
}

bool StopRequested() {
    return gCardStop.load();
}

// A remote address gets a RemoteTransport with the baud rate and CA file. A plain --port gets a
// TtyTransport on that one port, with scanning off. --serial and no link option both use the
// "auto" transport. A remote text that does not parse gives nullptr, which RunCli reports as "no
// transport".
std::unique_ptr<link::Transport> CliTransport(const CliOptions& o) {
    link::TtyOptions tty;
    tty.baud = o.baud;
    std::string error;
    if (o.link == CliLink::kPort && link::IsRemotePortText(o.port)) {
        const std::optional<link::RemoteAddress> address = link::ParseRemoteAddress(o.port, error);
        if (!address) {
            return nullptr;
        }
        link::RemoteOptions remote;
        remote.baud = o.baud;
        remote.caFile = o.caFile;
        return std::make_unique<link::RemoteTransport>(*address, remote);
    }
    if (o.link == CliLink::kPort) {
        tty.explicitPorts.push_back(o.port);
        tty.scan = false;
        return std::make_unique<link::TtyTransport>(tty);
    }
    return link::MakeTransport("auto", tty);
}

bool ParseCliArgs(const std::vector<std::string>& args, CliOptions& o, std::string& error) {
    int links = 0;
    bool inCommands = false;
    // Commands start at the first word that is not an option, and a later "--" starts a new one.
    // In this parser an option's value is always the next word; "--port=PATH" is looked up whole
    // and is an unknown option.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            // Before the first command it only ends the options.
            if (inCommands) {
                o.commands.emplace_back();
                o.batch = true;
            }
            inCommands = true;
            continue;
        }
        if (inCommands || a.empty() || a[0] != '-' || a == "-") {
            if (o.commands.empty()) {
                o.commands.emplace_back();
            }
            o.commands.back().push_back(a);
            inCommands = true;
            continue;
        }
        auto value = [&](std::string& target) {
            // The next word is taken whatever it looks like, and the loop index moves past it. A
            // missing or empty value is an error.
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            target = args[++i];
            if (target.empty()) {
                error = "option " + a + " needs a value";
                return false;
            }
            return true;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--simulate") {
            o.link = CliLink::kSimulate;
            ++links;
        } else if (a == "--port") {
            if (!value(o.port)) {
                return false;
            }
            if (link::IsRemotePortText(o.port) && !link::ParseRemoteAddress(o.port, error)) {
                error = "--port " + error;
                return false;
            }
            o.link = CliLink::kPort;
            ++links;
        } else if (a == "--ca") {
            if (!value(o.caFile)) {
                return false;
            }
            if (!std::ifstream(o.caFile)) {
                error = "--ca: cannot read " + o.caFile;
                return false;
            }
        } else if (a == "--serial") {
            if (!value(o.serial)) {
                return false;
            }
            o.link = CliLink::kSerial;
            ++links;
        } else if (a == "--timeout") {
            std::string text;
            int64_t ms = 0;
            if (!value(text)) {
                return false;
            }
            if (!ParseDecimal(text, 1, kMaxTimeoutMs, ms)) {
                error = "--timeout needs milliseconds 1.." + std::to_string(kMaxTimeoutMs);
                return false;
            }
            o.timeoutMs = static_cast<uint32_t>(ms);
        } else if (a == "--baud") {
            std::string text;
            int64_t baud = 0;
            if (!value(text)) {
                return false;
            }
            if (!ParseDecimal(text, 1, UINT32_MAX, baud) ||
                !link::IsSupportedBaud(static_cast<uint32_t>(baud))) {
                error = "--baud needs a standard rate such as 9600 or 115200: '" + text + "'";
                return false;
            }
            o.baud = static_cast<uint32_t>(baud);
        } else if (a == "--comlog") {
            if (!value(o.comLog)) {
                return false;
            }
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // Each link option overwrites o.link, so giving more than one is refused instead of letting
    // the last one win.
    if (links > 1) {
        error = "give at most one of --simulate, --port and --serial";
        return false;
    }
    // Checked after the loop, so --ca may come before or after --port. A plain port path gives
    // nullopt and is refused like a non-TLS address.
    if (!o.caFile.empty()) {
        std::string ignored;
        const std::optional<link::RemoteAddress> address =
            o.link == CliLink::kPort ? link::ParseRemoteAddress(o.port, ignored) : std::nullopt;
        if (!address || address->scheme != link::RemoteScheme::kTls) {
            error = "--ca goes with a tls:// port";
            return false;
        }
    }
    // An empty command comes from a "--" after the last command. "batch -" must stand alone, and
    // it switches on batch output.
    for (const std::vector<std::string>& words : o.commands) {
        if (words.empty()) {
            error = "an empty command between '--'";
            return false;
        }
        if (words[0] == "batch") {
            if (words.size() != 2 || words[1] != "-") {
                error = "'batch' reads the commands from standard input: 'batch -'";
                return false;
            }
            if (o.commands.size() > 1) {
                error = "'batch -' is the only command of its run";
                return false;
            }
            o.batch = true;
        }
    }
    return true;
}

std::string CliUsage() {
    // Fixed text with SnapshotUsage() inserted among the commands.
    return "Usage: mzt-cli [--simulate | --port PATH | --serial SN] [--ca FILE]\n"
           "               [--timeout MS] [--baud N] [--comlog FILE] COMMAND [-- COMMAND ...]\n"
           "       mzt-cli [options] batch -\n"
           "\n"
           "Talks to a Kestrane controller through its USB bridge or serial port.\n"
           "\n"
           "Where the controller is:\n"
           "  (none)          the first controller listed by 'list'\n"
           "  --simulate      the built-in simulated controller\n"
           "  --port PATH     the serial port PATH, e.g. /dev/ttyUSB0, or a serial\n"
           "                  server on the network: tcp://HOST:PORT (raw),\n"
           "                  rfc2217://HOST:PORT (telnet COM port control, --baud\n"
           "                  sent to the server) or tls://HOST:PORT (raw inside TLS;\n"
           "                  the server's certificate and name are checked)\n"
           "  --serial SN     the bridge with serial number SN\n"
           "\n"
           "Options:\n"
           "  --ca FILE       check a tls:// server against the certificates in FILE\n"
           "                  instead of the system's trust store\n"
           "  --timeout MS    read time-out per answer in milliseconds (default 500)\n"
           "  --baud N        baud rate of the serial port, USB bridge or RFC 2217 server\n"
           "                  for this run (default 9600)\n"
           "  --comlog FILE   write the COM log lines of every transaction to FILE\n"
           "                  (created readable by the owner only; PINs and the\n"
           "                  mail settings are masked)\n"
           "  --version       print the program name, version and git commit\n"
           "  --help          show this text\n"
           "\n"
           "Commands:\n"
           "  list                 the controllers, one per line:\n"
           "                       <description> USB:[<serial>]\n"
           "  info                 every field of the system data, one Key=<Value> line\n"
           "                       per field in record order\n"
           "  status               every field of the system status, likewise; fields\n"
           "                       with a unit again as the window shows them\n"
           "                       (temperature0Celsius=<41.2>)\n"
           "  param get N          the fields of parameter N (position or number)\n"
           "  param set N VALUE    writes VALUE and prints the value the device holds;\n"
           "                       a VALUE outside the parameter's range is refused\n"
           "                       before anything is written\n"
           "  raw CMD SUB [HEX]    sends one transaction: command and sub-command in\n"
           "                       hexadecimal, optional payload as hexadecimal bytes;\n"
           "                       prints Result=<code> and Payload=<hex>\n"
           "  limitators save FILE writes the limitator channels to FILE\n"
           "                       (FileType QMT_LimitatorsConfiguration)\n"
           "  limitators load FILE [--dry-run]\n"
           "                       checks the whole FILE against the device, prints one\n"
           "                       Change=<kind> Channel=<n> Field=<key> Device=<v>\n"
           "                       File=<v> line per setting it changes and\n"
           "                       Changes=<n>; without --dry-run then saves what it\n"
           "                       overwrites (Backup=<path>, in Config/ of the current\n"
           "                       folder), writes the channels, reads them back and\n"
           "                       prints Written=<...>, OnDevice=<...> and\n"
           "                       Load=<complete> or Load=<incomplete> (exit 1)\n"
           "  multiplexer save FILE, multiplexer load FILE [--dry-run]\n"
           "                       the same for the multiplexer channels\n"
           "                       (FileType QMT_LMultiplexerConfiguration)\n"
           "  events               reads the SD card's event log into a new file in\n"
           "                       Events/ of the current folder; prints File=<path>\n"
           "  logger read A|B [--codes CODE,CODE...]\n"
           "                       reads data logger partition A or B into a new\n"
           "                       QMT_LoggerData file in Logger/; prints File=<path>.\n"
           "                       The value columns are the codes given (hexadecimal),\n"
           "                       else the device's configured logger entries\n"
           "  logger config save FILE  writes the device's logger configuration into\n"
           "                       the QMT_LoggerConfiguration file FILE\n"
           "  logger config load FILE [--dry-run]  replaces the device's logger\n"
           "                       configuration by the entries of FILE, checked whole\n"
           "                       first; difference, backup (in Logger/) and read-back\n"
           "                       as for limitators load\n"
           "  dump FIRST-LAST      dumps SD card blocks FIRST to LAST (decimal) into a\n"
           "                       new QMT_SdcDump file in Data/; prints File=<path>\n"
           "                       A range beyond the card is refused (exit 3).\n"
           "  restore [--dry-run] FILE\n"
           "                       writes the blocks of a QMT_SdcDump file back onto\n"
           "                       the SD card. The whole file is checked first (line\n"
           "                       and reason of a refusal on standard error, exit 3,\n"
           "                       nothing written); the blocks it overwrites are saved\n"
           "                       first (Backup=<path>, a dump file in Data/); every\n"
           "                       block is read back after writing. --dry-run prints\n"
           "                       Change=<block> Block=<n> for each block that would\n"
           "                       change and Changes=<count>, and writes nothing.\n"
           "                       An events read-out or a dump cut short exits with 1\n"
           "                       and its file ends with\n"
           "                       THERE WERE ERRORS, FILE MAY BE CORRUPTED!;\n"
           "                       the progress of all three is shown on standard\n"
           "                       error when that is a terminal.\n"
           "  netcfg save FILE     writes the Ethernet configuration to FILE (readable by\n"
           "                       the owner only; the mail password scrambled with the\n"
           "                       key of MZT.ini [Security] in the working folder)\n"
           "  netcfg load FILE [--dry-run]  loads such a file over the module's record\n"
           "                       (fields the file does not name keep their values)\n"
           "                       and commits it; difference, backup and read-back as\n"
           "                       for limitators load; prints Load=<complete> or\n"
           "                       Load=<incomplete> (exit 1)\n" +
           SnapshotUsage() +
           "  discover [--seconds N] [--target ADDRESS] [--udp-port PORT]\n"
           "                       sends the discovery query to ADDRESS (default\n"
           "                       255.255.255.255) at PORT (default 30303), listens for\n"
           "                       N seconds (default 3) and prints one block per device\n"
           "                       heard (Device=<n> IP=<...> ... ClientMAC=<...>), then\n"
           "                       Devices=<count>; needs no controller\n"
           "\n"
           "Several commands in one run share one open link and one probe:\n"
           "  COMMAND -- COMMAND ...  the commands on the command line, separated by --\n"
           "  batch -                 the commands from standard input, one per line\n"
           "                          (empty lines and lines starting with # skipped)\n"
           "Each command's output then begins with a line Command=<words>, and the\n"
           "exit status is the worst of the commands'.\n"
           "\n"
           "Every value is printed on its own Key=<Value> line. Texts from the device\n"
           "keep their 8-bit bytes, except that a byte below 0x20 and the byte 0x7F\n"
           "are written as \\xNN (two hexadecimal digits) and a backslash as \\\\.\n"
           "An answer too short for its record prints nothing on standard output and\n"
           "\"short answer (N of M bytes)\" on standard error.\n"
           "\n"
           "Exit status: 0 on success, 1 when the device did not answer, refused or\n"
           "answered short (or did not take a written value), 2 on a usage error,\n"
           "3 when an input file or value is refused (missing, unreadable or wrong;\n"
           "each reason on standard error as FILE: line N, key KEY: reason) and\n"
           "nothing was written, 4 when snapshot compare found differences.\n";
}

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, const TransportMaker& makeTransport) {
    CliOptions options;
    std::string error;
    // Bad options print the reason and the hint, and exit 2.
    if (!ParseCliArgs(args, options, error)) {
        err << "mzt-cli: " << error << "\n"
            << "Try 'mzt-cli --help'.\n";
        return kExitUsage;
    }
    if (options.help) {
        out << CliUsage();
        return kExitOk;
    }
    if (options.version) {
        out << shell::VersionLine("mzt-cli") << "\n";
        return kExitOk;
    }
    // Decided while the command list may still be empty: size() is then 0 and commands[0] is never
    // looked at. ParseCliArgs has already made sure that a "batch" command stands alone as "batch
    // -".
    const bool fromInput = options.commands.size() == 1 && options.commands[0][0] == "batch";
    // Commands given on the command line are all checked before anything is
    // opened; lines from standard input are checked as they come.
    std::vector<Command> commands;
    // With no command at all, an empty word list is added, which ParseCommand refuses as "no
    // command given", so the run exits 2.
    if (options.commands.empty()) {
        options.commands.emplace_back();
    }
    if (!fromInput) {
        for (const std::vector<std::string>& words : options.commands) {
            // commands is filled in step with options.commands, so the loop further down can pair
            // the words at index i with their parsed Command.
            Command& parsed = commands.emplace_back();
            if (!ParseCommand(words, parsed, error)) {
                // A refused input is printed as prepared and exits 3; any other parse error gets
                // the program prefix and the hint, and exits 2. Either way nothing has been opened
                // yet.
                if (parsed.refusal == kExitInput) {
                    err << error;
                    return kExitInput;
                }
                err << "mzt-cli: " << error << "\n"
                    << "Try 'mzt-cli --help'.\n";
                return kExitUsage;
            }
        }
    }

    ComLogFile comLog;
    // The COM log is opened before any transport, and failing to open it exits 2.
    if (!options.comLog.empty() && !comLog.Open(options.comLog, error)) {
        err << "mzt-cli: cannot write " << options.comLog << ": " << error << "\n";
        return kExitUsage;
    }

    // The in-process simulator runs in real time; it outlives the Odi below.
    std::optional<sim::Simulator> simulator;
    std::unique_ptr<link::Transport> ownTransport;
    link::Transport* transport = nullptr;
    if (options.link == CliLink::kSimulate) {
        // Declared before odi, so the simulator is destroyed after it; the Odi keeps a pointer to
        // the simulator's transport.
        transport = &simulator.emplace(sim::Simulator::Time::kReal).Transport();
    } else {
        // The transport comes from the injected maker, and a null result is reported below as "no
        // transport" with exit 1.
        ownTransport = makeTransport(options);
        transport = ownTransport.get();
    }
    if (transport == nullptr) {
        err << "mzt-cli: no transport\n";
        return kExitDevice;
    }
    link::Odi odi(transport);
    // 8N1 at the rate of --baud; the in-process simulator has no line.
    odi.SetLineRate(options.link == CliLink::kSimulate ? 0 : options.baud / 10);
    if (!options.comLog.empty()) {
        // The sink holds comLog by reference; comLog was declared before odi, so it outlives the
        // Odi.
        odi.SetLogSink([&comLog](const std::string& line) { comLog.Line(line); });
        odi.SetComLog(true);
    }
    // Warnings always go to standard error, and they go to the COM log as well when one is open.
    odi.SetWarningSink([&](const std::string& line) {
        err << "mzt-cli: " << line << "\n";
        if (!options.comLog.empty()) {
            comLog.Line(line);
        }
    });

    // One open link and one probe for the whole run, at the first command
    // that needs the device.
    bool connected = false;
    bool stop = false;
    int worst = kExitOk;
    // In batch mode the Command=<...> line is printed first, even for a line that then fails to
    // parse. A batch line's parse error gives 2 or 3 for that line only. Discover, snapshots that
    // need no device and list run before any connection. Every other command connects once,
    // waiting for the simulator's boot first, and then goes to Execute.
    auto run = [&](const std::vector<std::string>& words, const Command* parsed) {
        if (options.batch) {
            out << "Command=<" << ShownWords(words) << ">\n";
        }
        Command command;
        if (parsed != nullptr) {
            command = *parsed;
        } else if (!ParseCommand(words, command, error)) {
            if (command.refusal == kExitInput) {
                err << error;
                return kExitInput;
            }
            err << "mzt-cli: " << error << "\n";
            return kExitUsage;
        }
        if (command.kind == Command::kDiscover) {
            return Discover(command, out, err);
        }
        if (command.kind == Command::kSnapshot && !SnapshotNeedsDevice(*command.snapshot)) {
            return RunSnapshot(odi, *command.snapshot, out, err);
        }
        if (command.kind == Command::kList) {
            // list works on the Odi without opening it, so it needs neither a probe nor an open
            // link.
            for (const std::string& item : DeviceItems(odi)) {
                out << item << "\n";
            }
            return kExitOk;
        }
        if (!connected) {
            if (simulator) {
                WaitForBoot(*simulator);
            }
            if (!Connect(odi, options, err)) {
                // stop is set here, so no later command tries to connect again.
                stop = true;  // no link: the run ends here
                return kExitDevice;
            }
            connected = true;
        }
        return Execute(odi, command, out, err);
    };
    // Standard output is flushed after each command. The run's status is the highest code seen, so
    // statuses 1 and then 3 give 3. A card stop request raises the status to at least 1 and ends
    // the run. The return value tells the loops whether to go on.
    auto account = [&](int status) {
        out.flush();
        worst = std::max(worst, status);
        if (gCardStop.load()) {
            // A stop signal ends the run after the command it cut.
            worst = std::max(worst, kExitDevice);
            stop = true;
        }
        return !stop;
    };
    if (fromInput) {
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> words = SplitWords(line);
            // Blank lines are skipped, and so are lines whose first word starts with '#', which
            // includes an indented "# note". SplitWords never gives an empty word, so words[0][0]
            // exists.
            if (words.empty() || words[0][0] == '#') {
                continue;
            }
            if (!account(run(words, nullptr))) {
                break;
            }
        }
    } else {
        for (size_t i = 0; i < commands.size(); ++i) {
            // Each command is run with its words and the Command parsed for it before the link was
            // opened.
            if (!account(run(options.commands[i], &commands[i]))) {
                break;
            }
        }
    }
    // The link is closed only if Connect succeeded; a failed Connect has closed it already or
    // never opened it.
    if (connected) {
        odi.OdiClose();
    }
    return worst;
}

}  // namespace mzt::cli
