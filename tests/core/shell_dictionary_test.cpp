/*
 * Checks the shell's dictionary layer. It covers how a caption is composed from a number, a text
 * and the star, code and text options, and how dictionary text is parsed and stripped of comments.
 * It also checks the two embedded built-in dictionaries and the Dictionary object, which loads a
 * language by index from a working folder, an installed folder or the built-ins. The fixture gives
 * each test a fresh temporary folder and an IniFile, and records every log line and every (number,
 * text) pair handed to the apply callback, so tests can check both order and content. The last
 * test drives the global install, load and lookup functions.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/Dictionary.h"
#include "shell/IniFile.h"

namespace fs = std::filesystem;
using namespace mzt::shell;

namespace {

// Reads in binary so CR and LF bytes survive and can be compared byte for byte with the embedded
// copies.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The repository root, as the build names it (a compiler cache may shorten
// this file's own path).
fs::path RepoRoot() {
    return MZT_SOURCE_DIR;
}

// Gets an embedded dictionary, removes its comments, parses it and maps each number to its text. A
// missing resource fails the expectation and returns an empty map, so later checks fail instead of
// crashing.
std::map<uint32_t, std::string> BuiltinEntries(const char* name) {
    auto raw = DictBuiltinResource(name);
    EXPECT_TRUE(raw.has_value()) << name;
    std::map<uint32_t, std::string> out;
    if (raw) {
        for (const DictLine& line : DictParse(DictStripComments(*raw)).lines) {
            // emplace refuses a number that is already present, so the first text stays and the
            // repeat is reported in hex.
            EXPECT_TRUE(out.emplace(line.number, line.text).second)
                << name << " has " << std::hex << line.number << " twice";
        }
    }
    return out;
}

// Inserts the inclusive range from..to with the group in the upper 16 bits. For example, group
// 0x0010 with 0x00..0x0A gives 0x00100000 to 0x0010000A, eleven numbers.
void AddRange(std::set<uint32_t>& s, uint32_t group, uint32_t from, uint32_t to) {
    for (uint32_t n = from; n <= to; ++n) {
        s.insert(group << 16 | n);
    }
}

// The numbers both built-in dictionaries hold (the German one also 00150009).
std::set<uint32_t> ListedNumbers() {
    std::set<uint32_t> s;
    AddRange(s, 0x0010, 0x00, 0x0A);
    AddRange(s, 0x0010, 0x10, 0x14);
    AddRange(s, 0x0010, 0x20, 0x20);
    AddRange(s, 0x0010, 0x30, 0x35);
    AddRange(s, 0x0011, 0x00, 0x07);
    AddRange(s, 0x0011, 0x10, 0x15);
    AddRange(s, 0x0011, 0x20, 0x25);
    // Each of these three groups gets 0x00..0x0D, fourteen numbers per group.
    for (uint32_t g : {0x0012u, 0x0013u, 0x0014u}) {
        AddRange(s, g, 0x00, 0x0D);
    }
    // The gap at 0x09 in group 0x0015 is 00150009, which only the German dictionary holds.
    AddRange(s, 0x0015, 0x00, 0x08);
    AddRange(s, 0x0015, 0x0A, 0x0E);
    AddRange(s, 0x0016, 0x00, 0x09);
    AddRange(s, 0x0016, 0x10, 0x19);
    AddRange(s, 0x0017, 0x00, 0x03);
    AddRange(s, 0x0017, 0x10, 0x13);
    AddRange(s, 0x0017, 0x20, 0x26);
    AddRange(s, 0x0018, 0x00, 0x05);
    AddRange(s, 0x0018, 0x11, 0x1A);
    AddRange(s, 0x0018, 0x20, 0x21);
    AddRange(s, 0x0018, 0x30, 0x34);
    AddRange(s, 0x0018, 0x40, 0x41);
    AddRange(s, 0x0018, 0x50, 0x51);
    AddRange(s, 0x0020, 0x00, 0x06);
    // The program's own texts.
    AddRange(s, 0x0090, 0x00, 0x07);
    AddRange(s, 0x0090, 0x10, 0x17);
    AddRange(s, 0x0090, 0x20, 0x28);
    AddRange(s, 0x0090, 0x30, 0x33);
    return s;
}

// Each test gets its own temporary working folder. Dictionaries written there and the ini file are
// removed again in TearDown.
class ShellDictionaryFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer is passed. A
        // failure stops the test before any file is written.
        std::string tmpl = (fs::temp_directory_path() / "mzt_dict_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // The base folder carries a trailing slash, like installed_ when a test sets it.
        base_ = dir_.string() + "/";
        // The ini file lives in the temporary folder. One test checks that a failed load never
        // creates it.
        ini_ = std::make_unique<IniFile>(base_ + "MZT.ini");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode keeps CRLF and lone CR line ends exactly as the test text gives them.
    void WriteDict(const char* name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    // Builds a Dictionary reading the fixture's current folders. installed_ must be set before
    // this call. The callbacks capture this, so the fixture records what the Dictionary logs and
    // applies for as long as the test runs.
    Dictionary Make(int edit = 0) {
        Dictionary::Setup s;
        s.baseFolder = base_;
        s.installedFolder = installed_;
        s.ini = ini_.get();
        s.dictionaryEdit = edit;
        s.log = [this](const std::string& line) { log_.push_back(line); };
        s.apply = [this](uint32_t n, const std::string& text) { applied_.emplace_back(n, text); };
        return Dictionary(s);
    }

    // Reloads the ini from disk so it sees what the Dictionary wrote, then returns Config/Language
    // if present.
    std::optional<std::string> StoredLanguage() {
        ini_->Load();
        return ini_->Find("Config", "Language");
    }

    fs::path dir_;
    std::string base_;
    // Empty unless a test sets it before calling Make.
    std::string installed_;  // the dictionaries installed with the program
    std::unique_ptr<IniFile> ini_;
    std::vector<std::string> log_;
    std::vector<std::pair<uint32_t, std::string>> applied_;
};

}  // namespace

TEST(ShellDictCompose, OptionCombinations) {
    struct Case {
        bool star, code, text, found;
        const char* expected;
    };
    // Fields are star, code, text and whether the number was found. The code option shows the
    // number as six hex digits in brackets, and the star appears only for a found text. When
    // nothing else would show, "?" and all eight hex digits appear. For example, star with text
    // but not found gives just "Device time".
    const Case cases[] = {
        {false, true, true, true, "[100001] Device time"},
        {false, false, true, true, "Device time"},
        {true, false, true, true, "*Device time"},
        {true, false, true, false, "Device time"},
        {true, true, true, true, "*[100001] Device time"},
        {false, true, false, true, "[100001]"},
        {true, true, false, false, "[100001]"},
        {true, false, false, true, "*"},
        {true, false, false, false, "?00100001"},
        {false, false, false, true, "?00100001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The braced list is {star, code, text}. With all three on and found: "*" + "[100001]" + "
        // " + "Device time".
        EXPECT_EQ(DictCompose(0x00100001, "Device time", c.found, {c.star, c.code, c.text}),
                  c.expected);
    }
    // An empty text with only the text option shows the number.
    EXPECT_EQ(DictCompose(0x0018FFFF, "", false, {}), "?0018FFFF");
    // Numbers beyond six digits keep all their digits.
    EXPECT_EQ(DictCompose(0x12345678, "x", true, {false, true, false}), "[12345678]");
    // "|" is a line break (CR), also more than one.
    EXPECT_EQ(DictCompose(0x00180020, "A|B||C", true, {}), "A\rB\r\rC");
}

TEST(ShellDictParse, AcceptedAndSkippedLines) {
    const std::string text =
        "00100001 Device time\r\n"
        "   00100002 PC time\n"
        "0x00100003 Hex prefix\r"
        "0X00100004 Upper prefix\n"
        "$00100005 Dollar prefix\n"
        "0010000a lower case digits\n"
        "00150009Limit B\n"  // no space after the number
        "00100006\n"         // no space at all
        "0 zero\n"
        "00000000 zero too\n"
        "zz not a number\n"
        "1FFFFFFFF too large\n"
        "// 00100007 a comment line\n"
        "\n"
        "    \n"
        "00100008 text // a comment in a file stays\n"
        "00100009  two spaces\n"
        "00100001 second time\n";
    // Accepted: leading spaces, 0x, 0X and $ prefixes, lower-case hex, and CR, LF or CRLF line
    // ends. Only one separating space is dropped, so "two spaces" keeps one. Rejected: a number
    // with no space after it, a number with no text, zero, non-hex text, a value above 32 bits,
    // lines starting with //, and blank lines. A repeated number stays as a second line, and //
    // inside a text is kept because DictParse removes no comments.
    DictParsed parsed = DictParse(text);
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0x00100001, "Device time"},
        {0x00100002, "PC time"},
        {0x00100003, "Hex prefix"},
        {0x00100004, "Upper prefix"},
        {0x00100005, "Dollar prefix"},
        {0x0010000A, "lower case digits"},
        {0x00100008, "text // a comment in a file stays"},
        {0x00100009, " two spaces"},
        {0x00100001, "second time"},
    };
    std::vector<std::pair<uint32_t, std::string>> got;
    for (const DictLine& l : parsed.lines) {
        got.emplace_back(l.number, l.text);
    }
    EXPECT_EQ(got, expected);
    // linesRead counts every input line, skipped ones included: eighteen here, with the empty and
    // all-space lines counted.
    EXPECT_EQ(parsed.linesRead, 18u);
}

TEST(ShellDictParse, CommentsOfBuiltInDictionariesAreRemoved) {
    const std::string raw =
        "// header\n"
        "00100001 Device time // trailing\n"
        "/* block\n"
        "00100002 inside the block\n"
        "*/00100003 after the block\n"
        "00100004 A /* inline */B\n"
        "\n"
        "00100005 last";
    EXPECT_EQ(DictStripComments(raw),
              "00100001 Device time \n"
              "00100003 after the block\n"
              "00100004 A B\n"
              "00100005 last\n");
}

