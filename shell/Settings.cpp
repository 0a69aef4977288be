/*
 * Turns MZT.ini into a Settings value and back, and derives the working folder paths and the
 * version and user-level texts. LoadSettings writes the default entries when the file is missing,
 * loads it and hands it to ReadSettings, which reads each key with its fallback and range and then
 * sets settingsRead. At the end, WriteBackSettings writes only the few values the shell changes,
 * and only when settingsRead is set. WindowChoices is shared between threads: its mutex guards the
 * last language and page the window asked for, so the end can write them even if the device thread
 * never took them over.
 */
#include "shell/Settings.h"

#include <algorithm>
#include <array>

#include "common/Ascii.h"
#include "common/Format.h"

namespace mzt::shell {

namespace {

// Only spaces and tabs are stripped, and only at the two ends, before uppercasing: "  ftdi\t"
// becomes "FTDI", while a trailing newline would stay and make the name unknown.
std::string UpperTrimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return common::UpperAscii(s);
}

}  // namespace

bool AccessWord::Matches(std::string_view answer) const {
    // The emptiness check makes an object holding an empty word refuse every answer, rather than
    // accept an empty one.
    return !word_.empty() && common::EqualNoCase(answer, word_);
}

std::string_view TransportName(TransportKind kind) {
    switch (kind) {
        case TransportKind::kFtdi:
            return "ftdi";
        case TransportKind::kTty:
            return "tty";
        case TransportKind::kSim:
            return "sim";
        case TransportKind::kAuto:
            break;
    }
    // kAuto, and any value that is none of the other three enumerators, falls out of the switch
    // and gives "auto".
    return "auto";
}

TransportKind TransportOfName(std::string_view text) {
    // The comparison is on the trimmed uppercase form, so " Tty " gives kTty; an empty or unknown
    // name gives kAuto, the same kind the file's fallback "auto" gives.
    const std::string name = UpperTrimmed(text);
    if (name == "FTDI") {
        return TransportKind::kFtdi;
    }
    if (name == "TTY") {
        return TransportKind::kTty;
    }
    if (name == "SIM") {
        return TransportKind::kSim;
    }
    return TransportKind::kAuto;
}

void WindowChoices::LanguageLoaded(int language, bool loaded) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A loaded language always replaces what is stored; a failed one sets -1 only when nothing was
    // noted yet. So loading 2 and then failing on 5 still leaves 2, and a later successful load
    // replaces an earlier -1.
    if (loaded) {
        language_ = language;
    } else if (!language_) {
        language_ = -1;
    }
}

std::optional<int> WindowChoices::Language() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return language_;
}

uint64_t WindowChoices::PageRequested(int page) {
    const std::lock_guard<std::mutex> lock(mutex_);
    page_ = page;
    // Tickets grow strictly, and page_ is always the newest request, so handing back an older
    // ticket leaves the newer request pending.
    return ++pageAsked_;
}

void WindowChoices::PageTaken(uint64_t ticket) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // max keeps tickets handed back out of order from lowering pageTaken_: taking 3 and then 2
    // leaves 3.
    pageTaken_ = std::max(pageTaken_, ticket);
}

std::optional<int> WindowChoices::PendingPage() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A page is pending only while a ticket above the last one taken was issued: with 4 asked and
    // 3 taken, page_ is returned; once 4 is taken, nullopt. A negative page is never reported.
    if (pageTaken_ >= pageAsked_ || page_ < 0) {
        return std::nullopt;
    }
    return page_;
}

