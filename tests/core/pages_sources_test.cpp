// The source list: the built-in rows against a table written out by hand,
// the rows each operating mode offers, exclusions, and the look-ups of
// format, display and position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/Signals.h"

using namespace mzt::pages;

namespace {

// One row as the device documentation lists it; each field is compared with the SourceEntry member
// of like meaning (symbol with unitSymbol, display with displayFormat).
struct Row {
    // Bit n set offers the row in operating mode n: 15 offers it in modes 0 to 3, 3 in modes 0 and
    // 1, 2 in mode 1, 4 in mode 2 and 8 in mode 3.
    uint32_t mask;
    int format;
    const char* unit;
    uint32_t symbol;
    uint32_t display;
    uint32_t code;
    const char* label;
};

// The list as the device documentation gives it, in its order.
const std::vector<Row>& ExpectedRows() {
    // Built once, on the first call. The order matters: the built-in list is compared index by
    // index, and the per-mode label lists keep this order.
    static const std::vector<Row> rows = {
        {15, 9900, "", 0xFEFEFE, 0x00, 0x401A0060, "Inactive"},
        {3, 9900, "Hz", 0x487AA6, 0x00, 0x401A0030, "FreqA"},
        {2, 9900, "Hz", 0x487AA7, 0x00, 0x401A0031, "FreqB"},
        {3, 9900, "rpm", 0x9C9DA6, 0x00, 0x401A0032, "RpmA"},
        {2, 9900, "rpm", 0x9C9DA7, 0x00, 0x401A0033, "RpmB"},
        {8, 9901, "Hz", 0x487A20, 0x21, 0x401A0070, "Frequency"},
        {8, 9901, "Hz", 0x487A20, 0x21, 0x401A0071, "FrequencyAbs"},
        {8, 9901, "rpm", 0x72706D, 0x21, 0x401A0072, "Revo"},
        {8, 9901, "rpm", 0x72706D, 0x21, 0x401A0073, "RevoAbs"},
        {8, 9901, "rpm", 0x72706D, 0x21, 0x401A0074, "RevoSure"},
        {8, 9900, "", 0x202020, 0x20, 0x401A0075, "Dir"},
        {8, 9900, "", 0x202020, 0x20, 0x401A0076, "DirSure"},
        {8, 9900, "", 0x202020, 0xE0, 0x401A0079, "SensorOK"},
        {4, 9901, "rpm", 0x72706D, 0x21, 0x401A0040, "Rotation"},
        {4, 9901, "rpm", 0x72706D, 0x01, 0x401A0041, "Rotation cw"},
        {4, 9901, "rpm", 0x72706D, 0x01, 0x401A0042, "Rotation ccw"},
        {4, 9991, "", 0x202020, 0xE1, 0x401A0047, "Move cw"},
        {4, 9991, "", 0x202020, 0xE1, 0x401A0048, "Move ccw"},
        {2, 9900, "Hz", 0x487A20, 0x20, 0x401A0050, "Freq_(A-B)"},
        {2, 9900, "rpm", 0x72706D, 0x20, 0x401A0051, "Rpm_(A-B)"},
        {2, 9901, "%", 0x252020, 0x21, 0x401A0052, "Freq_((A-B)/B*1000)"},
        {2, 9901, "%", 0x252020, 0x21, 0x401A0053, "Freq_((A-B)/A*1000)"},
        {2, 9901, "%", 0x252020, 0x21, 0x401A0054, "Freq_((A-B)/(A+B)*1000)"},
        {2, 9903, "", 0x202020, 0x03, 0x401A0055, "Freq_(A/B)"},
        {2, 9903, "", 0x202020, 0x03, 0x401A0056, "Freq_(B/A)"},
    };
    return rows;
}

// Reduces entries to their labels, so that SourceList::Rows can be compared with LoadSources
// output in labels-only form and with plain string tables.
std::vector<std::string> Labels(const std::vector<SourceEntry>& rows) {
    std::vector<std::string> out;
    for (const SourceEntry& e : rows) {
        out.push_back(e.label);
    }
    return out;
}

}  // namespace