// The sets must match in both directions, so an extra or a missing number in either built-in
// fails. Only indices 0 and 1 have built-in dictionaries.
TEST(ShellDictBuiltin, NumberSetsAreExactlyTheListedOnes) {
    std::set<uint32_t> english, german;
    for (const auto& [n, t] : BuiltinEntries("DICT_01")) {
        english.insert(n);
    }
    for (const auto& [n, t] : BuiltinEntries("DICT_00")) {
        german.insert(n);
    }
    std::set<uint32_t> listed = ListedNumbers();
    std::set<uint32_t> listedGerman = listed;
    listedGerman.insert(0x00150009);
    EXPECT_EQ(english, listed);
    EXPECT_EQ(german, listedGerman);
    EXPECT_EQ(english.count(0x00150009), 0u);
    EXPECT_FALSE(DictBuiltinResource("DICT_02").has_value());
}

// The embedded bytes must equal the resource files in the repository, so editing a file without
// regenerating the embedded copy fails here.
TEST(ShellDictBuiltin, EmbeddedBytesAreTheResourceFiles) {
    for (const char* name : {"DICT_00", "DICT_01"}) {
        SCOPED_TRACE(name);
        fs::path file = RepoRoot() / "resources" / "dict" / (std::string(name) + ".txt");
        ASSERT_TRUE(fs::exists(file)) << file;
        auto embedded = DictBuiltinResource(name);
        ASSERT_TRUE(embedded.has_value());
        // EXPECT_TRUE with == prints only the regeneration hint, not both whole dictionaries.
        EXPECT_TRUE(*embedded == ReadFile(file)) << "run cmake -P scripts/embed_dictionaries.cmake";
    }
}

