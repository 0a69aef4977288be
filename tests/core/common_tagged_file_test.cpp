/*
 * Tests the tagged-line text format and its file helpers. Lines hold Key=<value> pairs. NextPair
 * consumes one pair from the front of a string and upper-cases the key, FindValue looks up one key
 * in a line, and PairText and LineBuilder write pairs, quoting and escaping a value only when it
 * would not otherwise read back. Further tests cover comment stripping, splitting, byte-separated
 * field lists, number and flag parsing, CRLF line files written whole or line by line, and output
 * file names. Those names have their device texts cleaned, get their folders created, and take the
 * first unused letter suffix.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/TaggedFile.h"
#include "tests/support/TempDir.h"

namespace mzt::common {
namespace {

namespace fs = std::filesystem;

// --- NextPair / FindValue -----------------------------------------------------

struct PairCase {
    std::string line;
    std::vector<std::pair<std::string, std::string>> pairs;  // key, value in order
};

TEST(CommonTaggedPairs, NextPairWalksTheLine) {
    // Keys come back upper-cased with surrounding spaces dropped. A value that opens with a quote
    // ends only at a quote directly followed by '>', so a '>' inside the quotes is data. When the
    // closing quote is not followed by '>', only the leading quote is dropped.
    const std::vector<PairCase> cases = {
        {"Code=<40040000> Label=<DISP_StatusAmpel>   Unit=<> Type=<S16>",
         {{"CODE", "40040000"}, {"LABEL", "DISP_StatusAmpel"}, {"UNIT", ""}, {"TYPE", "S16"}}},
        {"code = <7>", {{"CODE", "7"}}},
        {"Label=<a=b> Unit=<x>", {{"LABEL", "a=b"}, {"UNIT", "x"}}},
        {"Description=<\"a>b\"> Unit=<x>", {{"DESCRIPTION", "a>b"}, {"UNIT", "x"}}},
        {"Description=<\"BHKW\" power>", {{"DESCRIPTION", "BHKW\" power"}}},
        // A value without brackets takes the next bracketed value.
        {"A=1 B=<2>", {{"A", "2"}}},
        {"A=<1", {{"A", "1"}}},
        // Quoted and unterminated: the trailing quote stays.
        {"A=<\"xy\"", {{"A", "xy\""}}},
        {"A=<\"\"> B=<c>", {{"A", ""}, {"B", "c"}}},
        // No "=": the whole rest is the key, spaces kept.
        {"just text", {{"JUST TEXT", ""}}},
        {std::string(140, '-'), {{std::string(140, '-'), ""}}},
        // Text between pairs becomes part of the next key.
        {"A=<1>junk B=<2>", {{"A", "1"}, {"JUNKB", "2"}}},
        // Spaces inside the brackets belong to the value.
        {"K=< padded  >", {{"K", " padded  "}}},
        // No "<" after "=": no value, the rest stays for the next call.
        {"A=", {{"A", ""}}},
        {"\xC4rger=<\xFC\xA6x>", {{"\xC4RGER", "\xFC\xA6x"}}},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.line);
        // NextPair consumes from the front of rest and overwrites key and value; the loop runs
        // until rest is empty.
        std::string rest = c.line;
        std::vector<std::pair<std::string, std::string>> got;
        std::string key;
        std::string value;
        while (!rest.empty()) {
            size_t before = rest.size();
            NextPair(rest, key, value);
            // Each call must shorten rest, or this loop would never end on that line.
            ASSERT_LT(rest.size(), before);
            got.emplace_back(key, value);
        }
        EXPECT_EQ(got, c.pairs);
    }
}

TEST(CommonTaggedPairs, NextPairOnEmptyRestClearsKeyAndValue) {
    std::string rest;
    std::string key = "old";
    std::string value = "old";
    NextPair(rest, key, value);
    // Empty input resets both outputs instead of leaving the caller's old values.
    EXPECT_EQ(key, "");
    EXPECT_EQ(value, "");
}

TEST(CommonTaggedPairs, FindValueByKey) {
    const std::string line = "Code=<40040000> Label=<DISP_StatusAmpel>   Unit=<> Type=<S16>";
    // Key lookup ignores case; an absent key and an empty value both give "".
    EXPECT_EQ(FindValue("CODE", line), "40040000");
    EXPECT_EQ(FindValue("label", line), "DISP_StatusAmpel");
    EXPECT_EQ(FindValue("Type", line), "S16");
    EXPECT_EQ(FindValue("UNIT", line), "");
    EXPECT_EQ(FindValue("DESCRIPTION", line), "");
    // The first pair of a key counts.
    EXPECT_EQ(FindValue("A", "A=<1> A=<2>"), "1");
    // A's unbracketed value takes <2> as its own, so pair B is never seen.
    EXPECT_EQ(FindValue("B", "A=1 B=<2>"), "");
}

TEST(CommonTaggedPairs, WrittenValuesReadBack) {
    const std::vector<std::string> values = {
        "",    "plain",    "a>b", ">",      "\"quoted\"", "\"",  "x>y\"",   "\"lead",   "trail\"",
        "a=b", " spaced ", "<>",  "a\"b>c", "\xA6\xFC>",  ">\"", "\"a>b\"", "a < b > c"};
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        // Another pair follows each value, so an escape that leaks past the closing '>' would also
        // spoil the read of NEXT.
        std::string line = LineBuilder().Add("First", v).Add("Next", "after").Text();
        EXPECT_EQ(FindValue("FIRST", line), v) << line;
        EXPECT_EQ(FindValue("NEXT", line), "after") << line;
    }
}

TEST(CommonTaggedPairs, GeneratedValuesReadBackUnchanged) {
    // Every value over an alphabet of the characters that matter to the
    // line grammar, up to four characters long, then longer random ones:
    // written as a pair between two others, each reads back as it was.
    const std::string alphabet = std::string("\"><=\\ rn\r\n") + '\xA6';
    std::vector<std::string> values = {""};
    // Breadth-first: each round appends every alphabet character to each value of the previous
    // length, values[from, to). That gives 11 + 121 + 1331 + 14641 values after the empty one.
    for (size_t from = 0, length = 1; length <= 4; ++length) {
        const size_t to = values.size();
        for (size_t i = from; i < to; ++i) {
            for (char c : alphabet) {
                values.push_back(values[i] + c);
            }
        }
        from = to;
    }
    // A fixed seed makes any failure reproducible; the random values are 0 to 39 characters long.
    std::mt19937 random(12);
    for (int i = 0; i < 2000; ++i) {
        std::string v(random() % 40, ' ');
        for (char& c : v) {
            c = alphabet[random() % alphabet.size()];
        }
        values.push_back(v);
    }
    for (const std::string& v : values) {
        const std::string line =
            LineBuilder().Add("Before", "x").Add("First", v).Add("Next", "after").Text();
        // CR and LF must be escaped so the pair stays on one line.
        ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        ASSERT_EQ(FindValue("FIRST", line), v) << line;
        ASSERT_EQ(FindValue("BEFORE", line), "x") << line;
        ASSERT_EQ(FindValue("NEXT", line), "after") << line;
    }
}

TEST(CommonTaggedPairs, PairTextQuotesOnlyWhereNeeded) {
    EXPECT_EQ(PairText("Code", "40040000"), "Code=<40040000>");
    // A '>' or a leading quote forces quoting; an inner quote that is not before '>' does not.
    EXPECT_EQ(PairText("D", "a>b"), "D=<\"a>b\">");
    EXPECT_EQ(PairText("D", "\"x"), "D=<\"\"x\">");
    EXPECT_EQ(PairText("D", "a\"b"), "D=<a\"b>");
    // A line break in a value must not split the record: quoted, with a
    // backslash escape, as is a quote directly before ">".
    EXPECT_EQ(PairText("D", "a\r\nb"), "D=<\"a\\r\\nb\">");
    // The quote before '>' is broken up by a backslash put before the '>', and the trailing
    // backslash is doubled.
    EXPECT_EQ(PairText("D", "a\">b\\"), "D=<\"a\"\\>b\\\\\">");
    // Unquoted values keep their backslashes as they are.
    EXPECT_EQ(PairText("P", "C:\\new\\x"), "P=<C:\\new\\x>");
    EXPECT_EQ(FindValue("P", "P=<C:\\new\\x>"), "C:\\new\\x");
    // HeaderLine is a single FileType pair; RuleLine is 140 dashes, with a leading ';' when asked
    // for.
    EXPECT_EQ(HeaderLine("QMT_EthernetConfig"), "FileType=<QMT_EthernetConfig>");
    EXPECT_EQ(RuleLine(), std::string(140, '-'));
    EXPECT_EQ(RuleLine(true), ";" + std::string(140, '-'));
    // AddCode writes eight upper-case hex digits with no prefix, AddDec signed decimal, and
    // AddFlag 1 or 0, with single spaces between pairs.
    EXPECT_EQ(LineBuilder()
                  .AddCode("Code", 0x4004000A)
                  .AddDec("N", -12)
                  .AddFlag("On", true)
                  .AddFlag("Off", false)
                  .Text(),
              "Code=<4004000A> N=<-12> On=<1> Off=<0>");
}

TEST(CommonTaggedPairs, HasFileType) {
    EXPECT_TRUE(HasFileType("FileType=<QMT_EthernetConfig>", "QMT_EthernetConfig"));
    // Matching ignores case, and a value that begins with the type also matches; an empty value
    // never matches, even an empty type.
    EXPECT_TRUE(HasFileType("FileType=<qmt_ethernetconfig_old>", "QMT_EthernetConfig"));
    EXPECT_TRUE(HasFileType("filetype = <QMT_LoggerConfiguration>", "QMT_LoggerConfiguration"));
    EXPECT_FALSE(HasFileType("FileType=<>", "QMT_EthernetConfig"));
    EXPECT_FALSE(HasFileType("FileType=<>", ""));
    EXPECT_FALSE(HasFileType("", "QMT_EthernetConfig"));
    EXPECT_FALSE(HasFileType("FileType=<QMT_LoggerData>", "QMT_LoggerConfiguration"));
}

// --- Comments, splitting, field lists, numbers ----------------------------------

TEST(CommonTaggedText, StripCommentsFixture) {
    std::vector<std::string> lines = {
        "// Applikation",
        "Code=<1> // note",
        "",
        "Code=<2> /* inline */ Label=<x>",
        "/* whole line */",
        "Code=<3> /* opens",
        "inside the block // not a line comment here",
        "   */   Code=<4> /* kept as is */",
        "/* a */ /* b */",
        "Code=<5>/**/",
        "a */ b /* c",
        "still comment",
        "*/",
        "   ",
        "tail",
    };
    StripComments(lines);
    const std::vector<std::string> expected = {
        "Code=<1>",
        "",
        "Code=<2>  Label=<x>",
        "Code=<3>",
        "Code=<4> /* kept as is */",
        "Code=<5>",
        "a */ b",
        "   ",
        "tail",
    };
    EXPECT_EQ(lines, expected);
}