Settings ReadSettings(const IniFile& ini) {
    Settings s;
    s.deviceId = ini.ReadString("Config", "DeviceId", "00000000");
    // The last two arguments are the clamp range, so TimeOut is kept within 100..2500 ms and
    // Tolerance within 0..10.
    s.timeOutMs = ini.ReadInt("Config", "TimeOut", 500, 100, 2500);
    s.tolerance = ini.ReadInt("Config", "Tolerance", 3, 0, 10);
    s.playSound = ini.ReadBool("Config", "PlaySound", false);
    // StartUpDelay has no range here, and PrimaryView's range is checked by hand just below
    // against kPageCount.
    s.startUpDelay = ini.ReadInt("Config", "StartUpDelay", 5);
    s.currentPage = ini.ReadInt("Config", "PrimaryView", 0);
    // PrimaryView=19 or -1 both become page 0.
    if (s.currentPage < 0 || s.currentPage >= kPageCount) {
        // No such page: start on the system page.
        s.currentPage = 0;
    }
    s.windowX = ini.ReadInt("Config", "PrimaryViewX", -1);
    s.windowY = ini.ReadInt("Config", "PrimaryViewY", -1);
    s.secondaryLock = ini.ReadBool("Config", "SecondaryLock", true);
    s.language = ini.ReadInt("Config", "Language", -1);
    // Any Transport spelling TransportOfName does not know becomes kAuto.
    s.transport = TransportOfName(ini.ReadString("Config", "Transport", "auto"));
    s.baud = ini.ReadInt("Config", "Baud", 9600, kBaudMin, kBaudMax);
    s.logLimitKb =
        ini.ReadInt("Config", "LogLimitKB", kLogLimitKbDefault, kLogLimitKbMin, kLogLimitKbMax);
    s.port = ini.ReadString("Config", "Port", "");
    s.caFile = ini.ReadString("Config", "CaFile", "");
    s.objectFilePath = ini.ReadString("Developer", "ObjectFilePath", "");
    s.expandScreen = ini.ReadBool("Developer", "ExpandScreen", true);
    s.processEstimation = ini.ReadBool("Developer", "ProcessEstimation", false);
    s.networkDiscovery = ini.ReadBool("TcpIp", "Enable", true);
    s.discoveryTarget = ini.ReadString("TcpIp", "Target", "255.255.255.255");
    s.scrambleKey = ini.ReadString("Security", "ScrambleKey", "");
    s.scrambleDelta = ini.ReadString("Security", "ScrambleDelta", "");
    s.internetDeviceName = ini.ReadString("InternetDevice", "Name", "");
    s.internetDevicePort = ini.ReadInt("InternetDevice", "Port", 1500, 0, 65535);
    s.dictionaryEdit = ini.ReadInt("Dictionary", "Edit", 0);
    // An empty word would let an empty answer through: it counts as missing.
    const std::string word = ini.ReadString("Service", "AccessWord", "");
    s.accessWord = word.empty() ? AccessWord() : AccessWord(word);
    // This flag is set even when every value came from a fallback; WriteBackEntries writes nothing
    // without it.
    s.settingsRead = true;
    return s;
}

std::vector<IniEntry> DefaultIniEntries() {
    // Some keys written here (LateCheck, StatusCheck, RamIncrement, the [Measure] section) are not
    // read by ReadSettings, and PlaySound starts as "1" here while a missing key reads as false.
    return {
        {"Config", "TimeOut", "500"},       {"Config", "Tolerance", "3"},
        {"Config", "PlaySound", "1"},       {"Config", "LateCheck", "1"},
        {"Config", "StatusCheck", "1"},     {"Config", "PrimaryView", "0"},
        {"Config", "PrimaryViewX", "-1"},   {"Config", "PrimaryViewY", "-1"},
        {"Config", "SecondaryLock", "1"},   {"Developer", "ObjectFilePath", ""},
        {"Developer", "ExpandScreen", "1"}, {"Developer", "ProcessEstimation", "0"},
        {"Developer", "RamIncrement", "1"}, {"Measure", "ComPort", "64"},
        {"Measure", "TimeOut", "2000"},     {"Measure", "AutoCal", "0"},
        {"TcpIp", "Enable", "1"},           {"InternetDevice", "Name", ""},
        {"InternetDevice", "Port", "1500"},
    };
}