TEST(ShellDictBuiltin, EnglishTextsAsTheCaptionsQuoteThem) {
    // Every English text the pages and the shell quote, character for character.
    const std::map<uint32_t, std::string> quoted = {
        // system page
        {0x00100000, "Time and date"},
        {0x00100001, "Device time"},
        {0x00100002, "PC time"},
        {0x00100003, "Set device time"},
        {0x00100004, "Daylight saving time"},
        {0x00100005, "UTC difference [minutes]"},
        {0x00100006, "Automatic"},
        {0x00100007, "Off (fixed)"},
        {0x00100008, "On (fixed)"},
        {0x00100009, "Off (auto)"},
        {0x0010000A, "On (auto)"},
        {0x00100010, "Operating mode"},
        {0x00100011, "Single channel"},
        {0x00100012, "Dual channel"},
        {0x00100013, "4-quadrant inputs"},
        {0x00100014, "4-quadrant inputs, ext."},
        {0x00100020, "RDV Device must be restarted!"},
        {0x00100030, "System settings"},
        {0x00100031, "Device information"},
        {0x00100032, "Nickname"},
        {0x00100033, "Operating hours"},
        {0x00100034, "Temperature"},
        {0x00100035, "PIN Codes"},
        // frequency inputs page
        {0x00110000, "Port 1+2 (four quadrants inputs)"},
        {0x00110001, "Frequency right (Hz)"},
        {0x00110002, "Frequency left (Hz)"},
        {0x00110003, "Min. frequency 0-5000 [Hz]"},
        {0x00110004, "Number of poles 0-20000"},
        {0x00110005, "Gate time 1.0-10.0 [s]"},
        {0x00110006, "Both tracks OK"},
        {0x00110007, "Direction known"},
        {0x00110010, "Port 1 (freq. input A)"},
        {0x00110011, "Frequency A (Hz)"},
        {0x00110012, "Revolutions A (rpm)"},
        {0x00110013, "Number of poles A 0-1000"},
        {0x00110014, "Source A"},
        {0x00110015, "Fixed falue A [Hz]"},
        {0x00110020, "Port 2 (frequency input B)"},
        {0x00110021, "Frequency B (Hz)"},
        {0x00110022, "Revolutions B (rpm)"},
        {0x00110023, "Number of poles B 0-1000"},
        {0x00110024, "Source B"},
        {0x00110025, "Fixed value B [Hz]"},
        // limit value page GW1
        {0x00120000, "Limit 1 - Port 11 + 12 (Relay changeover contact)"},
        {0x00120001, "Source"},
        {0x00120002, "Filter"},
        {0x00120003, "Type"},
        {0x00120004, "Relay"},
        {0x00120005, "Value"},
        {0x00120006, "Unit"},
        {0x00120007, "Limit A"},
        {0x00120008, "Hyst. hA"},
        {0x00120009, "Limit B"},
        {0x0012000A, "Hyst. hB"},
        {0x0012000B, "Hard"},
        {0x0012000C, "Medium"},
        {0x0012000D, "Soft"},
        // group captions of GW2 to GW4 and the GW4 hint
        {0x00130000, "Limit 2 - Port 13 + 14 (Relay changeover contact)"},
        {0x00140000, "Limit 3 - Port 15 (Normally open relay)"},
        {0x00150000, "Limit 4 - Port 16 (Normally open relay)"},
        {0x0015000E,
         "Hint: With source de-activated, this relay will output device status information!"},
        // current outputs page
        {0x00160000, "Port 9 (Current output 1)"},
        {0x00160001, "Range"},
        {0x00160002, "Source"},
        {0x00160003, "Fixed value [mA]"},
        {0x00160004, "From"},
        {0x00160005, "To"},
        {0x00160006, "Filter [s]"},
        {0x00160007, "Output [mA]"},
        {0x00160008, "Actual Value"},
        {0x00160009, "Load too high!"},
        {0x00160010, "Port 10 (Current Output 2)"},
        {0x00160011, "Range"},
        {0x00160012, "Source"},
        {0x00160013, "Ficed value [mA]"},
        {0x00160014, "From"},
        {0x00160015, "To"},
        {0x00160016, "Filter [s]"},
        {0x00160017, "Output [mA]"},
        {0x00160018, "Actual Value"},
        {0x00160019, "Load too high!"},
        // display page
        {0x00170000, "Display (Line 1)"},
        {0x00170001, "Source"},
        {0x00170002, "Value"},
        {0x00170003, "Unit"},
        {0x00170010, "Display (Line 2)"},
        {0x00170020, "Display (general)"},
        {0x00170021, "Label"},
        {0x00170022, "Alias anti-clockwise rotation"},
        {0x00170023, "Alias stop"},
        {0x00170024, "Alias clockwise rotation"},
        {0x00170025, "Contrast"},
        {0x00170026, "Brightness"},
        // shell
        {0x00180000, "Identify device"},
        {0x00180001, "Factory settings"},
        {0x00180002, "Expert mode"},
        {0x00180003, "Show \"star\""},
        {0x00180004, "Show \"code\""},
        {0x00180005, "Show \"text\""},
        {0x00180011, "Basic settings"},
        {0x00180012, "Frequency inputs"},
        {0x00180013, "Changeover contact 1"},
        {0x00180014, "Changeover contact 2"},
        {0x00180015, "N-O-C 1"},
        {0x00180016, "N-O-C 2"},
        {0x00180017, "Current outputs"},
        {0x00180018, "Display"},
        {0x00180019, "Welcome"},
        {0x0018001A, "Fieldbus"},
        {0x00180020, "Reset to factory settings?|All settings will be lost!"},
        {0x00180021, "- not found -"},
        // menus, "&" before the Alt key's letter
        {0x00180030, "&File"},
        {0x00180031, "E&xit"},
        {0x00180032, "&Save snapshot\x85"},
        {0x00180033, "&Compare with snapshot\x85"},
        {0x00180034, "&Load snapshot\x85"},
        {0x00180040, "&Tools"},
        {0x00180041, "&Refresh"},
        {0x00180050, "&About"},
        {0x00180051, "&Info"},
        // shared words
        {0x00200000, "unknown"},
        {0x00200001, "Fixed falue"},
        {0x00200002, "Default"},
        {0x00200003, "Fixed value"},
        {0x00200004, "Measuring input"},
        {0x00200005, "Yes"},
        {0x00200006, "No"},
    };
    std::map<uint32_t, std::string> english = BuiltinEntries("DICT_01");
    for (const auto& [number, text] : quoted) {
        SCOPED_TRACE(::testing::Message() << std::hex << number);
        // ASSERT stops at the first missing number, so the operator[] below never inserts an empty
        // entry for it.
        ASSERT_EQ(english.count(number), 1u);
        EXPECT_EQ(english[number], text);
    }
    // The limit value pages GW2 to GW4 use GW1's texts below the group caption,
    // line 2 of the display page those of line 1.
    for (uint32_t n = 1; n <= 0x0D; ++n) {
        SCOPED_TRACE(::testing::Message() << std::hex << n);
        for (uint32_t g : {0x00130000u, 0x00140000u, 0x00150000u}) {
            if ((g | n) != 0x00150009) {
                EXPECT_EQ(english[g | n], english[0x00120000 | n]);
            }
        }
    }
    for (uint32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(english[0x00170010 | n], english[0x00170000 | n]);
    }
}