TEST(CommonTaggedText, StripCommentsUnclosedBlockRunsToTheEnd) {
    std::vector<std::string> lines = {"A=<1>", "/* never closed", "B=<2>", "C=<3>"};
    StripComments(lines);
    // The unclosed block swallows every later line.
    EXPECT_EQ(lines, std::vector<std::string>{"A=<1>"});
}

TEST(CommonTaggedText, SplitAtAndWord) {
    struct Case {
        std::string text;
        char sep;
        std::string head;
        std::string rest;
    };
    // Leading spaces are skipped, and the rest starts after the first separator; ",b" shows an
    // empty head. NUL and CR work as separators too.
    const std::vector<Case> cases = {
        {"  one two three", ' ', "one", "two three"},
        {"single", ' ', "single", ""},
        {"   ", ' ', "", ""},
        {"", ',', "", ""},
        {"a,b,c", ',', "a", "b,c"},
        {",b", ',', "", "b"},
        {std::string("ab\0cd", 5), '\0', "ab", "cd"},
        {"line\rnext", '\r', "line", "next"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(SplitAt(text, c.sep), c.head);
        EXPECT_EQ(text, c.rest);
    }
    std::string words = "Discover  me";
    // Runs of spaces between words are skipped, so the second call gets "me" and the text ends
    // empty.
    EXPECT_EQ(SplitWord(words), "Discover");
    EXPECT_EQ(SplitWord(words), "me");
    EXPECT_EQ(words, "");
}

TEST(CommonTaggedText, TextBetween) {
    // TextBetween runs from the first opening character to the last closing one. A close before
    // the open, a single shared quote, or an empty or missing pair gives "".
    EXPECT_EQ(TextBetween("x [a] [b] y", '[', ']'), "a] [b");
    EXPECT_EQ(TextBetween("name \"quoted\" rest", '"', '"'), "quoted");
    EXPECT_EQ(TextBetween("only \" one", '"', '"'), "");
    EXPECT_EQ(TextBetween(")(", '(', ')'), "");
    EXPECT_EQ(TextBetween("()", '(', ')'), "");
    EXPECT_EQ(TextBetween("no brackets", '(', ')'), "");
}

TEST(CommonTaggedText, FieldGetAndSet) {
    // Fields are split at one byte and counted from 0; an index that is out of range or negative
    // gives "".
    const std::string sep = "\xA6";
    EXPECT_EQ(FieldGet("00000000" + sep + "Off", 1), "Off");
    EXPECT_EQ(FieldGet("00000000" + sep + "Off", 0), "00000000");
    EXPECT_EQ(FieldGet("a" + sep + "b", 5), "");
    EXPECT_EQ(FieldGet("a" + sep + sep + "c", 1), "");
    EXPECT_EQ(FieldGet("a" + sep + sep + "c", 2), "c");
    EXPECT_EQ(FieldGet("", 0), "");
    EXPECT_EQ(FieldGet("a", -1), "");

    // Setting past the end pads with empty fields. Setting the last field to "" keeps its
    // separator, and index 1 on an empty list adds a single leading separator.
    EXPECT_EQ(FieldSet("a", 3, "x"), "a" + sep + sep + sep + "x");
    EXPECT_EQ(FieldSet("a" + sep + "b" + sep + "c", 1, "x"), "a" + sep + "x" + sep + "c");
    EXPECT_EQ(FieldSet("a" + sep + "b" + sep + "c", 2, ""), "a" + sep + "b" + sep);
    EXPECT_EQ(FieldSet("old", 0, "new"), "new");
    EXPECT_EQ(FieldSet("", 1, "x"), sep + "x");
    EXPECT_EQ(FieldSet("a" + sep + "b", 0, "z"), "z" + sep + "b");
    // Set then get gives the text back, whatever the list was.
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(FieldGet(FieldSet("p" + sep + "q", n, "v"), n), "v");
    }
}

