// The errors page: rows decoded from byte fixtures written from the record
// table, cell colours by state, and the page over the simulated controller
// (fills, change markers, short answers, a link lost half way).
#include <gtest/gtest.h>

#include <string>

#include "common/Format.h"
#include "link/Catalog.h"
#include "pages/ErrorsPage.h"
#include "shell/PageTable.h"
#include "sim/SimErrors.h"

#include "shell_rig.h"

using namespace mzt;
using pages::ErrorRow;

namespace {

// One error entry in wire order: twelve U16, four U8, three counted texts.
link::Bytes EntryBytes(std::initializer_list<uint16_t> words, std::initializer_list<uint8_t> bytes,
                       const std::string& label) {
    // Builds one entry in the order the decoder reads it; the counts of words and bytes are left
    // to the caller.
    link::Bytes b;
    for (uint16_t w : words) {
        // Each word goes out low byte first, so 200 becomes the bytes 0xC8, 0x00.
        b.push_back(static_cast<char>(w & 0xFF));
        b.push_back(static_cast<char>(w >> 8));
    }
    for (uint8_t v : bytes) {
        b.push_back(static_cast<char>(v));
    }
    // Each text is one length byte followed by its characters; the third text is empty, so it adds
    // only a zero length byte.
    for (const std::string& t : {label, std::string("second"), std::string()}) {
        b.push_back(static_cast<char>(t.size()));
        b += t;
    }
    return b;
}

// EXPECT_TRUE is used here because ASSERT_* cannot return from a function that returns a value; a
// failed decode is reported and a row is still built from what was read.
ErrorRow RowOf(const link::Bytes& bytes, int row) {
    const link::Decoded<link::ERRO_DATA> d = link::Decode<link::ERRO_DATA>(bytes);
    EXPECT_TRUE(d.whole);
    return pages::ErrorRowOf(row, d.value);
}

}  // namespace

TEST(PagesErrors, RowOfAnEntryFromBytes) {
    //                 code idx dS+ dS- min max  wrn val act pri mem cnt
    const ErrorRow r = RowOf(EntryBytes({42, 5, 3, 4, 10, 200, 150, 50, 2, 7, 0, 11},
                                        //  rng wfg state trg
                                        {6, 1, 9, 0x0A}, "Overspeed \xC4"),
                             6);
    // Traced from the fixture: the first cell is the row argument 6, not the idx word 5; code 42
    // is padded to "0042"; state 9 has no name, so it shows as "9"; value 50 of maximum 200 gives
    // "25% (50)"; action 2 is "DDN"; trigger 0x0A shows as two hex digits; the rest follow as wfg,
    // min, max, wrn, dS+, dS-, pri and rng.
    const ErrorRow expected = {"6",   "0042",     "Overspeed \xC4",
                               "9",   "25% (50)", "11",
                               "0%",  "DDN",      "0A",
                               "1",   "10",       "200",
                               "150", "3",        "4",
                               "7",   "6"};
    EXPECT_EQ(r, expected);
}

// State names stop at 5 and action names stop at 3; any number above those is shown in decimal, up
// to 255.
TEST(PagesErrors, NamesAndShares) {
    const struct {
        uint32_t n;
        const char* state;
        const char* action;
    } names[] = {{0, "OK", "IGN"}, {1, "WARN", "EMY"}, {2, "FAIL", "DDN"}, {3, "ACKN", "SDN"},
                 {4, "SMEM", "4"}, {5, "SAVE", "5"},   {6, "6", "6"},      {255, "255", "255"}};
    for (const auto& c : names) {
        EXPECT_EQ(pages::ErrorStateName(c.n), c.state) << c.n;
        EXPECT_EQ(pages::ErrorActionName(c.n), c.action) << c.n;
    }
    // ErrorShare gives the whole percent of the maximum, rounded down (199 of 200 is 99%). It adds
    // the raw value in brackets only when that value differs from the percent, so 50 of 100 shows
    // "50%" alone. A zero maximum gives only the bracketed value, and a value above the maximum
    // goes past 100%.
    const struct {
        int64_t value, maximum;
        const char* text;
    } shares[] = {{50, 200, "25% (50)"}, {50, 100, "50%"},        {7, 0, "(7)"},
                  {0, 200, "0%"},        {199, 200, "99% (199)"}, {300, 200, "150% (300)"}};
    for (const auto& c : shares) {
        EXPECT_EQ(pages::ErrorShare(c.value, c.maximum), c.text) << c.value << "/" << c.maximum;
    }
}