TEST(ShellDictBuiltin, GermanTextsTheCaptionsQuote) {
    std::map<uint32_t, std::string> german = BuiltinEntries("DICT_00");
    const std::map<uint32_t, std::string> quoted = {
        {0x00100020, "RDV Ger\xE4t muss neu gestartet werden!"},
        {0x00180020,
         "Auf Werkseinstellung zur\xFC"
         "cksetzen?|Alle Einstellungen gehen dabei verloren!"},
        {0x00180021, "- Nicht gefunden -"},
        {0x00200000, "Unbekannt"},
        {0x00200001, "Festwert"},
        {0x00200002, "Default"},
        {0x00200003, "Festwert"},
        {0x00200004, "Messeingang"},
        {0x00200005, "Ja"},
        {0x00200006, "Nein"},
    };
    for (const auto& [number, text] : quoted) {
        SCOPED_TRACE(::testing::Message() << std::hex << number);
        // operator[] yields an empty text for a missing number, so an absent entry fails the
        // comparison instead of being skipped.
        EXPECT_EQ(german[number], text);
    }
}

TEST_F(ShellDictionaryFiles, BuiltInLoadAppliesLogsAndStoresTheLanguage) {
    Dictionary dict = Make();
    ASSERT_TRUE(dict.DictLoad(1));
    EXPECT_EQ(dict.CurrentLanguage(), 1);
    EXPECT_EQ(StoredLanguage(), "1");
    // Exactly two log lines: the index, then the entry count. Only the prefix of the count line is
    // checked here.
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0], "langIndex=1");
    EXPECT_EQ(log_[1].rfind("langEntries=", 0), 0u);
    // One apply per entry of the built-in English dictionary.
    EXPECT_EQ(applied_.size(), ListedNumbers().size());
    // The stored "|" comes back as CR through DictText.
    EXPECT_EQ(dict.DictText(0x00180020, "x"),
              "Reset to factory settings?\rAll settings will be lost!");
    // The English dictionary lacks 00150009: the page's own caption shows.
    EXPECT_EQ(dict.DictText(0x00150009, "Limit B"), "Limit B");

    applied_.clear();
    // Switching to German replaces the texts and overwrites the stored language.
    ASSERT_TRUE(dict.DictLoad(0));
    EXPECT_EQ(dict.DictText(0x00200005, "Yes"), "Ja");
    EXPECT_EQ(dict.DictText(0x00150009, "Limit B"), "Grenzwert B");
    EXPECT_EQ(StoredLanguage(), "0");
}

