// The snapshot's own file kinds: what the writers write reads back the same,
// and a damaged file is refused whole with the line, the key and the reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TaggedFile.h"
#include "snapshot/SnapshotFiles.h"

namespace mzt::snapshot {
namespace {

using ::testing::HasSubstr;

// Parses damaged texts into lines for the readers, using the same splitting as common::SplitLines.
std::vector<std::string> Lines(const std::string& text) {
    return common::SplitLines(text);
}

// Replaces the first `from` in `text` by `to`.
std::string With(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // A `from` missing from the text fails the case here, so a stale case cannot pass by testing
    // the undamaged file.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Ends every line with CRLF, the last one included; the damaged cases search and cut this joined
// text.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) {
        text += l + "\r\n";
    }
    return text;
}

const std::vector<ParameterSetting> kParameters = {
    {3815, -720, "Clock.UtcDifference", "min", -720, 840},
    {6070, 3, "OpMode", "", 0, 3},
    {3950, 0x401A0030, "Outputs.SourceA", "", 0, 0x7FFFFFFF},
};

// The first line covers both ends of the coordinate range; kLowestCoordinate is written as
// -2147483647, and -2147483648 is refused. The second line has no points and must round-trip as an
// empty list.
const std::vector<CharLineSetting> kLines = {
    {4800, {{0, 0}, {50000, -10000}, {INT32_MAX, kLowestCoordinate}}, "Lines.Line0", "Hz", 16},
    {4801, {}, "Lines.Line1", "", 16},
};

DisplaySettings Display() {
    DisplaySettings d;
    // The literal is split so that the hex escape takes only E9; written as one literal, the
    // following "c" would be read as a hex digit too.
    d.labels = {"Speed", "Left", "",
                "R\xE9"
                "chts"};
    d.parameters = {0x401A0030, 0x100, 0x487AA6, 0x401A0060, 0, 0xFEFEFE, 32, -100};
    return d;
}

TEST(SnapshotFiles, WhatIsWrittenReadsBackTheSame) {
    const ParametersFile p = ReadParametersFile(ParametersFileLines(kParameters));
    ASSERT_TRUE(p.Ok()) << common::InputErrorText(p.errors[0]);
    ASSERT_EQ(p.parameters.size(), kParameters.size());
    for (size_t i = 0; i < kParameters.size(); ++i) {
        EXPECT_EQ(p.parameters[i].number, kParameters[i].number);
        EXPECT_EQ(p.parameters[i].value, kParameters[i].value);
        EXPECT_EQ(p.parameters[i].name, kParameters[i].name);
    }

    const CharLinesFile l = ReadCharLinesFile(CharLinesFileLines(kLines));
    ASSERT_TRUE(l.Ok()) << common::InputErrorText(l.errors[0]);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[0].points, kLines[0].points);
    EXPECT_EQ(l.lines[1].points, kLines[1].points);

    const DisplayFile d = ReadDisplayFile(DisplayFileLines(Display()));
    ASSERT_TRUE(d.Ok()) << common::InputErrorText(d.errors[0]);
    // Compares the whole settings, labels and all eight parameters, through DisplaySettings'
    // operator==.
    EXPECT_EQ(d.display, Display());

    Manifest m;
    m.deviceType = "KMC7710";
    m.serialNumber = "0004711";
    m.nickname = "Pump 3";
    m.firmware = "V2.41.07";
    m.userLevel = 3;
    // Every field is set, so equality after the read covers the optional ones as well; each digest
    // has the 64 characters the reader requires.
    m.time = "2026-03-18 12:00:00";
    m.tool = "mzt-cli 0.1.0 (commit 0123456789ab)";
    m.files = {{"PARAMS_SNAPSHOT.txt", std::string(64, 'a')}, {"X.txt", std::string(64, '0')}};
    const ManifestRead r = ReadManifest(ManifestLines(m));
    ASSERT_TRUE(r.Ok()) << common::InputErrorText(r.errors[0]);
    EXPECT_EQ(r.manifest, m);
}

TEST(SnapshotFiles, TheDisplayFileWritesCodesInHexadecimal) {
    const std::vector<std::string> lines = DisplayFileLines(Display());
    EXPECT_EQ(lines[0], "FileType=<QMT_Display>");
    EXPECT_EQ(lines[1], "Line1Source=<401A0030>");
    EXPECT_EQ(lines[7], "Contrast=<32>");
    EXPECT_EQ(lines[8], "Brightness=<-100>");
    EXPECT_EQ(lines[9], "Label=<Speed>");
    EXPECT_TRUE(IsDisplayParameter(6092));
    EXPECT_TRUE(IsDisplayParameter(3021));
    EXPECT_FALSE(IsDisplayParameter(3815));
}

// `line` is 0 where a key is missing from the whole file, not from any one line.
struct Damaged {
    const char* name;
    std::string text;
    size_t line;
    const char* key;
    const char* reason;  // part of it
};

// A case passes when any one of the errors matches line, key and reason together; the reason only
// needs to contain the given text.
template <class Read>
void ExpectRefused(const std::vector<Damaged>& cases, Read read) {
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = read(Lines(c.text));
        ASSERT_FALSE(file.Ok());
        bool found = false;
        for (const InputError& e : file.errors) {
            found = found || (e.line == c.line && e.key == c.key &&
                              e.reason.find(c.reason) != std::string::npos);
        }
        EXPECT_TRUE(found) << "first error: " << common::InputErrorText(file.errors[0]);
    }
}

