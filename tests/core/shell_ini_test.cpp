/*
 * Tests for the INI support. IniDocument parses text into lines, accepting CR LF, LF or CR
 * endings, and writes CR LF after each line. It looks keys up per section ignoring case, and edits
 * a line in place while keeping every other line. IniParseNumber reads whole decimals and
 * saturates at the int64 limits. IniFile wraps a document on disk: Load reads it, and ReadInt and
 * ReadBool apply defaults and clamping. Write, WriteInt and WriteAll re-read the file, apply the
 * change and put a new file in place of the old one, returning false on failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "shell/IniFile.h"
#include "tests/support/TempDir.h"

namespace mzt::shell {
namespace {

namespace fs = std::filesystem;

// A final line end adds no empty line, and empty text gives no lines at all, while "\n\r" counts
// as two ends with an empty line between them.
TEST(ShellIniParse, AcceptsEveryLineEnd) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
        {"", {}},
        {"\xE4\xF6\xFC=\xB0", {"\xE4\xF6\xFC=\xB0"}},  // 8-bit bytes kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IniDocument::Parse(c.text).Lines(), c.lines) << c.text;
    }
}

// The last line also gets CR LF, so "y=2" ends with one even though the input had none.
TEST(ShellIniParse, WritesCrLfAfterEveryLine) {
    EXPECT_EQ(IniDocument::Parse("[A]\nx=1\ry=2").Text(), "[A]\r\nx=1\r\ny=2\r\n");
}

// The byte order mark stays in front of the first line but is not taken as part of the section
// name, so [Config] is found; Text() writes the mark back in front of that line.
TEST(ShellIniParse, ByteOrderMarkDoesNotHideTheFirstSection) {
    IniDocument doc = IniDocument::Parse("\xEF\xBB\xBF[Config]\nTimeOut=700\n");
    EXPECT_EQ(doc.Find("Config", "TimeOut"), "700");
    doc.Set("Config", "TimeOut", "800");
    EXPECT_EQ(doc.Text(), "\xEF\xBB\xBF[Config]\r\nTimeOut=800\r\n");
}

class ShellIniDocument : public ::testing::Test {
  protected:
    // The fixture packs in the lookup edge cases: a key before any section, comment lines, a
    // padded key and value, an empty value, a duplicate key, a line without '=', blanks inside the
    // brackets, and a second [Config] block.
    IniDocument doc = IniDocument::Parse(
        "TimeOut=1\r\n"  // before any section: belongs to none
        "; comment\r\n"
        "[Config]\r\n"
        "  timeout = 700  \r\n"
        ";Tolerance=9\r\n"
        "Empty=\r\n"
        "Dup=first\r\n"
        "Dup=second\r\n"
        "no equals sign here\r\n"
        "\r\n"
        "[ measure ]\r\n"
        "TimeOut=2000\r\n"
        "[Config]\r\n"
        "Late=1\r\n");
};

// Section and key match ignoring case and surrounding blanks, so "[ measure ]" is found as
// "Measure". The first match in the first block of a section wins. Lines starting with ';' and
// lines without '=' are never keys, and an empty value is found as "" rather than nullopt.
TEST_F(ShellIniDocument, FindsPerSectionIgnoringCase) {
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    const std::vector<Case> cases = {
        {"Config", "TimeOut", "700"},
        {"CONFIG", "TIMEOUT", "700"},
        {"config", "timeout", "700"},
        {"Measure", "TimeOut", "2000"},  // same key, other section
        {"MEASURE", "timeout", "2000"},
        {"Config", "Tolerance", std::nullopt},  // only in a comment
        {"Config", "Empty", ""},
        {"Config", "Dup", "first"},
        {"Config", "Missing", std::nullopt},
        {"Nothing", "TimeOut", std::nullopt},
        {"Config", "no equals sign here", std::nullopt},
        {"Config", "Late", std::nullopt},  // second block of a section is not read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc.Find(c.section, c.key), c.value) << c.section << "/" << c.key;
    }
}

// Set changes only the first matching key of the first block. Everything before the old value
// stays, including the file's key spelling and leading spaces. The new value replaces the old one
// together with its trailing spaces, so "  timeout = 700  " becomes "  timeout = 900".
TEST_F(ShellIniDocument, SetKeepsSpellingPlaceAndEverythingElse) {
    doc.Set("CONFIG", "TimeOut", "900");
    doc.Set("config", "dup", "third");
    const std::vector<std::string> expected = {
        "TimeOut=1",
        "; comment",
        "[Config]",
        "  timeout = 900",
        ";Tolerance=9",
        "Empty=",
        "Dup=third",
        "Dup=second",
        "no equals sign here",
        "",
        "[ measure ]",
        "TimeOut=2000",
        "[Config]",
        "Late=1",
    };
    EXPECT_EQ(doc.Lines(), expected);
}

// A new key in an existing section goes right after that section's last key line. Because of this,
// the blank line and the comment before [B] stay in front of [B].
TEST(ShellIniSet, NewKeyGoesAfterTheSectionsLastKeyBeforeItsTrailingComments) {
    IniDocument doc = IniDocument::Parse("[A]\nx=1\n\n; about B\n[B]\ny=2\n");
    doc.Set("a", "New", "5");
    doc.Set("B", "z", "6");
    const std::vector<std::string> expected = {"[A]",       "x=1", "New=5", "",
                                               "; about B", "[B]", "y=2",   "z=6"};
    EXPECT_EQ(doc.Lines(), expected);
}

// A missing section is appended with a blank line before it only when the document already has
// lines; an empty document gets no leading blank line.
TEST(ShellIniSet, NewSectionGoesToTheEndAfterABlankLine) {
    IniDocument doc = IniDocument::Parse("[A]\nx=1");
    doc.Set("Config", "DeviceId", "AB12");
    EXPECT_EQ(doc.Text(), "[A]\r\nx=1\r\n\r\n[Config]\r\nDeviceId=AB12\r\n");
    IniDocument empty;
    empty.Set("Config", "TimeOut", "500");
    EXPECT_EQ(empty.Text(), "[Config]\r\nTimeOut=500\r\n");
}

// Each CR and each LF in a value becomes a space: "one\r\n[B]\nx=1" is stored as "one  [B] x=1".
// The document therefore holds just the section line and one key line.
TEST(ShellIniSet, LineBreaksInAValueCannotSplitTheEntry) {
    IniDocument doc;
    doc.Set("A", "k", "one\r\n[B]\nx=1");
    EXPECT_EQ(doc.Lines().size(), 2u);
    EXPECT_FALSE(doc.HasSection("B"));
    EXPECT_EQ(doc.Find("A", "k"), "one  [B] x=1");
}

// Blanks around the number and one sign are allowed; anything else gives nullopt. Values beyond
// int64 saturate to INT64_MAX or INT64_MIN instead of failing, and INT64_MIN itself is read
// exactly.
TEST(ShellIniNumber, ParsesWholeDecimalNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"  42\t", 42},
        {"-17", -17},
        {"+8", 8},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
        {"99999999999999999999999", INT64_MAX},
        {"-99999999999999999999999", INT64_MIN},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IniParseNumber(c.text), c.value) << "'" << c.text << "'";
    }
}

class ShellIniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = mzt::test::MakeTempDir("mzt_shell_ini_");
        // The folder is removed and recreated so each test starts with it empty; the INI file
        // itself exists only after Put or a write.
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "MZT.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Binary and truncating, so the line ends reach the disk exactly as given.
    void Put(const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string Get(const std::string& p) const {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }

    fs::path dir;
    std::string path;
};

// ReadInt uses the default for a missing, empty or non-numeric value, then clamps into [min, max].
// For example, A=50 with range 100..2500 gives 100, and a default of 50 for a missing key also
// becomes 100.
TEST_F(ShellIniFileTest, NumbersFallBackToTheDefaultThenClamp) {
    Put("[Config]\nA=50\nB=9000\nC=\nD=fast\nE= 700 \nF=-3\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.Load());
    struct Case {
        const char* key;
        int32_t fallback;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"A", 500, 100},   // below the range
        {"B", 500, 2500},  // above it
        {"C", 500, 500},   // empty
        {"D", 500, 500},   // not a number
        {"E", 500, 700},       {"F", 500, 100},
        {"Missing", 500, 500}, {"Missing", 50, 100},  // the default is clamped too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadInt("config", c.key, c.fallback, 100, 2500), c.expected) << c.key;
    }
    // Without bounds, the stored value comes back as it is: 50, not 100.
    EXPECT_EQ(ini.ReadInt("Config", "A", 0), 50);  // unclamped
}

// Only a value that parses as the number 0 (blanks allowed) is false. Any other text, "yes"
// included, is true, while an empty or missing value yields the given default.
TEST_F(ShellIniFileTest, BooleansAreFalseOnlyForZero) {
    Put("[X]\nzero=0\none=1\nyes=yes\nempty=\nspaced= 0 \n");
    IniFile ini(path);
    ASSERT_TRUE(ini.Load());
    EXPECT_FALSE(ini.ReadBool("X", "zero", true));
    EXPECT_FALSE(ini.ReadBool("X", "spaced", true));
    EXPECT_TRUE(ini.ReadBool("X", "one", false));
    EXPECT_TRUE(ini.ReadBool("X", "yes", false));
    EXPECT_TRUE(ini.ReadBool("X", "empty", true));
    EXPECT_FALSE(ini.ReadBool("X", "empty", false));
    EXPECT_TRUE(ini.ReadBool("X", "missing", true));
}

// A missing file is not an error: Load succeeds with no lines, and Write creates the file and
// updates the loaded view.
TEST_F(ShellIniFileTest, MissingFileLoadsEmptyAndWriteCreatesIt) {
    IniFile ini(path);
    EXPECT_FALSE(ini.Exists());
    EXPECT_TRUE(ini.Load());
    EXPECT_TRUE(ini.Document().Lines().empty());
    ASSERT_TRUE(ini.Write("Config", "TimeOut", "500"));
    EXPECT_EQ(Get(path), "[Config]\r\nTimeOut=500\r\n");
    EXPECT_EQ(ini.Find("Config", "TimeOut"), "500");
}

// The write re-reads the file first, so lines added after Load survive. The key keeps the file's
// spelling "TimeOut", not the "timeout" passed in.
TEST_F(ShellIniFileTest, WriteRereadsTheFileSoOtherChangesSurvive) {
    Put("[Config]\nTimeOut=500\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.Load());
    // Someone else changes the file after our load.
    Put("; by hand\n[Config]\nTimeOut=500\nLanguage=1\n[SubWindows]\nXPos0A=10\n");
    ASSERT_TRUE(ini.WriteInt("config", "timeout", 800));
    EXPECT_EQ(
        Get(path),
        "; by hand\r\n[Config]\r\nTimeOut=800\r\nLanguage=1\r\n[SubWindows]\r\nXPos0A=10\r\n");
    // The loaded view follows the written file.
    EXPECT_EQ(ini.Find("Config", "Language"), "1");
}

// WriteAll needs no Load. It changes TimeOut only in [Config], not the same key in [Measure], and
// appends DeviceId as a new key of [Config].
TEST_F(ShellIniFileTest, WriteAllTouchesOnlyTheNamedSectionsKeys) {
    Put("[Measure]\r\nTimeOut=2000\r\n[Config]\r\nTimeOut=500\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteAll({{"Config", "TimeOut", "600"}, {"Config", "DeviceId", "X1"}}));
    EXPECT_EQ(Get(path), "[Measure]\r\nTimeOut=2000\r\n[Config]\r\nTimeOut=600\r\nDeviceId=X1\r\n");
}

// The new content goes to another file that is renamed onto the path. The hard link therefore
// still holds the old bytes and LF endings, and only the two names remain in the folder
// afterwards.
TEST_F(ShellIniFileTest, ReplacesTheFileInsteadOfWritingIntoIt) {
    Put("[A]\nx=1\n");
    // A second name for the old file: writing into the file in place would
    // change it too; replacing the file leaves it as it was.
    const std::string other = (dir / "old.ini").string();
    fs::create_hard_link(path, other);
    IniFile ini(path);
    ASSERT_TRUE(ini.Write("A", "x", "2"));
    EXPECT_EQ(Get(path), "[A]\r\nx=2\r\n");
    EXPECT_EQ(Get(other), "[A]\nx=1\n");
    // No temporary file is left behind.
    std::vector<std::string> files = Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"MZT.ini", "old.ini"}));
}

// When the rename fails because a folder holds the name, Write returns false, the folder stays and
// no extra file remains. A missing parent folder also fails, and that folder is not created.
TEST_F(ShellIniFileTest, FailedWriteLeavesNoTraceAndReportsIt) {
    // The name is taken by a folder: the new file cannot be renamed onto it.
    fs::create_directories(path);
    IniFile ini(path);
    EXPECT_FALSE(ini.Write("A", "x", "1"));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(Files(), (std::vector<std::string>{"MZT.ini"}));
    // A folder that does not exist.
    IniFile nowhere((dir / "no" / "MZT.ini").string());
    EXPECT_FALSE(nowhere.Write("A", "x", "1"));
    EXPECT_FALSE(fs::exists(dir / "no"));
}

}  // namespace
}  // namespace mzt::shell
