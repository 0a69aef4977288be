// The shell's settings from MZT.ini, the working folders, the build's user
// level and the version text.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/IniFile.h"

namespace mzt::shell {

// The service access word. It is a secret: the class keeps it out of reach
// so that it cannot end up in a log, a status text or a diagnostics dump;
// the only thing it tells is whether an answer matches.
class AccessWord {
  public:
    AccessWord() = default;
    explicit AccessWord(std::string word) : word_(std::move(word)) {}
    // True when `answer` equals the word, ASCII letter case ignored.
    bool Matches(std::string_view answer) const;

  private:
    std::string word_ = "WuppWupp";
};

// How the device link reaches the controller.
enum class TransportKind { kAuto, kFtdi, kTty, kSim };

// "auto", "ftdi", "tty", "sim".
std::string_view TransportName(TransportKind kind);
// The kind named by `text` (ASCII case ignored, spaces around ignored);
// anything else gives kAuto.
TransportKind TransportOfName(std::string_view text);

inline constexpr int32_t kBaudMin = 300;
inline constexpr int32_t kBaudMax = 3000000;
inline constexpr int kPageCount = 19;
// [Config] LogLimitKB: the log file is moved aside (one old file kept) when
// a line would take it beyond this size.
inline constexpr int32_t kLogLimitKbDefault = 10240;
inline constexpr int32_t kLogLimitKbMin = 64;
inline constexpr int32_t kLogLimitKbMax = 4194304;

// The values read from MZT.ini at start; the members the shell changes while
// running (current page, window position, language) are what it writes back.
struct Settings {
    // [Config]
    std::string deviceId = "00000000";  // preferred device
    int32_t timeOutMs = 500;            // 100..2500
    int32_t tolerance = 3;              // 0..10
    bool playSound = false;
    int32_t startUpDelay = 5;  // main timer ticks
    int32_t currentPage = 0;   // PrimaryView, 0..18
    int32_t windowX = -1;      // PrimaryViewX; negative = centre
    int32_t windowY = -1;      // PrimaryViewY
    bool secondaryLock = true;
    int32_t language = -1;  // -1 = not chosen yet
    TransportKind transport = TransportKind::kAuto;
    int32_t baud = 9600;                      // kBaudMin..kBaudMax
    int32_t logLimitKb = kLogLimitKbDefault;  // kLogLimitKbMin..kLogLimitKbMax
    // Port: one more place of a controller besides those found, a device
    // path or a network port such as tls://HOST:PORT; empty = none.
    std::string port;
    // CaFile: the certificates that tls:// servers are checked against
    // instead of the system's trust store; empty = the system's.
    std::string caFile;
    // [Developer]
    std::string objectFilePath;
    bool expandScreen = true;  // multi-line tabs
    bool processEstimation = false;
    // [TcpIp]
    bool networkDiscovery = true;
    // Where the discovery query goes: Target, a dotted address.
    std::string discoveryTarget = "255.255.255.255";
    // [Security] ScrambleKey (32 hex digits) and ScrambleDelta (hex): the
    // key of the password in Ethernet configuration files; empty = built-in.
    std::string scrambleKey;
    std::string scrambleDelta;
    // [InternetDevice]
    std::string internetDeviceName;
    int32_t internetDevicePort = 1500;  // 0..65535
    // [Dictionary]
    int32_t dictionaryEdit = 0;
    // [Service] AccessWord; "WuppWupp" when missing or empty.
    AccessWord accessWord;

    // Set once the file was read; only then is anything written back.
    bool settingsRead = false;

    bool LanguageNotChosen() const { return language < 0; }
};

// What the user chose on the window side (the language, a page) while the
// device thread may not have taken it over yet: the window notes each
// choice here at once, and the end writes the last one, even when the task
// that hands it to the shell was dropped because the program quit first.
// Any thread.
class WindowChoices {
  public:
    // A language was loaded (`loaded`) or asked for without a dictionary.
    // Only a loaded language is written back; a missing one before any
    // loaded one means that nothing is.
    void LanguageLoaded(int language, bool loaded);
    // The language to write at the end: nullopt when no load was noted,
    // -1 when none loaded.
    std::optional<int> Language() const;

    // The window asked for a page; returns the ticket that PageTaken
    // hands back once the device side has dealt with the request.
    uint64_t PageRequested(int page);
    void PageTaken(uint64_t ticket);
    // The page asked for last, when the device side never dealt with it.
    std::optional<int> PendingPage() const;

  private:
    mutable std::mutex mutex_;
    std::optional<int> language_;
    int page_ = -1;
    uint64_t pageAsked_ = 0;
    uint64_t pageTaken_ = 0;
};

// Reads every setting from the loaded file (defaults for what is missing,
// then the clamps) and marks the settings read.
Settings ReadSettings(const IniFile& ini);

// The entries a new MZT.ini is created with.
std::vector<IniEntry> DefaultIniEntries();

// At start: creates the file with the default entries when it does not
// exist, loads it and reads the settings. A file that cannot be created or
// read gives the defaults (still marked read, so the end writes back).
Settings LoadSettings(IniFile& ini);

// The entries written back at the end: [Config] DeviceId when not empty,
// Language when 0 or more, PrimaryView, PrimaryViewX and PrimaryViewY.
// Empty when the settings were never read.
std::vector<IniEntry> WriteBackEntries(const Settings& settings);
// Writes them in one replacement of the file; true when there was nothing to write.
bool WriteBackSettings(IniFile& ini, const Settings& settings);

// The working folders, all ending with the path separator.
struct Folders {
    std::string base;
    std::string temp;
    std::string data;
    std::string logger;
    std::string config;
    std::string events;
    std::string reports;
    std::string fbus;
    std::string iniPath;
    std::string logFile;
};
// From the working folder; a separator is added when it does not end with one.
Folders FoldersOf(std::string_view workingFolder, char separator = '/');

// "DVD", "SRV", "VRK", "MOD"; any other level "ALI".
std::string_view UserLevelName(int level);

// Build identification as the program file carries it.
struct VersionInfo {
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
    bool debug = false;
    bool preRelease = false;
    bool privateBuild = false;
    bool specialBuild = false;
};
// "V" + major (two digits) + "." + minor (two digits), then ".debug",
// ".beta", ".private", ".special" for the flags set, in that order.
std::string VersionText(const VersionInfo& v);
// "(" + release + "." + build + ") ".
std::string BuildText(const VersionInfo& v);
// The first log line: "MZT " + version + " " + build text + "YYYY-MM-DD".
std::string VersionLogLine(const VersionInfo& v, int year, int month, int day);

}  // namespace mzt::shell
