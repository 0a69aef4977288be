/*
 * Tests for shell logging. LogWriter appends CR LF lines to a file only its owner can read and
 * write, and writes control bytes as escapes. It refuses a symlink or a missing folder at its
 * path, and at a size limit it moves the file aside to a single old file. LogSwitch and the two
 * toggles turn the COM and APL logs on or off: from the level and the developer switch they work
 * out the marker lines, new states, panel text and sound. The remaining tests cover the rules for
 * opening the last file, the Find object number rule and lookup order, and LogControl, which joins
 * all of this to a device link's COM log.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/Odi.h"
#include "shell/Log.h"
#include "shell/ShellSounds.h"

namespace fs = std::filesystem;
using namespace mzt::shell;

namespace {

class ShellLogFiles : public ::testing::Test {
  protected:
    // Each test gets a fresh folder from mkdtemp; path_ names Protocol.log inside it, which exists
    // only once a line is written.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "mzt_log_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = (dir_ / "Protocol.log").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the raw bytes, or an empty string when the file is missing.
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path dir_;
    std::string path_;
};

}  // namespace

// The first write creates the file, so the umask is cleared only around it; that way the 0600
// checked below comes from LogWriter and not from the process mask. In LogLines an empty string
// gives an empty line.
TEST_F(ShellLogFiles, LinesAreAppendedWithCrLfAndTheFileIsPrivate) {
    LogWriter log(path_);
    mode_t old = ::umask(0);  // what the file gets is then what we asked for
    bool first = log.LogLine("MZT V00.01 (0.0) 2026-12-13");
    ::umask(old);
    ASSERT_TRUE(first);
    EXPECT_TRUE(log.LogLines({"Now=<x>", "", "Usr=<y>"}));
    EXPECT_TRUE(log.LogLine("last"));
    EXPECT_EQ(Read(), "MZT V00.01 (0.0) 2026-12-13\r\nNow=<x>\r\n\r\nUsr=<y>\r\nlast\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ShellLogFiles, ALineStaysOneLineWhateverTextItCarries) {
    // A device text with a line break, ESC and DEL written as it came would
    // add a forged line and control bytes to the file.
    LogWriter log(path_);
    // CR, LF, ESC, DEL and tab are written as \xHH with two uppercase hex digits, so each logged
    // string stays on one line. Printable bytes, backslashes included, are written unchanged.
    ASSERT_TRUE(log.LogLine("Name=<UTC>\r\nvalue=<999\x1B[2J\x7F>"));
    ASSERT_TRUE(log.LogLines({"a\tb", "c:\\dir"}));
    EXPECT_EQ(Read(),
              "Name=<UTC>\\x0D\\x0Avalue=<999\\x1B[2J\\x7F>\r\n"
              "a\\x09b\r\n"
              "c:\\dir\r\n");  // the program's own backslashes stay as they are
}

// LogDelete removes the file and returns true even when the file is already gone; the next line
// creates a fresh file that holds only that line.
TEST_F(ShellLogFiles, ZapThenOneLineRecreatesTheFileWithThatLineOnly) {
    LogWriter log(path_);
    ASSERT_TRUE(log.LogLines({"old 1", "old 2"}));
    EXPECT_TRUE(log.LogDelete());
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_TRUE(log.LogDelete());  // already gone: still fine
    ASSERT_TRUE(log.LogLine("after zap"));
    EXPECT_EQ(Read(), "after zap\r\n");
}

// Each failure returns false without throwing. A default-constructed LogWriter has no path, a
// missing folder is not created, and a symlink at the path makes the write fail without creating
// its target.
TEST_F(ShellLogFiles, LinesThatCannotBeWrittenAreLostQuietly) {
    LogWriter none;
    EXPECT_FALSE(none.LogLine("dropped"));
    EXPECT_FALSE(none.LogLines({"dropped"}));

    LogWriter missingFolder((dir_ / "no" / "such" / "Protocol.log").string());
    EXPECT_FALSE(missingFolder.LogLine("dropped"));
    EXPECT_FALSE(fs::exists(dir_ / "no"));

    // A link planted at the log's place is not followed.
    fs::path target = dir_ / "elsewhere.txt";
    fs::create_symlink(target, path_);
    EXPECT_FALSE(LogWriter(path_).LogLine("dropped"));
    EXPECT_FALSE(fs::exists(target));
}

// The old file's name puts ".old" before the extension. When a line would push the file past the
// limit, the file is renamed to that name, replacing any earlier old file, and the line starts a
// new file. Each line here is 28 bytes plus CR LF; three make 90 bytes, and a fourth would make
// 120.
TEST_F(ShellLogFiles, AtItsLimitTheFileIsMovedAsideAndOneOldFileKept) {
    LogWriter log(path_);
    log.SetLimit(100);
    const std::string old = (dir_ / "Protocol.old.log").string();
    EXPECT_EQ(log.OldPath(), old);
    const auto size = [](const std::string& p) {
        std::error_code ec;
        const auto n = fs::file_size(p, ec);
        return ec ? uintmax_t{0} : n;
    };
    // 30 bytes a line with its CR LF: three fit, the fourth starts a new file.
    std::string all;
    for (int i = 0; i < 20; ++i) {
        const std::string line = "line " + std::to_string(100 + i) + std::string(20, '.');
        ASSERT_TRUE(log.LogLine(line)) << i;
        all += line + "\r\n";
        EXPECT_LE(size(path_), 100u) << i;
        EXPECT_LE(size(old), 100u) << i;
    }
    std::ifstream in(old, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    // Nothing in between is lost: old file and file are the log's tail.
    const std::string tail = before + Read();
    // Old file plus current file must equal the end of everything written, so no line was dropped
    // at a rotation.
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
    EXPECT_EQ(tail.size(), 150u);  // lines 15..17 moved aside, 18 and 19 after them
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Protocol.log", "Protocol.old.log"}));

    // A line longer than the limit still gets written, into a file of its own.
    const std::string longLine(150, 'x');
    // A 150-byte line is over the limit on its own; the file is rotated and the line written
    // whole, so the new file holds only it.
    ASSERT_TRUE(log.LogLine(longLine));
    EXPECT_EQ(Read(), longLine + "\r\n");
    // Deleting the log takes the old file too.
    EXPECT_TRUE(log.LogDelete());
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(path_));
}

// LogSwitch returns the lines to log, the resulting states and the panel text. Switching a log on
// gives an empty line then its start marker; switching off gives the off marker then an empty
// line. At level 0 or below without the developer switch, COM cannot go on but can still go off.
// The panel is "" with both off, "Log" with only COM on, "Apl" with only APL on, and with both on
// "Log" only when COM went on in this very call.
TEST(ShellLogSwitch, MarkersStatesAndPanelText) {
    const std::string kEmpty;
    const std::string comOn(kComLogStart), comOff(kComLogOff);
    const std::string aplOn(kAplLogStart), aplOff(kAplLogOff);
    struct Case {
        int level;
        bool developer;
        LogStates current;
        LogStates wanted;
        std::vector<std::string> lines;
        LogStates states;
        std::string panel;
    };
    const Case cases[] = {
        // Level 0 without the developer switch: the COM log cannot go on.
        {0, false, {false, false}, {true, false}, {}, {false, false}, ""},
        {-1, false, {false, false}, {true, false}, {}, {false, false}, ""},
        {0, false, {true, false}, {true, false}, {comOff, kEmpty}, {false, false}, ""},
        {0, false, {false, false}, {false, true}, {kEmpty, aplOn}, {false, true}, "Apl"},
        // With the developer switch, or above level 0, it can.
        {0, true, {false, false}, {true, false}, {kEmpty, comOn}, {true, false}, "Log"},
        {0, true, {true, false}, {false, false}, {comOff, kEmpty}, {false, false}, ""},
        {1, false, {false, false}, {true, false}, {kEmpty, comOn}, {true, false}, "Log"},
        // APL on, COM switched on in this call: "Log".
        {1, false, {false, true}, {true, true}, {kEmpty, comOn}, {true, true}, "Log"},
        // COM stays on, APL switched off and on again.
        {2, false, {true, true}, {true, false}, {aplOff, kEmpty}, {true, false}, "Log"},
        {2, false, {true, false}, {true, true}, {kEmpty, aplOn}, {true, true}, "Apl"},
        // Both at once: COM markers first.
        {3,
         false,
         {false, false},
         {true, true},
         {kEmpty, comOn, kEmpty, aplOn},
         {true, true},
         "Log"},
        {3,
         false,
         {true, true},
         {false, false},
         {comOff, kEmpty, aplOff, kEmpty},
         {false, false},
         ""},
        // Nothing changes: no markers, the panel still follows the states.
        {5, false, {true, true}, {true, true}, {}, {true, true}, "Apl"},
        {5, false, {false, false}, {false, false}, {}, {false, false}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "level " << c.level << " dev " << c.developer << " from " << c.current.com
                     << c.current.apl << " to " << c.wanted.com << c.wanted.apl);
        LogSwitchResult r = LogSwitch(c.level, c.developer, c.current, c.wanted);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.states, c.states);
        EXPECT_EQ(r.panel1, c.panel);
    }
}

// Each toggle flips one state and passes it through the switch rules. The sound is SND_DOI when a
// log goes on, and SND_KEY when it goes off or nothing changes.
TEST(ShellLogSwitch, TogglesAndTheirSounds) {
    // F9 at level 0 without the developer switch: nothing, SND_KEY.
    LogToggleResult t = LogToggleCom(0, false, {false, false});
    EXPECT_TRUE(t.result.lines.empty());
    EXPECT_EQ(t.result.states, (LogStates{false, false}));
    EXPECT_EQ(t.sound, SND_KEY);

    // F9 twice with the developer switch: start marker, then off marker.
    LogStates s{false, false};
    std::vector<std::string> written;
    std::vector<int> sounds;
    for (int i = 0; i < 2; ++i) {
        LogToggleResult r = LogToggleCom(0, true, s);
        written.insert(written.end(), r.result.lines.begin(), r.result.lines.end());
        sounds.push_back(r.sound);
        s = r.result.states;
    }
    EXPECT_EQ(written, (std::vector<std::string>{"", std::string(kComLogStart),
                                                 std::string(kComLogOff), ""}));
    EXPECT_EQ(sounds, (std::vector<int>{SND_DOI, SND_KEY}));

    // F10 leaves the COM log as it is.
    LogToggleResult apl = LogToggleApl(0, false, {false, false});
    EXPECT_EQ(apl.result.states, (LogStates{false, true}));
    EXPECT_EQ(apl.sound, SND_DOI);
    EXPECT_EQ(apl.result.panel1, "Apl");
    apl = LogToggleApl(1, false, {true, true});
    EXPECT_EQ(apl.result.states, (LogStates{true, false}));
    EXPECT_EQ(apl.sound, SND_KEY);
    EXPECT_EQ(apl.result.panel1, "Log");
}

// Only a final extension of .log, .txt or .pdf in any case is openable; a trailing space, a later
// extension, an extension on a folder name or an empty path all fail. OpenLastFile also needs a
// level above 0 or the developer switch, and an existing file. The fourth argument tells whether
// the file exists; without it, the file is checked on disk. Opening gives SND_DOI and a refusal
// gives SND_GLUCK.
TEST_F(ShellLogFiles, OpenLastFileNeedsRightsAnExistingFileAndAKnownExtension) {
    struct Case {
        const char* path;
        bool openable;
    };
    const Case kinds[] = {
        {"/x/Protocol.log", true}, {"/x/a.TXT", true},   {"/x/b.Pdf", true},
        {"/x/c.csv", false},       {"/x/noext", false},  {"/x/dir.log/file", false},
        {"/x/d.log.bak", false},   {"/x/e.txt ", false}, {"", false},
    };
    for (const Case& c : kinds) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LastFileKindOpenable(c.path), c.openable);
    }

    EXPECT_TRUE(OpenLastFile(1, false, "/x/a.txt", true).open);
    EXPECT_TRUE(OpenLastFile(0, true, "/x/a.txt", true).open);
    EXPECT_FALSE(OpenLastFile(0, false, "/x/a.txt", true).open);
    EXPECT_FALSE(OpenLastFile(1, false, "/x/a.txt", false).open);
    EXPECT_EQ(OpenLastFile(1, false, "/x/a.txt", true).sound, SND_DOI);
    EXPECT_EQ(OpenLastFile(1, false, "/x/a.csv", true).sound, SND_GLUCK);

    // On disk: the file must exist.
    std::string txt = (dir_ / "Read.TXT").string();
    EXPECT_FALSE(OpenLastFile(2, false, txt).open);
    std::ofstream(txt) << "x";
    EXPECT_TRUE(OpenLastFile(2, false, txt).open);
    // A path ending in '/' names the folder, not a file, so it is refused.
    EXPECT_FALSE(OpenLastFile(2, false, dir_.string() + "/").open);

    // Open entries need a level above 0.
    EXPECT_FALSE(OpenEntriesAllowed(0));
    EXPECT_TRUE(OpenEntriesAllowed(1));
}

// Only plain decimal digits giving 1..65535 count, and only on a confirmed entry; leading zeros
// are fine, as "00012" gives 12. Signs, blanks, hex, fractions, zero and values too large, however
// long, give nullopt.
TEST(ShellFindObject, OnlyNumbersFrom1To65535AreSearched) {
    struct Case {
        bool confirmed;
        const char* text;
        int expected;  // -1: refused
    };
    const Case cases[] = {
        {true, "1", 1},         {true, "3815", 3815},
        {true, "65535", 65535}, {true, "00012", 12},
        {true, "65536", -1},    {true, "0", -1},
        {true, "000", -1},      {true, "", -1},
        {true, "-1", -1},       {true, "+5", -1},
        {true, " 5", -1},       {true, "5 ", -1},
        {true, "12a", -1},      {true, "0x10", -1},
        {true, "1.5", -1},      {true, "99999999999999999999999", -1},
        {false, "5", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto n = FindObjectNumber(c.confirmed, c.text);
        if (c.expected < 0) {
            EXPECT_FALSE(n.has_value());
        } else {
            ASSERT_TRUE(n.has_value());
            EXPECT_EQ(*n, c.expected);
        }
    }
}

// The parameter, characteristic line and error lookups are asked in that order, stopping at the
// first position found. The key shown is the kind times 0x10000 plus the position: parameter 7
// gives 0x10007, and error position 0 gives 0x30000. SND_DIDA means the object was shown.
// SND_GLUCK means the number was refused, nothing was found, or show returned false.
TEST(ShellFindObject, AsksParameterThenCharLineThenErrorAndShowsTheFirstFound) {
    std::vector<std::string> asked;
    std::vector<uint32_t> shown;
    std::optional<uint32_t> parm, chr, err;
    bool showResult = true;
    FindObjectLookups lookups{
        [&](uint16_t n) {
            asked.push_back("parm " + std::to_string(n));
            return parm;
        },
        [&](uint16_t n) {
            asked.push_back("char " + std::to_string(n));
            return chr;
        },
        [&](uint16_t n) {
            asked.push_back("erro " + std::to_string(n));
            return err;
        },
        [&](uint32_t key) {
            shown.push_back(key);
            return showResult;
        },
    };

    // An invalid answer asks the device nothing.
    EXPECT_EQ(FindObject(true, "abc", lookups), SND_GLUCK);
    EXPECT_EQ(FindObject(false, "12", lookups), SND_GLUCK);
    EXPECT_TRUE(asked.empty());

    parm = 7;
    EXPECT_EQ(FindObject(true, "3815", lookups), SND_DIDA);
    EXPECT_EQ(asked, (std::vector<std::string>{"parm 3815"}));
    EXPECT_EQ(shown, (std::vector<uint32_t>{0x10007}));

    asked.clear();
    shown.clear();
    parm.reset();
    chr = 2;
    EXPECT_EQ(FindObject(true, "4808", lookups), SND_DIDA);
    EXPECT_EQ(asked, (std::vector<std::string>{"parm 4808", "char 4808"}));
    EXPECT_EQ(shown, (std::vector<uint32_t>{0x20002}));

    asked.clear();
    shown.clear();
    chr.reset();
    err = 0;
    EXPECT_EQ(FindObject(true, "9", lookups), SND_DIDA);
    EXPECT_EQ(shown, (std::vector<uint32_t>{0x30000}));

    // Nothing found, or the page could not show it.
    shown.clear();
    err.reset();
    EXPECT_EQ(FindObject(true, "9", lookups), SND_GLUCK);
    EXPECT_TRUE(shown.empty());
    parm = 1;
    showResult = false;
    EXPECT_EQ(FindObject(true, "9", lookups), SND_GLUCK);
}

TEST_F(ShellLogFiles, HiddenMenuLogEntriesWithTheDeviceLink) {
    mzt::link::Odi odi;
    LogWriter log(path_);
    odi.SetLogSink([&log](const std::string& line) { log.LogLine(line); });
    std::string last = "/somewhere/Report.txt";
    // Each LogControl gets the writer and a last-file callback, plus the link's COM log getter and
    // setter, the level and the developer switch.
    auto make = [&](int level, bool developer) {
        return LogControl({&log, [&last](const std::string& path) { last = path; },
                           [&odi] { return odi.ComLog(); }, [&odi](bool on) { odi.SetComLog(on); },
                           level, developer});
    };

    // Level 0 without the developer switch: F9 changes nothing.
    LogControl plain = make(0, false);
    LogControl::MenuResult r = plain.ToggleCom();
    EXPECT_EQ(r.sound, SND_KEY);
    EXPECT_EQ(r.panel1, "");
    EXPECT_FALSE(odi.ComLog());
    // The link passes frames to the sink only while its COM log is on, so nothing is written and
    // the file does not exist.
    odi.OdiLog("frame while off");
    EXPECT_FALSE(fs::exists(path_));
    // By this point the last-file callback has been given the log's path.
    EXPECT_EQ(last, path_);

    // With the developer switch: on, a COM line, off.
    LogControl dev = make(0, true);
    r = dev.ToggleCom();
    EXPECT_EQ(r.sound, SND_DOI);
    EXPECT_EQ(r.panel1, "Log");
    EXPECT_TRUE(odi.ComLog());
    odi.OdiLog("1:234 frame");
    r = dev.ToggleApl();
    EXPECT_EQ(r.sound, SND_DOI);
    EXPECT_EQ(r.panel1, "Apl");
    EXPECT_EQ(dev.States(), (LogStates{true, true}));
    // Turning COM off while APL stays on leaves the panel at "Apl" and writes the off marker.
    r = dev.ToggleCom();
    EXPECT_EQ(r.sound, SND_KEY);
    EXPECT_EQ(r.panel1, "Apl");
    odi.OdiLog("frame after off");
    EXPECT_EQ(Read(),
              "\r\n---------- <COM LOG START> ----------\r\n"
              "1:234 frame\r\n"
              "\r\n---------- <APL LOG START> ----------\r\n"
              "---------- <COM LOG OFF> ----------\r\n\r\n");

    // Ctrl+F9, then one line: the file holds that line only.
    EXPECT_EQ(dev.Zap(), SND_KNISTER);
    EXPECT_FALSE(fs::exists(path_));
    ASSERT_TRUE(log.LogLine("FacDef timeout error"));
    EXPECT_EQ(Read(), "FacDef timeout error\r\n");

    // LogSwitch through the control: at level 0 the COM log stays off.
    EXPECT_EQ(plain.Switch({true, false}), "");
    EXPECT_FALSE(odi.ComLog());
}