TEST_F(ShellDictionaryFiles, AFileReplacesTheBuiltInDictionaryAndEnglishFillsItsGaps) {
    // Four lines. "00150009Limit B" has no space after its number and is rejected, so three lines
    // load and 00180030 appears twice.
    WriteDict("DICT_01.txt",
              "00180021 Nothing here // stays\r\n"
              "00180030 File\r\n"
              "00150009Limit B\r\n"
              "00180030 Second\r\n");
    Dictionary dict = Make();
    ASSERT_TRUE(dict.DictLoad(1));
    // Numbers the file lacks show the built-in English text, never an
    // internal name; numbers no built-in English text has, their defaults.
    EXPECT_EQ(dict.DictText(0x00180000, "BTN_SystemIdentify"), "Identify device");
    // The file's 00150009 line was rejected and English has no such number, so the page's own text
    // stays.
    EXPECT_EQ(dict.DictText(0x00150009, "Limit B"), "Limit B");
    EXPECT_EQ(dict.DictText(0x00180021, "-"), "Nothing here // stays");
    // The first occurrence wins for lookups; the window gets both in order,
    // then the built-in English texts of the numbers the file lacks.
    EXPECT_EQ(dict.DictText(0x00180030, "-"), "File");
    const std::vector<std::pair<uint32_t, std::string>> fromFile = {
        {0x00180021, "Nothing here // stays"},
        {0x00180030, "File"},
        {0x00180030, "Second"},
    };
    ASSERT_GE(applied_.size(), fromFile.size());
    // The file's accepted lines come first, in file order, repeats included.
    EXPECT_EQ(std::vector(applied_.begin(), applied_.begin() + 3), fromFile);
    // The remaining applies go into a map. An equal size proves no filled number was applied
    // twice.
    std::map<uint32_t, std::string> filled(applied_.begin() + 3, applied_.end());
    EXPECT_EQ(filled.size(), applied_.size() - 3) << "each number filled once";
    // Only the two numbers the file holds, 00180021 and 00180030, are left out of the fill.
    EXPECT_EQ(filled.size(), ListedNumbers().size() - 2);
    EXPECT_EQ(filled.count(0x00180021) + filled.count(0x00180030), 0u);
    EXPECT_EQ(filled[0x00180011], "Basic settings");  // tab 0, not "RDV0"
    EXPECT_EQ(filled[0x00180020], "Reset to factory settings?\rAll settings will be lost!");
    // langEntries reports lines read (four), not lines accepted (three).
    EXPECT_EQ(log_, (std::vector<std::string>{"langIndex=1", "langEntries=4"}));

    // Filled texts did not come from the dictionary: no star for them.
    Dictionary starred = Make(1);
    ASSERT_TRUE(starred.DictLoad(1));
    EXPECT_EQ(starred.DictText(0x00180030, "-"), "*File");
    EXPECT_EQ(starred.DictText(0x00180000, "-"), "Identify device");

    // The German dictionary still comes from the built-in one.
    ASSERT_TRUE(dict.DictLoad(0));
    EXPECT_EQ(dict.DictText(0x00180021, "-"), "- Nicht gefunden -");
}

