/*
 * Checks how the shell reads its settings from its INI file and writes them back, and the small
 * helpers around them. The fixture gives each test a fresh temporary folder for the INI path.
 * LoadSettings creates the file with defaults only when it is absent, ReadSettings clamps what it
 * finds, and WriteBackSettings rewrites only the remembered entries while keeping the rest of the
 * file. Other tests cover WindowChoices, user-level and transport names, access-word matching,
 * version texts and the folder layout built from a working folder.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "shell/BuildInfo.h"
#include "shell/Settings.h"
#include "tests/support/TempDir.h"

namespace mzt::shell {
namespace {

namespace fs = std::filesystem;

class ShellSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is removed and made again, so a file left by an earlier run cannot be read as
        // existing; TearDown removes it afterwards.
        dir = mzt::test::MakeTempDir("mzt_shell_settings_");
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "MZT.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void Put(const std::string& text) {
        // Binary mode with truncation writes the text byte for byte, so CRLF and bare LF line ends
        // reach the parser exactly as given.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string Get() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Writes the text, loads it and applies ReadSettings, skipping the file creation that
    // LoadSettings would do. The load must succeed for the case to mean anything.
    Settings Read(const std::string& text) {
        Put(text);
        IniFile ini(path);
        EXPECT_TRUE(ini.Load());
        return ReadSettings(ini);
    }

    fs::path dir;
    std::string path;
};

// With no file at the path, the default entries are written in five sections with CRLF line ends
// and a blank line between sections, then read back.
TEST_F(ShellSettingsTest, FirstStartCreatesTheFileWithTheDefaultEntries) {
    IniFile ini(path);
    Settings s = LoadSettings(ini);
    EXPECT_EQ(Get(),
              "[Config]\r\nTimeOut=500\r\nTolerance=3\r\nPlaySound=1\r\nLateCheck=1\r\n"
              "StatusCheck=1\r\nPrimaryView=0\r\nPrimaryViewX=-1\r\nPrimaryViewY=-1\r\n"
              "SecondaryLock=1\r\n\r\n"
              "[Developer]\r\nObjectFilePath=\r\nExpandScreen=1\r\nProcessEstimation=0\r\n"
              "RamIncrement=1\r\n\r\n"
              "[Measure]\r\nComPort=64\r\nTimeOut=2000\r\nAutoCal=0\r\n\r\n"
              "[TcpIp]\r\nEnable=1\r\n\r\n"
              "[InternetDevice]\r\nName=\r\nPort=1500\r\n");
    EXPECT_TRUE(s.settingsRead);
    // The created file switches sounds on, unlike the read default.
    EXPECT_TRUE(s.playSound);
    EXPECT_EQ(s.deviceId, "00000000");
    EXPECT_EQ(s.timeOutMs, 500);
    // A language of -1 marks that none was chosen, which LanguageNotChosen reports.
    EXPECT_EQ(s.language, -1);
    EXPECT_TRUE(s.LanguageNotChosen());
    EXPECT_EQ(s.startUpDelay, 5);
    EXPECT_TRUE(s.accessWord.Matches("WuppWupp"));
    // A real device's network hears the query at the broadcast address.
    EXPECT_EQ(s.discoveryTarget, "255.255.255.255");
}

// An existing empty file stays empty, so every value comes from ReadSettings' own defaults. These
// differ from the created file only where that file sets a value, as playSound shows.
TEST_F(ShellSettingsTest, AnExistingEmptyFileIsNotFilledAndGivesTheReadDefaults) {
    Put("");
    IniFile ini(path);
    Settings s = LoadSettings(ini);
    EXPECT_EQ(Get(), "");
    EXPECT_FALSE(s.playSound);
    EXPECT_TRUE(s.secondaryLock);
    EXPECT_TRUE(s.expandScreen);
    EXPECT_FALSE(s.processEstimation);
    EXPECT_TRUE(s.networkDiscovery);
    EXPECT_EQ(s.tolerance, 3);
    EXPECT_EQ(s.windowX, -1);
    EXPECT_EQ(s.windowY, -1);
    EXPECT_EQ(s.internetDevicePort, 1500);
    EXPECT_EQ(s.transport, TransportKind::kAuto);
    EXPECT_EQ(s.baud, 9600);
    EXPECT_EQ(s.dictionaryEdit, 0);
    EXPECT_EQ(s.currentPage, 0);
}

// Each row writes one file and checks one field. Section and key names match in any case, and a
// key in another section is ignored. The rows show the ranges: time-out 100 to 2500 ms (500 for
// text), tolerance 0 to 10, page 0 to 18 (else 0), baud 300 to 3000000, log limit at least 64 KB.
// Window positions are taken unclamped.
TEST_F(ShellSettingsTest, ValuesAreReadWithTheirClamps) {
    struct Case {
        std::string ini;
        std::function<bool(const Settings&)> holds;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"[Config]\nTimeOut=50", [](auto& s) { return s.timeOutMs == 100; }, "TimeOut 50"},
        {"[Config]\nTimeOut=9000", [](auto& s) { return s.timeOutMs == 2500; }, "TimeOut 9000"},
        {"[config]\ntimeout=700", [](auto& s) { return s.timeOutMs == 700; }, "lower case"},
        {"[Config]\nTimeOut=abc", [](auto& s) { return s.timeOutMs == 500; }, "TimeOut text"},
        {"[Measure]\nTimeOut=2000", [](auto& s) { return s.timeOutMs == 500; }, "other section"},
        {"[Config]\nTolerance=-1", [](auto& s) { return s.tolerance == 0; }, "Tolerance -1"},
        {"[Config]\nTolerance=11", [](auto& s) { return s.tolerance == 10; }, "Tolerance 11"},
        {"[Config]\nPlaySound=0", [](auto& s) { return !s.playSound; }, "PlaySound 0"},
        {"[Config]\nPlaySound=2", [](auto& s) { return s.playSound; }, "PlaySound 2"},
        {"[Config]\nDeviceId=A1B2C3D4E5", [](auto& s) { return s.deviceId == "A1B2C3D4E5"; },
         "DeviceId"},
        {"[Config]\nStartUpDelay=0", [](auto& s) { return s.startUpDelay == 0; }, "delay"},
        {"[Config]\nPrimaryView=10", [](auto& s) { return s.currentPage == 10; }, "page 10"},
        {"[Config]\nPrimaryView=17", [](auto& s) { return s.currentPage == 17; }, "page 17"},
        {"[Config]\nPrimaryView=19", [](auto& s) { return s.currentPage == 0; }, "page 19"},
        {"[Config]\nPrimaryView=-2", [](auto& s) { return s.currentPage == 0; }, "page -2"},
        {"[Config]\nPrimaryViewX=4000\nPrimaryViewY=-7",
         [](auto& s) { return s.windowX == 4000 && s.windowY == -7; }, "window"},
        {"[Config]\nSecondaryLock=0", [](auto& s) { return !s.secondaryLock; }, "lock"},
        {"[Config]\nLanguage=1", [](auto& s) { return s.language == 1; }, "language"},
        {"[Config]\nTransport=TTY", [](auto& s) { return s.transport == TransportKind::kTty; },
         "tty"},
        {"[Config]\nTransport= Sim ", [](auto& s) { return s.transport == TransportKind::kSim; },
         "sim"},
        {"[Config]\nTransport=ftdi", [](auto& s) { return s.transport == TransportKind::kFtdi; },
         "ftdi"},
        {"[Config]\nTransport=serial", [](auto& s) { return s.transport == TransportKind::kAuto; },
         "unknown transport"},
        {"[Config]\nBaud=115200", [](auto& s) { return s.baud == 115200; }, "baud"},
        {"[Config]\nBaud=110", [](auto& s) { return s.baud == 300; }, "baud low"},
        {"[Config]\nBaud=9000000", [](auto& s) { return s.baud == 3000000; }, "baud high"},
        {"[Config]\nBaud=", [](auto& s) { return s.baud == 9600; }, "baud empty"},
        {"[Config]", [](auto& s) { return s.logLimitKb == 10240; }, "log limit default"},
        {"[Config]\nLogLimitKB=2048", [](auto& s) { return s.logLimitKb == 2048; }, "log limit"},
        {"[Config]\nLogLimitKB=1", [](auto& s) { return s.logLimitKb == 64; }, "log limit low"},
        {"[Config]\nLogLimitKB=lots", [](auto& s) { return s.logLimitKb == 10240; },
         "log limit text"},
        {"[Config]\nPort=tls://ctl.example:4001\nCaFile=/etc/mzt/site-ca.pem",
         [](auto& s) {
             // The port and its CA file are taken as plain text, without checks.
             return s.port == "tls://ctl.example:4001" && s.caFile == "/etc/mzt/site-ca.pem";
         },
         "network port and its CA file"},
        {"[Developer]\nObjectFilePath=C:\\x\\obj.bin\nExpandScreen=0\nProcessEstimation=1",
         [](auto& s) {
             return s.objectFilePath == "C:\\x\\obj.bin" && !s.expandScreen && s.processEstimation;
         },
         "developer"},
        {"[TcpIp]\nEnable=0", [](auto& s) { return !s.networkDiscovery; }, "discovery"},
        {"[TcpIp]\nTarget=", [](auto& s) { return s.discoveryTarget.empty(); }, "no target"},
        {"[InternetDevice]\nName=host.example\nPort=70000",
         [](auto& s) {
             // 70000 is above the 16-bit range, so the port is clamped to 65535.
             return s.internetDeviceName == "host.example" && s.internetDevicePort == 65535;
         },
         "internet device"},
        {"[Dictionary]\nEdit=1", [](auto& s) { return s.dictionaryEdit == 1; }, "edit"},
        {"[Service]\nAccessWord=Geheim",
         [](auto& s) {
             // The file's word replaces the default, which then no longer matches; the comparison
             // ignores letter case.
             return s.accessWord.Matches("geheim") && !s.accessWord.Matches("WuppWupp");
         },
         "word"},
        {"[Service]\nAccessWord=",
         [](auto& s) { return s.accessWord.Matches("WUPPWUPP") && !s.accessWord.Matches(""); },
         "empty word counts as missing"},
    };
    // Read rewrites the same file for every row, so no row sees another row's entries.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.holds(Read(c.ini))) << c.what;
    }
}

// Language() stays empty until a load is reported. A failed load before any success gives -1, and
// a later failure keeps the last loaded language. Each PageRequested call returns a token, and
// PageTaken clears the pending page only for the token of the latest request.
TEST(ShellSettingsWindowChoices, TheLastChoiceStandsUntilTheDeviceSideTookIt) {
    WindowChoices choices;
    EXPECT_EQ(choices.Language(), std::nullopt);
    EXPECT_EQ(choices.PendingPage(), std::nullopt);

    // A language without a dictionary before any other: nothing to write.
    choices.LanguageLoaded(5, false);
    EXPECT_EQ(choices.Language(), -1);
    choices.LanguageLoaded(1, true);
    choices.LanguageLoaded(0, true);
    EXPECT_EQ(choices.Language(), 0);
    // A later one that did not load leaves the last loaded one.
    choices.LanguageLoaded(7, false);
    EXPECT_EQ(choices.Language(), 0);

    const uint64_t first = choices.PageRequested(10);
    const uint64_t second = choices.PageRequested(3);
    choices.PageTaken(first);
    EXPECT_EQ(choices.PendingPage(), 3);  // the last request was not dealt with
    choices.PageTaken(second);
    EXPECT_EQ(choices.PendingPage(), std::nullopt);
}

// Nothing is written until settings were read. After that the entries are all in Config and in
// this order: DeviceId when not empty, Language once chosen, then the page and the window
// position.
TEST(ShellSettingsWriteBack, WritesOnlyTheRememberedValues) {
    Settings s;
    EXPECT_TRUE(WriteBackEntries(s).empty()) << "never read: nothing written";

    s.settingsRead = true;
    s.currentPage = 9;
    s.windowX = 120;
    s.windowY = 40;
    auto keys = [](const std::vector<IniEntry>& entries) {
        std::vector<std::string> out;
        for (const IniEntry& e : entries) {
            EXPECT_EQ(e.section, "Config");
            out.push_back(e.key + "=" + e.value);
        }
        return out;
    };
    // The read default of DeviceId is written back too; Language only once chosen.
    EXPECT_EQ(keys(WriteBackEntries(s)),
              (std::vector<std::string>{"DeviceId=00000000", "PrimaryView=9", "PrimaryViewX=120",
                                        "PrimaryViewY=40"}));
    // Clearing the device id drops its entry, and setting language 0 adds one.
    s.deviceId.clear();
    s.language = 0;
    EXPECT_EQ(keys(WriteBackEntries(s)),
              (std::vector<std::string>{"Language=0", "PrimaryView=9", "PrimaryViewX=120",
                                        "PrimaryViewY=40"}));
}

// Keys that exist are rewritten on their own line in their own letter case, so primaryview=3
// becomes primaryview=4. Keys the file lacks are added at the end of its Config section, before
// [SubWindows]. The device id is left as loaded.
TEST_F(ShellSettingsTest, WriteBackKeepsTheRestOfTheFile) {
    Put("; site settings\r\n[CONFIG]\r\nprimaryview=3\r\nTimeOut=9000\r\ndeviceid=ab12\r\n"
        "[SubWindows]\r\nXPos0A=5\r\n[Service]\r\nAccessWord=Geheim\r\n");
    IniFile ini(path);
    Settings s = LoadSettings(ini);
    EXPECT_EQ(s.timeOutMs, 2500);
    s.currentPage = 4;
    s.windowX = 10;
    s.windowY = 20;
    s.language = 1;
    ASSERT_TRUE(WriteBackSettings(ini, s));
    // The clamped time-out is not written back; the others keep their lines.
    EXPECT_EQ(Get(),
              "; site settings\r\n[CONFIG]\r\nprimaryview=4\r\nTimeOut=9000\r\ndeviceid=ab12\r\n"
              "Language=1\r\nPrimaryViewX=10\r\nPrimaryViewY=20\r\n"
              "[SubWindows]\r\nXPos0A=5\r\n[Service]\r\nAccessWord=Geheim\r\n");
}

// Levels 0 to 3 each have their own name, and level 4 and every level outside 0 to 4 share the
// last name. Each transport kind survives a round trip through its name.
TEST(ShellSettingsNames, UserLevelsAndTransports) {
    const std::vector<std::pair<int, std::string_view>> levels = {
        {0, "DVD"}, {1, "SRV"}, {2, "VRK"}, {3, "MOD"}, {4, "ALI"}, {-1, "ALI"}, {99, "ALI"}};
    for (const auto& [level, name] : levels) {
        EXPECT_EQ(UserLevelName(level), name) << level;
    }
    for (TransportKind k :
         {TransportKind::kAuto, TransportKind::kFtdi, TransportKind::kTty, TransportKind::kSim}) {
        EXPECT_EQ(TransportOfName(TransportName(k)), k) << TransportName(k);
    }
}

// Matching is whole-string, with case folding for ASCII letters only. One letter short or one too
// many fails, a leading space fails, and the empty string never matches.
TEST(ShellSettingsAccessWord, MatchesInAnyLetterCaseOnly) {
    const AccessWord word;
    EXPECT_TRUE(word.Matches("WuppWupp"));
    EXPECT_TRUE(word.Matches("wuppwupp"));
    EXPECT_TRUE(word.Matches("WUPPWUPP"));
    EXPECT_FALSE(word.Matches("WuppWup"));
    EXPECT_FALSE(word.Matches("WuppWuppp"));
    EXPECT_FALSE(word.Matches(""));
    EXPECT_FALSE(word.Matches(" WuppWupp"));
    EXPECT_TRUE(AccessWord("S\xE4ge").Matches("s\xE4GE"));   // 8-bit bytes compared as they are
    EXPECT_FALSE(AccessWord("S\xE4ge").Matches("s\xC4GE"));  // only ASCII letters fold
}

TEST(ShellSettingsVersion, VersionAndBuildTexts) {
    // The four numbers are major, minor, release and build. The texts print major and minor with
    // two digits, add each set flag as a dotted suffix in the order debug, beta, private, special,
    // and show release.build in parentheses. BuildText ends with a space.
    VersionInfo v{1, 59, 0, 187, true, false, false, false};
    EXPECT_EQ(VersionLogLine(v, 2013, 4, 9), "MZT V01.59.debug (0.187) 2013-04-09");
    VersionInfo all{12, 3, 2, 5, true, true, true, true};
    EXPECT_EQ(VersionText(all), "V12.03.debug.beta.private.special");
    EXPECT_EQ(BuildText(all), "(2.5) ");
    VersionInfo plain{0, 1, 0, 0, false, false, true, false};
    EXPECT_EQ(VersionText(plain), "V00.01.private");
}

// Up to four dot-separated numbers are read. A missing, non-numeric or negative part gives 0, and
// parts past the fourth are ignored. Parsing never sets the debug flag.
TEST(ShellSettingsVersion, ParsedFromTheDottedVersion) {
    struct Case {
        const char* text;
        std::array<int, 4> parts;
    };
    const std::vector<Case> cases = {
        {"1.59.0.187", {1, 59, 0, 187}},
        {"0.1.0", {0, 1, 0, 0}},
        {"2", {2, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"1.x.3", {1, 0, 3, 0}},
        {"1.-2.3.4.5", {1, 0, 3, 4}},
    };
    for (const Case& c : cases) {
        VersionInfo v = ParseVersion(c.text);
        EXPECT_EQ((std::array<int, 4>{v.major, v.minor, v.release, v.build}), c.parts) << c.text;
        EXPECT_FALSE(v.debug);
    }
}

// The base gets a trailing separator if it lacks one, and every folder below it ends with the
// separator too. The log file lies in Temp and the INI file in the base folder. The separator is
// '/' unless another is given.
TEST(ShellSettingsFolders, DerivedFromTheWorkingFolder) {
    Folders f = FoldersOf("/home/svc/mzt");
    EXPECT_EQ(f.base, "/home/svc/mzt/");
    EXPECT_EQ(f.temp, "/home/svc/mzt/Temp/");
    EXPECT_EQ(f.data, "/home/svc/mzt/Data/");
    EXPECT_EQ(f.logger, "/home/svc/mzt/Logger/");
    EXPECT_EQ(f.config, "/home/svc/mzt/Config/");
    EXPECT_EQ(f.events, "/home/svc/mzt/Events/");
    EXPECT_EQ(f.reports, "/home/svc/mzt/Reports/");
    EXPECT_EQ(f.fbus, "/home/svc/mzt/FBus/");
    EXPECT_EQ(f.iniPath, "/home/svc/mzt/MZT.ini");
    EXPECT_EQ(f.logFile, "/home/svc/mzt/Temp/Protocol.log");
    EXPECT_EQ(FoldersOf("C:\\Mzt\\", '\\').temp, "C:\\Mzt\\Temp\\");
    EXPECT_EQ(FoldersOf("/x/").base, "/x/");
}

}  // namespace
}  // namespace mzt::shell