TEST(CommonTaggedText, ParseNumbers) {
    struct HexCase {
        const char* text;
        uint32_t value;
    };
    // An optional 0x, 0X or $ prefix is accepted. Any invalid character, a leading space included,
    // gives 0. More than eight digits keep the low 32 bits, so "123456789" gives 0x23456789.
    for (const HexCase& c : std::vector<HexCase>{{"0x1f", 31},
                                                 {"$FF", 255},
                                                 {"12G", 0},
                                                 {"40040000", 0x40040000},
                                                 {"0XaBc", 0xABC},
                                                 {"", 0},
                                                 {"0", 0},
                                                 {"0x", 0},
                                                 {" 1", 0},
                                                 {"123456789", 0x23456789},
                                                 {"FFFFFFFF", 0xFFFFFFFF}}) {
        EXPECT_EQ(ParseHex(c.text), c.value) << c.text;
    }
    struct DecCase {
        const char* text;
        int32_t value;
    };
    // A '-' anywhere negates, so "1-2" gives -12, while a single '+' is accepted only before the
    // digits. Spaces, dots or a lone sign give 0. Values wrap modulo 2^32: 4294967295 gives -1 and
    // 4294967296 gives 0.
    for (const DecCase& c : std::vector<DecCase>{{"-12", -12},
                                                 {"1-2", -12},
                                                 {" 12", 0},
                                                 {"12 ", 0},
                                                 {"+7", 7},
                                                 {"-+7", -7},
                                                 {"++7", 0},
                                                 {"7+", 0},
                                                 {"", 0},
                                                 {"-", 0},
                                                 {"2147483647", 2147483647},
                                                 {"-2147483648", INT32_MIN},
                                                 {"4294967295", -1},
                                                 {"4294967296", 0},
                                                 {"1.5", 0}}) {
        EXPECT_EQ(ParseDec(c.text), c.value) << c.text;
    }
    // Spaces and case are ignored; only "1" and "true" are true, and "11" and "yes" are false.
    EXPECT_TRUE(ParseFlag("1"));
    EXPECT_TRUE(ParseFlag(" t r u e "));
    EXPECT_TRUE(ParseFlag("True"));
    EXPECT_FALSE(ParseFlag("0"));
    EXPECT_FALSE(ParseFlag("yes"));
    EXPECT_FALSE(ParseFlag(""));
    EXPECT_FALSE(ParseFlag("11"));
}