TEST_F(ShellDictionaryFiles, ANumberTheNewDictionaryLacksGoesBackToItsOwnCaption) {
    // German has 00150009, English leaves it out; a file may lack any number.
    WriteDict("DICT_02.txt", "00180030 Datei\n00900040 Nur hier\n");
    // An apply with an empty text hands a number back to its own caption. This collects those
    // numbers in order.
    const auto released = [this] {
        std::vector<uint32_t> numbers;
        for (const auto& [n, text] : applied_) {
            if (text.empty()) {
                numbers.push_back(n);
            }
        }
        return numbers;
    };
    struct Step {
        int index;
        std::vector<uint32_t> released;  // numbers handed back, in order
    };
    // 00150009 is released when it leaves German for English, and again when file 2, which English
    // fills, takes over from German. 00900040 exists only in file 2, so it goes back on the return
    // to English. Index 7 fails and shows English again, which releases nothing after English.
    const Step steps[] = {
        {0, {}},            // the first load has nothing to hand back
        {1, {0x00150009}},  // German -> English
        {1, {}},            // nothing new
        {0, {}},            // English -> German gives the text again
        {2, {0x00150009}},  // a file with English filling its gaps
        {1, {0x00900040}},  // its own number goes back as well
        {7, {}},            // no such dictionary: the English texts
    };
    Dictionary dict = Make();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.index);
        applied_.clear();
        // The result is not checked because index 7 fails by design.
        dict.DictLoad(step.index);
        EXPECT_EQ(released(), step.released);
    }
    // What the German dictionary gave is not shown after English: the
    // number comes once, empty.
    ASSERT_TRUE(dict.DictLoad(0));
    applied_.clear();
    ASSERT_TRUE(dict.DictLoad(1));
    std::vector<std::string> texts;
    for (const auto& [n, text] : applied_) {
        if (n == 0x00150009) {
            texts.push_back(text);
        }
    }
    EXPECT_EQ(texts, std::vector<std::string>{""});
}