TEST(PagesErrors, CellColoursByStateSelectionAndColumn) {
    const uint32_t okDark = common::ScaleColour(0xF0F0F0, 900);
    // The assert keeps the shaded expectations below from silently equalling the plain grey
    // background.
    ASSERT_NE(okDark, 0xF0F0F0u);
    // In these cases selected cells get white text, on green for OK and on orange for any other
    // state. Unselected WARN is yellow, while unselected FAIL or an unnamed state such as "9" is
    // red with yellow text. OK keeps the plain grey even in lower case. Columns 2, 7, 9 and 16 get
    // the background scaled by 900; columns 1, 3, 4 and 8 do not.
    const struct {
        const char* state;
        bool selected;
        int column;
        uint32_t background, text;
    } cases[] = {
        {"OK", true, 1, shell::kRgbGreen, shell::kRgbWhite},
        {"FAIL", true, 1, shell::kRgbOrange, shell::kRgbWhite},
        {"WARN", true, 3, shell::kRgbOrange, shell::kRgbWhite},
        {"WARN", false, 1, shell::kRgbYellow, shell::kColourWindowText},
        {"OK", false, 1, 0xF0F0F0, shell::kColourWindowText},
        {"ok", false, 4, 0xF0F0F0, shell::kColourWindowText},
        {"OK", false, 2, okDark, shell::kColourWindowText},
        {"OK", false, 16, okDark, shell::kColourWindowText},
        {"OK", false, 8, 0xF0F0F0, shell::kColourWindowText},
        {"FAIL", false, 1, shell::kRgbRed, shell::kRgbYellow},
        {"9", false, 3, shell::kRgbRed, shell::kRgbYellow},
        {"FAIL", false, 7, common::ScaleColour(shell::kRgbRed, 900), shell::kRgbYellow},
        {"OK", true, 9, common::ScaleColour(shell::kRgbGreen, 900), shell::kRgbWhite},
    };
    for (const auto& c : cases) {
        const pages::ErrorCellColours got =
            pages::ErrorCellColoursOf(c.state, c.selected, c.column);
        EXPECT_EQ(got.background, c.background) << c.state << " " << c.selected << " " << c.column;
        EXPECT_EQ(got.text, c.text) << c.state << " " << c.selected << " " << c.column;
    }
}

// The hooks are installed before Start, and the constructor then ticks until the link is up, so
// every test begins connected with this page wired in.
class PagesErrorsSim : public ::testing::Test {
  protected:
    PagesErrorsSim() {
        rig.shell->SetPageHooks(shell::kPageErrors, page.Hooks());
        rig.shell->Start();
        EXPECT_TRUE(rig.TickUntilConnected(3));
    }
    sim::SimErrors& Errors() { return rig.device.Errors(); }
    // .at() throws for a row the page does not have, so a short table fails the test instead of
    // reading past the end.
    const ErrorRow& Row(size_t i) const { return page.View().rows.at(i); }

    // rig must stay declared before page: members are built in declaration order, and page's
    // initializer takes *rig.shell.
    shelltest::ShellRig rig{0, true};
    pages::ErrorsPage page{*rig.shell};
};

TEST_F(PagesErrorsSim, FullFillShowsEveryEntryAndRefreshFollowsChanges) {
    page.FullFill();
    const size_t n = Errors().entries.size();
    // Row 0 holds the column headings, so entry i is row i + 1 and row 2 shows entry 1.
    ASSERT_EQ(page.View().rows.size(), n + 1);
    EXPECT_EQ(Row(0)[0], "Idx");
    EXPECT_EQ(Row(0)[16], "Rng");
    EXPECT_EQ(Row(2)[0], "2");
    EXPECT_EQ(Row(2)[1], "2002");
    EXPECT_EQ(Row(2)[2], "Overspeed B");
    EXPECT_EQ(Row(2)[3], "OK");
    EXPECT_EQ(Row(2)[5], "3");
    EXPECT_EQ(Row(2)[4], "10%");  // maximum 100

    // Refresh picks up the raised code without a full fill: the diagnosis line names it, and row 3
    // (entry 2) turns WARN with a count of 1.
    ASSERT_TRUE(Errors().Raise(2010));
    page.Refresh();
    EXPECT_EQ(page.View().diag, "DIAG: 2010");
    EXPECT_EQ(Row(3)[3], "WARN");
    EXPECT_EQ(Row(3)[5], "1");
}