Settings LoadSettings(IniFile& ini) {
    if (!ini.Exists()) {
        // The defaults are written before Load, so a new file then goes through the same load and
        // read as an existing one.
        ini.WriteAll(DefaultIniEntries());
    }
    ini.Load();
    return ReadSettings(ini);
}

std::vector<IniEntry> WriteBackEntries(const Settings& s) {
    std::vector<IniEntry> out;
    // A Settings value that was never filled by ReadSettings produces no entries, so its fallbacks
    // never reach the file.
    if (!s.settingsRead) {
        return out;
    }
    if (!s.deviceId.empty()) {
        out.push_back({"Config", "DeviceId", s.deviceId});
    }
    // A negative language means none was chosen, and no Language entry is produced for it.
    if (s.language >= 0) {
        out.push_back({"Config", "Language", std::to_string(s.language)});
    }
    out.push_back({"Config", "PrimaryView", std::to_string(s.currentPage)});
    out.push_back({"Config", "PrimaryViewX", std::to_string(s.windowX)});
    out.push_back({"Config", "PrimaryViewY", std::to_string(s.windowY)});
    return out;
}

bool WriteBackSettings(IniFile& ini, const Settings& settings) {
    const std::vector<IniEntry> entries = WriteBackEntries(settings);
    // An empty list counts as success without calling WriteAll; otherwise WriteAll's result is
    // returned.
    return entries.empty() || ini.WriteAll(entries);
}

Folders FoldersOf(std::string_view workingFolder, char separator) {
    Folders f;
    f.base = std::string(workingFolder);
    // Either '/' or the given separator counts as an ending, so "C:\w/" keeps its slash; an empty
    // working folder gives a base of just the separator.
    if (f.base.empty() || (f.base.back() != '/' && f.base.back() != separator)) {
        f.base.push_back(separator);
    }
    const std::string sep(1, separator);
    f.temp = f.base + "Temp" + sep;
    f.data = f.base + "Data" + sep;
    f.logger = f.base + "Logger" + sep;
    f.config = f.base + "Config" + sep;
    f.events = f.base + "Events" + sep;
    f.reports = f.base + "Reports" + sep;
    f.fbus = f.base + "FBus" + sep;
    // iniPath and logFile end with a file name rather than a separator; logFile lies inside the
    // Temp folder.
    f.iniPath = f.base + "MZT.ini";
    f.logFile = f.temp + "Protocol.log";
    return f;
}

std::string_view UserLevelName(int level) {
    static constexpr std::array<std::string_view, 4> kNames = {"DVD", "SRV", "VRK", "MOD"};
    // Levels 0..3 index the table; negative levels and 4 or more give the fallback name.
    if (level >= 0 && level < static_cast<int>(kNames.size())) {
        return kNames[static_cast<size_t>(level)];
    }
    return "ALI";
}

std::string VersionText(const VersionInfo& v) {
    // Major and minor are padded to two digits: major 3, minor 7 with debug set gives
    // "V03.07.debug".
    std::string out =
        "V" + common::IntText(v.major, 2, true) + "." + common::IntText(v.minor, 2, true);
    if (v.debug) {
        out += ".debug";
    }
    if (v.preRelease) {
        out += ".beta";
    }
    if (v.privateBuild) {
        out += ".private";
    }
    if (v.specialBuild) {
        out += ".special";
    }
    return out;
}

std::string BuildText(const VersionInfo& v) {
    // Release 5 and build 120 give "(5.120) "; the trailing space is what separates it from the
    // date in VersionLogLine.
    return "(" + std::to_string(v.release) + "." + std::to_string(v.build) + ") ";
}

std::string VersionLogLine(const VersionInfo& v, int year, int month, int day) {
    // Month and day are padded to two digits, and the year is written as given.
    return "MZT " + VersionText(v) + " " + BuildText(v) + std::to_string(year) + "-" +
           common::IntText(month, 2, true) + "-" + common::IntText(day, 2, true);
}

}  // namespace mzt::shell