TEST_F(ShellDictionaryFiles, InstalledDictionariesStandBetweenTheWorkingFolderAndTheBuiltIns) {
    fs::create_directories(dir_ / "share");
    // Set before Make so the Setup sees the installed folder.
    installed_ = (dir_ / "share").string() + "/";
    // Installed dictionaries are the resource files, comments and all.
    std::ofstream(dir_ / "share" / "DICT_01.txt", std::ios::binary)
        << "// Installed dictionary 1\r\n"
           "/* two\r\n   lines */\r\n"
           "00180030 Installed // note\r\n"
           "00180021 Shared\r\n";
    Dictionary dict = Make();
    ASSERT_TRUE(dict.DictLoad(1));
    // Installed files are stripped of comments like the built-ins, so the space before "// note"
    // remains.
    EXPECT_EQ(dict.DictText(0x00180030, "-"), "Installed ");  // the comment removed
    EXPECT_EQ(dict.DictText(0x00180021, "-"), "Shared");
    EXPECT_EQ(dict.DictText(0x00180000, "-"), "Identify device");  // built-in English fills
    // Five raw lines become two after stripping, and the count is the stripped one.
    EXPECT_EQ(log_, (std::vector<std::string>{"langIndex=1", "langEntries=2"}));
    EXPECT_EQ(DictReadSource(base_, 1, installed_).source, DictSource::kInstalled);

    // Without an installed one, index 0 is the built-in German dictionary.
    EXPECT_EQ(DictReadSource(base_, 0, installed_).source, DictSource::kBuiltin);
    ASSERT_TRUE(dict.DictLoad(0));
    EXPECT_EQ(dict.DictText(0x00200005, "Yes"), "Ja");

    // A file in the working folder wins, read as it is.
    WriteDict("DICT_01.txt", "00180030 Working // kept\n");
    ASSERT_TRUE(dict.DictLoad(1));
    EXPECT_EQ(dict.DictText(0x00180030, "-"), "Working // kept");
    EXPECT_EQ(dict.DictText(0x00180021, "-"), "- not found -");  // built-in again
    EXPECT_EQ(DictReadSource(base_, 1, installed_).source, DictSource::kFile);
}