TEST(PagesSourceList, BuiltinRowsMatchTheDocumentedTable) {
    const SourceList list = SourceList::Builtin();
    const std::vector<SourceEntry>& rows = list.AllRows();
    const std::vector<Row>& expected = ExpectedRows();
    // ASSERT rather than EXPECT: a size mismatch stops the test before the loop indexes past the
    // end of the shorter vector.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The trace carries the parsed line, so a failure shows the row's own text and not just
        // its index.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].line);
        EXPECT_EQ(rows[i].mask, expected[i].mask);
        EXPECT_EQ(rows[i].format, expected[i].format);
        EXPECT_EQ(rows[i].unit, expected[i].unit);
        EXPECT_EQ(rows[i].unitSymbol, expected[i].symbol);
        EXPECT_EQ(rows[i].displayFormat, expected[i].display);
        EXPECT_EQ(rows[i].code, expected[i].code);
        EXPECT_EQ(rows[i].label, expected[i].label);
        // The row as a chooser keeps its columns: the bracketed code and the
        // quoted label, without the mask.
        EXPECT_NE(rows[i].row.find("[" + SignalCodeText(expected[i].code) + "]"),
                  std::string::npos);
        EXPECT_NE(rows[i].row.find(std::string("\"") + expected[i].label + "\""),
                  std::string::npos);
        // The row text is the line's tail, because the full line is the mask column followed by
        // the row.
        EXPECT_EQ(rows[i].line.substr(rows[i].line.size() - rows[i].row.size()), rows[i].row);
        // The mask column is the decimal text before the first comma, for example "15" for
        // Inactive and "3" for FreqA.
        EXPECT_EQ(rows[i].line.substr(0, rows[i].line.find(',')), std::to_string(expected[i].mask));
    }
}

TEST(PagesSourceList, RowsOfferedPerOperatingMode) {
    struct Case {
        int32_t mode;
        std::vector<std::string> labels;
    };
    // Mode 1 selects bit value 2, which masks 15, 3 and 2 hold; the labels come in table order.
    const std::vector<std::string> dual = {"Inactive",
                                           "FreqA",
                                           "FreqB",
                                           "RpmA",
                                           "RpmB",
                                           "Freq_(A-B)",
                                           "Rpm_(A-B)",
                                           "Freq_((A-B)/B*1000)",
                                           "Freq_((A-B)/A*1000)",
                                           "Freq_((A-B)/(A+B)*1000)",
                                           "Freq_(A/B)",
                                           "Freq_(B/A)"};
    // Mode 3 selects bit value 8: the mask-15 Inactive row plus every mask-8 row.
    const std::vector<std::string> extended = {"Inactive", "Frequency", "FrequencyAbs",
                                               "Revo",     "RevoAbs",   "RevoSure",
                                               "Dir",      "DirSure",   "SensorOK"};
    // Mode 4 selects bit value 16 and mode 31 selects bit 31, and no mask has either bit, so both
    // offer nothing. Modes 32 and 33 wrap to modes 0 and 1.
    const std::vector<Case> cases = {
        {0, {"Inactive", "FreqA", "RpmA"}},
        {1, dual},
        {2, {"Inactive", "Rotation", "Rotation cw", "Rotation ccw", "Move cw", "Move ccw"}},
        {3, extended},
        {4, {}},
        {31, {}},
        {32, {"Inactive", "FreqA", "RpmA"}},  // only the low five bits count
        {33, dual},
        {-1, {}},  // bit 31
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // The free function in labels-only form and the built-in list's Rows must give the same
        // labels for each mode.
        EXPECT_EQ(LoadSources(c.mode, {}, true), c.labels);
        EXPECT_EQ(Labels(SourceList::Builtin().Rows(c.mode)), c.labels);
    }
}