// --- Files -------------------------------------------------------------------------

class CommonTaggedFiles : public ::testing::Test {
  protected:
    // The directory is removed and recreated so that each test starts empty.
    void SetUp() override {
        dir_ = mzt::test::MakeTempDir("mzt_tagged_");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        // Reads the raw bytes with no line-end translation.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Touch(const std::string& p) { std::ofstream(p, std::ios::binary) << "x"; }

    fs::path dir_;
};

TEST_F(CommonTaggedFiles, SplitLinesAcceptsEveryLineEnd) {
    // CRLF, LF and a lone CR each end a line, and a final terminator adds no empty line. "a\r\r\n"
    // is a CR line end followed by a CRLF, giving "a" and "".
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(SplitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitLines("a\r\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(SplitLines("\n"), (std::vector<std::string>{""}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST_F(CommonTaggedFiles, WholeFileWriteReplacesAndReportsThePath) {
    const std::string path = (dir_ / "NETCFG_x.txt").string();
    std::string reported;
    const std::vector<std::string> lines = {HeaderLine("QMT_EthernetConfig"),
                                            PairText("IP", "192.168.0.5"), "\xA6\xE4"};
    // The longer first content shows that the second write replaces the file rather than writing
    // over its start.
    ASSERT_TRUE(WriteLines(path, {"old content that is longer"}));
    ASSERT_TRUE(WriteLines(path, lines, [&](const std::string& p) { reported = p; }));
    EXPECT_EQ(reported, path);
    // Each line ends with CRLF, and bytes above 127 pass through unchanged.
    EXPECT_EQ(Slurp(path), "FileType=<QMT_EthernetConfig>\r\nIP=<192.168.0.5>\r\n\xA6\xE4\r\n");
    std::vector<std::string> back;
    ASSERT_TRUE(ReadLines(path, back));
    EXPECT_EQ(back, lines);
    EXPECT_TRUE(HasFileType(back.front(), "QMT_EthernetConfig"));
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(CommonTaggedFiles, FailedWritesAreReportedNotRecorded) {
    bool called = false;
    const std::string missing = (dir_ / "no" / "such" / "f.txt").string();
    // Writing into a directory that does not exist fails, and no callback runs after a failed
    // create, write or close.
    EXPECT_FALSE(WriteLines(missing, {"a"}, [&](const std::string&) { called = true; }));
    LineFileWriter writer([&](const std::string&) { called = true; });
    EXPECT_FALSE(writer.Create(missing));
    EXPECT_FALSE(writer.WriteLine("a"));
    EXPECT_FALSE(writer.Close());
    EXPECT_FALSE(called);
    std::vector<std::string> lines = {"stale"};
    // A failed read clears the output, so "stale" does not survive.
    EXPECT_FALSE(ReadLines(missing, lines));
    EXPECT_TRUE(lines.empty());
}

TEST_F(CommonTaggedFiles, LineWriterWritesCrLf) {
    const std::string path = (dir_ / "EVENTDATA.txt").string();
    std::string reported;
    {
        // The path is reported only at Close, not after Create or after each line.
        LineFileWriter writer([&](const std::string& p) { reported = p; });
        ASSERT_TRUE(writer.Create(path));
        EXPECT_TRUE(writer.WriteLine(HeaderLine("QMT_EventData")));
        EXPECT_TRUE(writer.WriteLine(RuleLine()));
        EXPECT_TRUE(writer.WriteLine(""));
        EXPECT_TRUE(reported.empty());
        EXPECT_TRUE(writer.Close());
    }
    EXPECT_EQ(reported, path);
    EXPECT_EQ(Slurp(path), "FileType=<QMT_EventData>\r\n" + std::string(140, '-') + "\r\n\r\n");
}

TEST_F(CommonTaggedFiles, OutputFileNameExampleAndLetters) {
    const DateTime t{2024, 1, 2, 3, 4, 5};
    const DeviceNameParts dev{"RDV7710", "123456", "Pump3"};
    const std::string folder = (dir_ / "Logger").string();
    // The name is the prefix, the non-empty device parts and the timestamp joined by '_', then the
    // first letter from A that gives an unused name, then the extension. The folder is created if
    // it is missing, and a trailing slash on it is not doubled.
    const std::string a = OutputFileName("LOGCFG", folder, ".txt", dev, t);
    EXPECT_EQ(a, folder + "/LOGCFG_RDV7710_123456_Pump3_20240102030405A.txt");
    EXPECT_TRUE(fs::is_directory(folder));
    Touch(a);
    const std::string b = OutputFileName("LOGCFG", folder + "/", ".txt", dev, t);
    EXPECT_EQ(b, folder + "/LOGCFG_RDV7710_123456_Pump3_20240102030405B.txt");
    Touch(b);
    EXPECT_EQ(OutputFileName("LOGCFG", folder, ".txt", dev, t),
              folder + "/LOGCFG_RDV7710_123456_Pump3_20240102030405C.txt");
    // Empty device texts are left out.
    EXPECT_EQ(OutputFileName("NETCFG", folder, ".txt", {}, t),
              folder + "/NETCFG_20240102030405A.txt");
    // Only the file name is cleaned, never the folder part.
    const std::string odd = (dir_ / "odd*dir?<x>").string();
    // The '*' is removed from the device part, but the odd folder name is used unchanged.
    EXPECT_EQ(OutputFileName("X", odd, ".txt", {"a*b", "", ""}, t),
              odd + "/X_ab_20240102030405A.txt");
    EXPECT_TRUE(fs::is_directory(odd));
    // Nested folders are created.
    const std::string deep = (dir_ / "a" / "b" / "c").string();
    EXPECT_EQ(OutputFileName("X", deep, ".txt", {}, t), deep + "/X_20240102030405A.txt");
    EXPECT_TRUE(fs::is_directory(deep));
}

TEST_F(CommonTaggedFiles, OutputFileNameNeverEscapesOrOverwrites) {
    const DateTime t{2024, 1, 2, 3, 4, 5};
    const std::string folder = (dir_ / "Config").string();
    struct Case {
        DeviceNameParts dev;
        std::string file;
    };
    // Path separators, NUL, characters such as * ? < > | : and quotes, spaces, leading dots and
    // bytes above 127 are removed. A part that is left empty is dropped, and each part is cut to
    // 32 characters.
    const std::vector<Case> cases = {
        {{"RDV7710", "1", "../../x"}, "P_RDV7710_1_x_20240102030405A.txt"},
        {{"a/b", std::string("1\0002", 3), "c:\\d*?<>|\""}, "P_ab_12_cd_20240102030405A.txt"},
        {{"..", ".hidden", "  "}, "P_hidden_20240102030405A.txt"},
        {{"T\xE4st", "", "Pump 3"}, "P_Tst_Pump3_20240102030405A.txt"},
        {{std::string(100, 'n'), "", ""}, "P_" + std::string(32, 'n') + "_20240102030405A.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = OutputFileName("P", folder, ".txt", c.dev, t);
        EXPECT_EQ(path, folder + "/" + c.file);
        // The result always lies directly in the folder, never above or below it.
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder));
    }
    // A long prefix still gives a name within 255 bytes in the folder.
    const std::string long_name = OutputFileName(std::string(300, 'L'), folder, ".txt", {}, t);
    EXPECT_EQ(fs::path(long_name).parent_path(), fs::path(folder));
    EXPECT_LE(fs::path(long_name).filename().string().size(), 255u);
    EXPECT_TRUE(fs::path(long_name).filename().string().ends_with("LLL_20240102030405A.txt"));
    Touch(long_name);  // the system accepts it

    // All 26 letters taken: a further name, never an existing file.
    std::vector<std::string> taken;
    // Taking all of A to Z forces a name beyond the single letters.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        taken.push_back(folder + "/Q_20240102030405" + letter + ".txt");
        Touch(taken.back());
    }
    const std::string next = OutputFileName("Q", folder, ".txt", {}, t);
    EXPECT_FALSE(fs::exists(next));
    EXPECT_EQ(fs::path(next).parent_path(), fs::path(folder));
    Touch(next);
    // Once the fallback name exists, the next call must pick another one.
    const std::string after = OutputFileName("Q", folder, ".txt", {}, t);
    EXPECT_FALSE(fs::exists(after));
    EXPECT_NE(after, next);
}

TEST(CommonTaggedChooser, PrefixAndExtensionInAnyCase) {
    // The base name must start with the prefix followed by '_' and end in .txt in any case. The
    // directory part is ignored, so a prefix in a folder name does not count.
    EXPECT_TRUE(ChooserAccepts("NETCFG_RDV_1.txt", "NETCFG"));
    EXPECT_TRUE(ChooserAccepts("/home/u/Config/netcfg_a.TXT", "NETCFG"));
    EXPECT_TRUE(ChooserAccepts("SDC_DUMP_x.Txt", "SDC"));
    EXPECT_FALSE(ChooserAccepts("NETCFGX_a.txt", "NETCFG"));
    EXPECT_FALSE(ChooserAccepts("NETCFG_a.txt.bak", "NETCFG"));
    EXPECT_FALSE(ChooserAccepts("LOGCFG_a.txt", "NETCFG"));
    EXPECT_FALSE(ChooserAccepts("/NETCFG_/x.txt", "NETCFG"));
}

}  // namespace
}  // namespace mzt::common