TEST_F(ShellDictionaryFiles, AMissingDictionaryShowsTheBuiltInEnglishTextsAndIsNotStored) {
    // Returns the last text applied for a number, because a number may be applied more than once.
    const auto appliedText = [this](uint32_t number) {
        std::optional<std::string> last;
        for (const auto& [n, text] : applied_) {
            if (n == number) {
                last = text;
            }
        }
        return last;
    };
    // Indices with no file and no built-in, including a negative one and one beyond a byte, all
    // fail the same way.
    for (const int index : {7, 256, -1, 5}) {
        SCOPED_TRACE(index);
        applied_.clear();
        Dictionary dict = Make();
        EXPECT_FALSE(dict.DictLoad(index));
        // Every caption gets its English text, never an internal name.
        EXPECT_EQ(appliedText(0x00180011), "Basic settings");
        EXPECT_EQ(appliedText(0x00180018), "Display");
        // The built-in English text wins over the caller's default.
        EXPECT_EQ(dict.DictText(0x00180021, "- Nicht gefunden -"), "- not found -");
        EXPECT_TRUE(dict.Lines().empty());
        EXPECT_FALSE(fs::exists(base_ + "MZT.ini"));
    }

    // After a loaded dictionary, a missing one neither stores its index nor
    // keeps the other language's texts.
    Dictionary dict = Make();
    ASSERT_TRUE(dict.DictLoad(0));
    EXPECT_EQ(dict.DictText(0x00180011, "default"), "Grundeinstellungen");
    EXPECT_FALSE(dict.DictLoad(2));
    EXPECT_EQ(dict.DictText(0x00180011, "default"), "Basic settings");
    EXPECT_EQ(StoredLanguage(), "0");

    // A file with an index above 1 is found like any other.
    WriteDict("DICT_0A.txt", "00180000 Zehn\n");
    ASSERT_TRUE(dict.DictLoad(10));
    EXPECT_EQ(dict.DictText(0x00180000, "default"), "Zehn");
}

TEST_F(ShellDictionaryFiles, OptionsAndTheDictionaryEditSwitch) {
    // Edit mode starts with star and text on and code off.
    Dictionary dict = Make(1);
    EXPECT_TRUE(dict.DictionaryEdit());
    EXPECT_TRUE(dict.Options().star);
    EXPECT_FALSE(dict.Options().code);
    EXPECT_TRUE(dict.Options().text);
    ASSERT_TRUE(dict.DictLoad(1));
    EXPECT_EQ(dict.DictText(0x00100001, "x"), "*Device time");
    // A missing number shows its default with no star, because the star needs a found text.
    EXPECT_EQ(dict.DictText(0x0010FFFF, "default"), "default");

    // Star only: every caption shows "*" alone, a missing text its number.
    applied_.clear();
    // Changing an option re-applies every caption. With text off and star on, each becomes "*"
    // alone.
    dict.SetOption(Dictionary::Option::kText, false);
    EXPECT_TRUE(dict.DictionaryEdit());
    ASSERT_FALSE(applied_.empty());
    for (const auto& [n, text] : applied_) {
        EXPECT_EQ(text, "*");
    }
    // Neither star nor text can show for a missing number, so "?" and its number appear.
    EXPECT_EQ(dict.DictText(0x0010FFFF, "default"), "?0010FFFF");

    dict.SetOption(Dictionary::Option::kCode, true);
    EXPECT_EQ(dict.DictText(0x00100001, "x"), "*[100001]");
    dict.SetOption(Dictionary::Option::kCode, false);

    // Unticking the last option: text on again, edit off for good.
    applied_.clear();
    // In edit mode, clearing the last option turns text back on and ends edit mode, hiding the
    // option boxes. Captions are then re-applied with plain texts, starting with 00100000.
    dict.SetOption(Dictionary::Option::kStar, false);
    EXPECT_FALSE(dict.DictionaryEdit());
    EXPECT_FALSE(dict.OptionBoxesVisible());
    EXPECT_TRUE(dict.Options().text);
    EXPECT_EQ(dict.DictText(0x00100001, "x"), "Device time");
    ASSERT_FALSE(applied_.empty());
    EXPECT_EQ(applied_.front().second, "Time and date");

    // Without dictionary edit, all options off stay off.
    dict.SetOption(Dictionary::Option::kText, false);
    EXPECT_FALSE(dict.Options().text);
    EXPECT_EQ(dict.DictText(0x00100001, "x"), "?00100001");
}

TEST(ShellDictGlobal, LookupsBeforeAndAfterInstalling) {
    // With an empty Dictionary installed, lookups return the caller's default.
    DictInstall(Dictionary());
    EXPECT_EQ(DictText(0x00180021, "- not found -"), "- not found -");
    Dictionary::Setup s;
    // A folder that does not exist leaves only the built-ins to load, so index 1 succeeds from the
    // built-in English dictionary.
    s.baseFolder = "/nonexistent-mzt-folder/";
    DictInstall(Dictionary(s));
    ASSERT_TRUE(DictLoad(1));
    EXPECT_EQ(DictText(0x00180031, "Quit"), "E&xit");
    // Installs an empty Dictionary again so later tests start without a loaded global one.
    DictInstall(Dictionary());
}