TEST_F(PagesErrorsSim, MarkerForcesItsRowAndPlainFillWritesOnlyChanges) {
    Errors().entries.resize(sim::SimErrors::kDriftingEntry);  // no moving values
    page.FullFill();
    // A second fill over an unchanged table writes no cell, which shows that CellsWritten counts
    // the last fill only.
    page.PlainFill();
    EXPECT_EQ(page.CellsWritten(), 0);

    // Entry 3 marked changed, its texts the same as before.
    ASSERT_TRUE(Errors().Raise(2011));
    ASSERT_TRUE(Errors().Clear(2011));
    // The decrement takes back the count the raise added, so only the change marker differs from
    // before.
    --Errors().entries[3].count;
    const uint64_t before = page.Revision();
    page.PlainFill();
    // The marked row is rewritten in all its kErrorColumns cells even though none of them differs.
    EXPECT_EQ(page.CellsWritten(), pages::kErrorColumns);
    EXPECT_EQ(page.Revision(), before);  // nothing shown differs

    // Priority changes with no marker set; the plain fill still finds the one changed cell, column
    // 15 of row 2, and writes only that cell.
    Errors().entries[1].priority = 9;
    page.PlainFill();
    EXPECT_EQ(page.CellsWritten(), 1);
    EXPECT_EQ(Row(2)[15], "9");
    EXPECT_GT(page.Revision(), before);
}

TEST_F(PagesErrorsSim, SimulatedTableMovesWithTime) {
    page.FullFill();
    // Column 4 of the drifting entry's row holds its share, which moves with the simulated clock
    // over the 12 s advance.
    const std::string first = Row(sim::SimErrors::kDriftingEntry + 1)[4];
    rig.clock.AdvanceMs(12000);
    page.Refresh();
    EXPECT_NE(Row(sim::SimErrors::kDriftingEntry + 1)[4], first);
}

TEST_F(PagesErrorsSim, ShortAnswersKeepTheRowAndAnEmptyTableShowsQuestionMarks) {
    page.FullFill();
    const ErrorRow shown = Row(2);
    // From here, answers to the entry reads (command 0x52, sub 0x0001) come back short.
    rig.wire.Faults().CutShort(0x52, 0x0001);
    // A plain fill that cannot read an entry keeps the row it showed; the full fill below rebuilds
    // the row, and only the row number survives.
    page.PlainFill();
    EXPECT_EQ(Row(2), shown);
    page.FullFill();  // nothing could be read: every data cell "?"
    EXPECT_EQ(Row(2)[1], "?");
    EXPECT_EQ(Row(2)[0], "2");

    rig.wire.Faults().cutShort.clear();
    Errors().entries.clear();
    page.FullFill();
    // With no entries at all, the table still shows one row under the headings, with every data
    // cell "?".
    ASSERT_EQ(page.View().rows.size(), 2u);
    for (size_t c = 1; c < pages::kErrorColumns; ++c) {
        EXPECT_EQ(Row(1)[c], "?") << c;
    }
}

TEST_F(PagesErrorsSim, LinkLostHalfWayStopsTheFill) {
    // Answered() is read first so the drop falls four answers from now, however many the connect
    // already used.
    rig.wire.Faults().linkDropAfter = static_cast<int>(rig.wire.Answered()) + 4;
    page.FullFill();  // count, marker, two entries answered, the third not
    EXPECT_FALSE(rig.odi.Connected());
    EXPECT_EQ(rig.Logged(0x52, 0x0001), 2u);
    // The disconnect side made the page forget what it showed.
    ASSERT_EQ(page.View().rows.size(), 2u);
    EXPECT_EQ(Row(1)[1], "?");
}