TEST(SnapshotFiles, DamagedParameterFilesAreRefused) {
    const std::string good = Joined(ParametersFileLines(kParameters));
    std::vector<std::string> junk = ParametersFileLines(kParameters);
    junk[2] = "hello";
    ExpectRefused<>(
        {
            {"other type", With(good, "QMT_Parameters", "QMT_Display"), 1, "FileType", "not a"},
            {"junk value", With(good, "Value=<-720>", "Value=<7x>"), 3, "Value", "not a decimal"},
            {"beyond 32 bits", With(good, "Value=<-720>", "Value=<4294967297>"), 3, "Value",
             "outside"},
            {"number beyond 16 bits", With(good, "Number=<3815>", "Number=<65536>"), 3, "Number",
             "outside"},
            {"value missing", With(good, " Value=<-720>", ""), 3, "Value", "missing"},
            {"twice", With(good, "Number=<6070>", "Number=<3815>"), 4, "Number", "given twice"},
            {"unknown key", With(good, "Value=<-720>", "Value=<-720> Valeu=<1>"), 3, "Valeu",
             "unknown key"},
            {"a second count", With(good, "Number=<3950>", "count=<9> Number=<3950>"), 5, "count",
             "given twice"},
            {"cut short", good.substr(0, good.find("Number=<3950>")), 2, "count",
             "the file holds 2"},
            {"count disagrees", With(good, "count=<3>", "count=<4>"), 2, "count",
             "the file holds 3"},
            {"count missing", With(good, "count=<3>\r\n", ""), 0, "count", "missing"},
            {"no pairs", Joined(junk), 3, "", "not a line"},
        },
        ReadParametersFile);
}

TEST(SnapshotFiles, DamagedCharLineFilesAreRefused) {
    const std::string good = Joined(CharLinesFileLines(kLines));
    ExpectRefused<>(
        {
            {"count disagrees with points", With(good, "PointCount=<3>", "PointCount=<2>"), 3,
             "Points", "holds 3 points"},
            {"the keep-coordinate value", With(good, "-2147483647", "-2147483648"), 3, "Points",
             "not a list"},
            {"beyond 32 bits", With(good, "2147483647,", "2147483648,"), 3, "Points", "not a list"},
            {"a point without y", With(good, "0,0;", "0;"), 3, "Points", "not a list"},
            {"line twice", With(good, "Number=<4801>", "Number=<4800>"), 4, "Number",
             "given twice"},
            {"count missing", With(good, " PointCount=<3>", ""), 3, "PointCount", "missing"},
        },
        ReadCharLinesFile);
}

TEST(SnapshotFiles, DamagedDisplayFilesAreRefused) {
    const std::string good = Joined(DisplayFileLines(Display()));
    ExpectRefused<>(
        {
            {"label of 11", With(good, "Label=<Speed>", "Label=<Speed 12345>"), 10, "Label",
             "11 bytes"},
            {"control byte in a label",
             With(good, "Label=<Speed>",
                  "Label=<Sp\x01"
                  "eed>"),
             10, "Label", "control bytes"},
            {"source not hexadecimal", With(good, "Line1Source=<401A0030>", "Line1Source=<x1>"), 2,
             "Line1Source", "not a hexadecimal"},
            {"source of nine digits",
             With(good, "Line1Source=<401A0030>", "Line1Source=<1401A0030>"), 2, "Line1Source",
             "not a hexadecimal"},
            {"contrast missing", With(good, "Contrast=<32>\r\n", ""), 0, "Contrast", "missing"},
            {"brightness twice", With(good, "Contrast=<32>", "Brightness=<1>"), 9, "Brightness",
             "given twice"},
            {"unknown key", With(good, "Contrast=<32>", "Contrast=<32> Colour=<2>"), 8, "Colour",
             "unknown key"},
        },
        ReadDisplayFile);
}

TEST(SnapshotFiles, DamagedManifestsAreRefused) {
    Manifest m;
    m.deviceType = "KMC7710";
    m.serialNumber = "0004711";
    m.files = {{"A.txt", std::string(64, 'a')}, {"B.txt", std::string(64, 'b')}};
    const std::string good = Joined(ManifestLines(m));
    ExpectRefused<>(
        {
            {"a path", With(good, "File=<A.txt>", "File=<../A.txt>"), 9, "File",
             "no plain file name"},
            {"a folder", With(good, "File=<A.txt>", "File=<x/A.txt>"), 9, "File",
             "no plain file name"},
            {"short digest", With(good, std::string(64, 'a'), std::string(63, 'a')), 9, "SHA256",
             "64 lower-case"},
            {"digest missing", With(good, " SHA256=<" + std::string(64, 'b') + ">", ""), 10,
             "SHA256", "missing"},
            {"listed twice", With(good, "File=<B.txt>", "File=<A.txt>"), 10, "File",
             "listed twice"},
            {"type missing", With(good, "DeviceType=<KMC7710>\r\n", ""), 0, "DeviceType",
             "missing"},
            {"level no number", With(good, "UserLevel=<0>", "UserLevel=<x>"), 6, "UserLevel",
             "not a decimal"},
        },
        ReadManifest);
}

TEST(SnapshotFiles, PointTexts) {
    EXPECT_EQ(PointsText({{1, -2}, {3, 4}}), "1,-2;3,4");
    EXPECT_EQ(ParsePoints("1,-2;3,4"), (std::vector<link::CharPoint>{{1, -2}, {3, 4}}));
    EXPECT_EQ(ParsePoints(""), std::vector<link::CharPoint>{});
    // Only the empty text gives an empty list; a trailing or doubled separator, a lone number, a
    // leading space, three numbers or letters all give nullopt.
    for (const char* bad : {";", "1,2;", "1,2;;3,4", "1", " 1,2", "1,2,3", "a,b"}) {
        EXPECT_EQ(ParsePoints(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace mzt::snapshot