TEST(PagesSourceList, ExclusionsAndRowTexts) {
    // The display page's exclusions (some of the codes are not in the list).
    const std::vector<std::string> display = {"[401A0041]", "[401A0042]", "[401A0043]",
                                              "[401a0044]", "[401A0046]"};
    // Mode 2 offers six rows. The codes 401A0041 and 401A0042 drop Rotation cw and Rotation ccw,
    // and the other three codes are in no offered row.
    EXPECT_EQ(LoadSources(2, display, true),
              (std::vector<std::string>{"Inactive", "Rotation", "Move cw", "Move ccw"}));

    // Exclusions match anywhere in the row, case ignored; an empty text
    // excludes nothing.
    EXPECT_EQ(LoadSources(0, {"rpm"}, true), (std::vector<std::string>{"Inactive", "FreqA"}));
    EXPECT_EQ(LoadSources(0, {""}, true), (std::vector<std::string>{"Inactive", "FreqA", "RpmA"}));
    // The mask column counts as part of the row: "15," only starts "Inactive".
    EXPECT_EQ(LoadSources(0, {"15,"}, true), (std::vector<std::string>{"FreqA", "RpmA"}));

    // Without labelsOnly the rows come back without their mask column.
    const std::vector<std::string> rows = LoadSources(0, {}, false);
    ASSERT_EQ(rows.size(), 3u);
    // rfind at position 0 tests whether the text starts with the pattern: FreqA's row begins with
    // its format column, 9900, and not with its mask 3.
    EXPECT_EQ(rows[1].rfind("9900,", 0), 0u) << rows[1];
    EXPECT_NE(rows[1].find("[401A0030]"), std::string::npos);
    EXPECT_NE(rows[1].find("\"FreqA\""), std::string::npos);
}

TEST(PagesSourceList, FormatAndDisplayOfACode) {
    struct Case {
        int32_t mode;
        uint32_t code;
        SourceFormatInfo format;
        SourceDisplayInfo display;
    };
    // A code found among the rows the mode offers gives that row's format, unit, display format
    // and unit symbol. A miss gives 9900 with no unit, display 0x00 and symbol 0xFEFEFE. These are
    // the same columns as the Inactive row, so Inactive's own code cannot be told apart from a
    // miss.
    const std::vector<Case> cases = {
        {1, 0x401A0031, {9900, "Hz"}, {0x00, 0x487AA7}},
        {1, 0xC01A0031, {9900, "Hz"}, {0x00, 0x487AA7}},  // bit 31 ignored
        {1, 0x401A0055, {9903, ""}, {0x03, 0x202020}},
        {2, 0x401A0047, {9991, ""}, {0xE1, 0x202020}},
        {3, 0x401A0070, {9901, "Hz"}, {0x21, 0x487A20}},
        {0, 0x401A0031, {9900, ""}, {0x00, 0xFEFEFE}},  // not offered in mode 0
        {3, 0x401A0040, {9900, ""}, {0x00, 0xFEFEFE}},  // not offered in mode 3
        {1, 0x00000000, {9900, ""}, {0x00, 0xFEFEFE}},  // code 0
        {1, 0x80000000, {9900, ""}, {0x00, 0xFEFEFE}},  // code 0 with bit 31
        {1, 0x12345678, {9900, ""}, {0x00, 0xFEFEFE}},  // unknown
        {0, 0x401A0060, {9900, ""}, {0x00, 0xFEFEFE}},  // "Inactive" itself
        {2, 0x401A0060, {9900, ""}, {0x00, 0xFEFEFE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " code " + SignalCodeText(c.code));
        EXPECT_EQ(SourceFormat(c.mode, c.code), c.format);
        EXPECT_EQ(SourceDisplay(c.mode, c.code), c.display);
    }
}

TEST(PagesSourceList, IndexOfACodeInALoadedList) {
    // The same mode-1 list in two shapes, row texts without the mask and parsed entries;
    // SourceIndex must agree on both.
    const std::vector<std::string> rows = LoadSources(1, {}, false);
    const std::vector<SourceEntry> entries = SourceList::Builtin().Rows(1);
    struct Case {
        uint32_t code;
        bool known;
        int index;
    };
    // Mode 1 lists twelve rows, with Inactive at 0, FreqA at 1 and Freq_(B/A) last at 11. When
    // known is false the result is -1 even for a listed code. 401A0070 is a mode-3 row, and code 0
    // is in no row.
    const std::vector<Case> cases = {
        {0x401A0060, true, 0},   {0x401A0030, true, 1},  {0x401A0056, true, 11},
        {0x401A0056, false, -1}, {0x401A0070, true, -1}, {0, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SignalCodeText(c.code));
        EXPECT_EQ(SourceIndex(c.code, c.known, rows), c.index);
        EXPECT_EQ(SourceIndex(c.code, c.known, entries), c.index);
    }
    EXPECT_EQ(SourceIndex(0x401A0060, true, std::vector<std::string>{}), -1);
    // Label-only texts hold no code.
    EXPECT_EQ(SourceIndex(0x401A0030, true, LoadSources(1, {}, true)), -1);
}

TEST(PagesSourceList, MalformedAndEmptyLists) {
    // Seven lines: one whose quoted label holds a comma, a blank line, a lone mask, an empty mask,
    // a mask with a letter, a six-column line, and one with spaces around its columns and a bare
    // LF ending.
    const SourceList list(
        "3,9901,\"Hz\" ,0x487A20,0x21,[00000011],\"One, with comma\"\r\n"
        "\r\n"
        "7\r\n"                                               // a mask and nothing else
        ",9900,\"\",0x202020,0x00,[00000012],\"NoMask\"\r\n"  // no mask: never offered
        "x3,9900,\"\",0x202020,0x00,[00000013],\"BadMask\"\r\n"
        "1,9900,\"\",0x202020,0x00,[00000014]\r\n"  // six columns
        "1,9902, \"V\" , 0x565656 , 0x02 , [00000015] , \"Padded\"\n");
    // Four rows parse: the comma label, NoMask, BadMask and Padded. The blank, lone-mask and
    // six-column lines are dropped.
    ASSERT_EQ(list.AllRows().size(), 4u);
    EXPECT_EQ(list.AllRows()[0].label, "One, with comma");
    // Mask 3 offers the comma row in modes 0 and 1; mask 1 offers Padded in mode 0 only.
    EXPECT_EQ(Labels(list.Rows(0)), (std::vector<std::string>{"One, with comma", "Padded"}));
    EXPECT_EQ(Labels(list.Rows(1)), (std::vector<std::string>{"One, with comma"}));
    // The rows that parse with no usable mask stay in AllRows, but they must be absent from every
    // one of the 32 modes.
    for (int32_t mode = 0; mode < 32; ++mode) {
        for (const SourceEntry& e : list.Rows(mode)) {
            EXPECT_NE(e.label, "NoMask");
            EXPECT_NE(e.label, "BadMask");
        }
    }
    // Padded's bracketed code 00000015 reads as 0x15, and its unit and symbol come through with
    // the surrounding spaces removed.
    EXPECT_EQ(list.Format(0, 0x15), (SourceFormatInfo{9902, "V"}));
    EXPECT_EQ(list.Display(0, 0x15), (SourceDisplayInfo{0x02, 0x565656}));

    // An empty text gives no rows, and the look-ups then return value-initialized results.
    const SourceList empty("");
    EXPECT_TRUE(empty.AllRows().empty());
    EXPECT_TRUE(empty.Load(0, {}, true).empty());
    EXPECT_EQ(empty.Format(0, 0x401A0060), SourceFormatInfo{});
    EXPECT_EQ(empty.Display(0, 0x401A0060), SourceDisplayInfo{});
}
