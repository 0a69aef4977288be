// The current outputs page over the simulated controller: the source rows
// and how a source parameter selects one, From and To as y values of the
// scale line (written alone, never overflowing), the choosers' writes, the
// live values and the load warning.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/Sound.h"
#include "link/CommandsTables.h"
#include "pages/CurrentOutputsPage.h"
#include "shell/PageTable.h"
#include "sim/SimCards.h"
#include "sim/SimParameters.h"

#include "shell_rig.h"

using namespace mzt;
using pages::CurrentOutputsPage;

namespace {

// Linear search that returns the index of the first row whose label matches, or -1 when none does,
// so `ASSERT_GE(..., 0)` doubles as a check that the row exists. Callers add 1 because chooser
// item 0 sits in front of the rows.
int RowOf(const std::vector<pages::SourceEntry>& rows, const std::string& label) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].label == label) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Each rig is its own simulated controller. The mode goes into parameter 6070 and the page's hooks
// are registered before `Start`, so the page sees that mode from the first connection. `Enter`
// then reads the device's settings into `View()`.
struct OutputsRig : shelltest::ShellRig {
    CurrentOutputsPage page{*shell};

    explicit OutputsRig(int32_t mode = 1) : ShellRig(1, true) {
        device.Parameters().Find(6070)->value = mode;
        shell->SetPageHooks(shell::kPageCurrentOutputs, page.Hooks());
        shell->Start();
        TickUntilConnected(3);
        page.Enter();
    }
    const pages::CurrentOutputView& Out(int i) const { return page.View().outputs[i]; }
    sim::SimLine& Line(uint16_t code) { return *device.Parameters().FindLine(code); }
    // Collects the log entries with cmd 0x50 or 0x51 and sub 2 or 3. The scale edits show up as
    // 0x51 entries and the chooser and edit writes as entries carrying index and value, so an
    // empty result means nothing at all was written.
    std::vector<const sim::SimLogEntry*> Writes() const {
        std::vector<const sim::SimLogEntry*> out;
        for (const sim::SimLogEntry& e : device.Log()) {
            if ((e.cmd == 0x50 || e.cmd == 0x51) && (e.sub == 0x0002 || e.sub == 0x0003)) {
                out.push_back(&e);
            }
        }
        return out;
    }
};

}  // namespace

// An item is the row index plus 1, and 0 means no source. A value up to 50000 counts as no source.
// Any larger value is matched as a code with bit 31 ignored, so 0x401A0030 and
// 0x80000000|0x401A0030 both give FreqA.
TEST(PagesCurrentOutputs, SourceItemOfAParameterValue) {
    const std::vector<pages::SourceEntry> rows = pages::CurrentOutputSources(1);
    const int freqA = RowOf(rows, "FreqA");
    ASSERT_GE(freqA, 0);
    struct Case {
        uint32_t value;
        int item;
    };
    const Case cases[] = {
        {12000, 0},
        {0, 0},
        {50000, 0},
        {0x80000000u | 0x401A0030u, freqA + 1},
        {0x401A0030u, freqA + 1},        // above 50000 without bit 31: still a code
        {0x80000000u, 0},                // code 0 never matches
        {0xFFFFFFFFu, 0},                // no such row
        {0x80000000u | 0x401A0040u, 0},  // a quadrature row, not offered in mode 1
    };
    // The cast turns values with bit 31 set negative, as the device's signed parameter holds them.
    // The hex stream tags any failure with its case.
    for (const Case& c : cases) {
        EXPECT_EQ(pages::CurrentSourceItem(static_cast<int32_t>(c.value), rows), c.item)
            << std::hex << c.value;
    }
    // The moves are never a source here, in any mode.
    for (int32_t mode = 0; mode < 5; ++mode) {
        // Modes 0 to 4 are each checked, so the moves (0x401A0047 and 0x401A0048) can never be
        // chosen as a current source.
        for (const pages::SourceEntry& row : pages::CurrentOutputSources(mode)) {
            EXPECT_NE(row.code, 0x401A0047u);
            EXPECT_NE(row.code, 0x401A0048u);
        }
    }
    // Mode 2 offers them in the list itself; this page leaves them out.
    EXPECT_GE(RowOf(pages::SourceList::Builtin().Rows(2), "Move cw"), 0);
    EXPECT_LT(RowOf(pages::CurrentOutputSources(2), "Move cw"), 0);
    EXPECT_GE(RowOf(pages::CurrentOutputSources(2), "Rotation"), 0);
}

// `ScaleY` multiplies by 100 without 32-bit overflow, then clamps to the range. For example, 1500
// gives 150000 and INT32_MAX gives INT32_MAX. The low end is INT32_MIN+1, since INT32_MIN
// (0x80000000) is the keep marker in a line write. For -21474837, times 100 is -2147483700, which
// is below INT32_MIN, so the result is INT32_MIN+1. With the range swapped (1000..0), 5 still
// gives 500.
TEST(PagesCurrentOutputs, ScaleValuesNeverOverflow) {
    struct Case {
        int32_t value, minY, maxY, y;
    };
    const Case cases[] = {
        {1500, -200000000, 200000000, 150000},
        {-3, -200000000, 200000000, -300},
        {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN + 1},  // never the "unchanged" marker
        {-21474837, INT32_MIN, INT32_MAX, INT32_MIN + 1},
        {30000000, 0, 20000, 20000},
        {5, 1000, 0, 500},  // a range the device sent the wrong way round
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pages::ScaleY(c.value, c.minY, c.maxY), c.y) << c.value;
    }
}

TEST(PagesCurrentOutputs, ShowsTheSettingsTheDeviceHolds) {
    OutputsRig rig(1);
    const auto& v = rig.page.View();
    const int freqA = RowOf(rig.page.SourceRows(), "FreqA");
    ASSERT_GE(freqA, 0);
    // The source chooser lists one entry before the rows, so row i sits at item i+1.
    ASSERT_EQ(v.sourceItems.size(), rig.page.SourceRows().size() + 1);
    EXPECT_EQ(v.sourceItems[static_cast<size_t>(freqA) + 1], "FreqA");
    // Output 1 follows FreqA from 0 to 2000 Hz in 4-20 mA.
    EXPECT_TRUE(rig.Out(0).shown);
    EXPECT_EQ(rig.Out(0).source, freqA + 1);
    EXPECT_EQ(rig.Out(0).format, 9900);
    EXPECT_EQ(rig.Out(0).unit, "Hz");
    EXPECT_EQ(rig.Out(0).range, 1);
    EXPECT_EQ(rig.Out(0).from.text, "0");
    EXPECT_EQ(rig.Out(0).to.text, "2000");
    EXPECT_EQ(rig.Out(0).filter.text, "1.0");
    EXPECT_FALSE(rig.Out(0).fixedShown);
    EXPECT_TRUE(rig.Out(0).scaleShown);
    // Output 2 holds a fixed 12 mA.
    EXPECT_TRUE(rig.Out(1).shown);
    // Source 0 means output 2 runs on a fixed current. It shows "12.000" with three decimals, so
    // the fixed edit is visible and the scale edits are hidden.
    EXPECT_EQ(rig.Out(1).source, 0);
    EXPECT_EQ(rig.Out(1).fixed.text, "12.000");
    EXPECT_TRUE(rig.Out(1).fixedShown);
    EXPECT_FALSE(rig.Out(1).scaleShown);

    // In mode 0 only the first output is offered.
    OutputsRig mode0(0);
    EXPECT_TRUE(mode0.Out(0).shown);
    EXPECT_FALSE(mode0.Out(1).shown);
}

TEST(PagesCurrentOutputs, FromWritesOnlyItsYAndComesBack) {
    OutputsRig rig(1);
    const sim::SimLine before = rig.Line(4808);
    rig.device.ClearLog();
    // Typing alone only marks the field changed; `ScaleEnter` is what sends.
    rig.page.ScaleTyped(0, false, "1500");
    EXPECT_TRUE(rig.Out(0).from.changed);
    rig.page.ScaleEnter(0, false);
    const std::vector<const sim::SimLogEntry*> writes = rig.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]->cmd, 0x51);
    EXPECT_EQ(writes[0]->Value("index"), 4808);
    // Only point 0's y changes. Its x and all of point 1 go as 0x80000000 so the device keeps
    // them, and the typed 1500 is sent as 150000 through `ScaleY`'s factor 100.
    EXPECT_EQ(writes[0]->Value("pointsInUse"), 0xFFFF);
    // Request: code, 0, count, 0, 0, access, then (keep, 150000), (keep, keep).
    link::Bytes points;
    for (uint32_t v : {0x80000000u, 150000u, 0x80000000u, 0x80000000u}) {
        link::PlPutLong(points, v);
    }
    // The first 12 bytes are the request header; the comparison covers only the point pairs that
    // follow it.
    EXPECT_EQ(writes[0]->payload.substr(12), points);
    const sim::SimLine& after = rig.Line(4808);
    ASSERT_EQ(after.points.size(), before.points.size());
    // The device kept point 0's x and point 1 whole, and the text read back matches what was
    // typed.
    EXPECT_EQ(after.points[0], (sim::SimLine::Point{before.points[0].first, 150000u}));
    EXPECT_EQ(after.points[1], before.points[1]);
    EXPECT_EQ(rig.Out(0).from.text, "1500");
    EXPECT_FALSE(rig.Out(0).from.changed);

    // To on output 2, Escape on a typed From: nothing sent, the stored value back.
    rig.device.ClearLog();
    rig.page.ScaleTyped(1, true, "300");
    rig.page.ScaleEnter(1, true);
    EXPECT_EQ(rig.Line(4809).points[1].second, 30000u);
    rig.page.ScaleTyped(0, false, "77");
    rig.page.ScaleEscape(0, false);
    EXPECT_EQ(rig.Out(0).from.text, "1500");
    // Escape restores the stored text and sends nothing, so the count stays at the one To write.
    EXPECT_EQ(rig.Writes().size(), 1u);
    // A number beyond 32 bits is not sent.
    rig.page.ScaleTyped(0, false, "99999999999");
    rig.page.ScaleEnter(0, false);
    EXPECT_EQ(rig.Writes().size(), 1u);
    EXPECT_EQ(rig.Out(0).from.text, "1500");
}

// The source chooser writes parameter 3608+output and the range chooser 3758+output. Each case
// checks the single logged write, the value the simulated device now holds, and that the view
// reads it back as the same item.
TEST(PagesCurrentOutputs, ChoosersWriteTheirParameters) {
    OutputsRig rig(1);
    const int rpmA = RowOf(rig.page.SourceRows(), "RpmA");
    ASSERT_GE(rpmA, 0);
    struct Case {
        int output;
        bool source;  // source chooser, else range chooser
        int item;
        uint16_t parameter;
        int32_t written;
    };
    const Case cases[] = {
        {0, true, 0, 3608, 0},
        {0, true, rpmA + 1, 3608, static_cast<int32_t>(0x80000000u | 0x401A0032u)},
        {1, true, rpmA + 1, 3609, static_cast<int32_t>(0x80000000u | 0x401A0032u)},
        {0, false, 0, 3758, 0},
        {1, false, 1, 3759, 4000},
    };
    for (const Case& c : cases) {
        rig.device.ClearLog();
        if (c.source) {
            rig.page.SourceChosen(c.output, c.item);
        } else {
            rig.page.RangeChosen(c.output, c.item);
        }
        const std::vector<const sim::SimLogEntry*> writes = rig.Writes();
        ASSERT_EQ(writes.size(), 1u) << c.parameter;
        EXPECT_EQ(writes[0]->Value("index"), c.parameter);
        EXPECT_EQ(static_cast<int32_t>(writes[0]->Value("value")), c.written);
        EXPECT_EQ(rig.device.Parameters().Value(c.parameter), c.written);
        // Shown again as the device now holds it.
        const pages::CurrentOutputView& o = rig.Out(c.output);
        EXPECT_EQ(c.source ? o.source : o.range, c.item) << c.parameter;
    }
    // After the RpmA case, output 2's format and unit come from the new source row.
    EXPECT_EQ(rig.Out(1).format, 9900);
    EXPECT_EQ(rig.Out(1).unit, "rpm");
}

TEST(PagesCurrentOutputs, LiveOutputFollowsTheSourceAndWarnsOfTheLoad) {
    OutputsRig rig(1);
    // With 0..2000 Hz mapped onto 4..20 mA, 1000 Hz gives 4 + 1000/2000 × 16 = 12 mA.
    rig.device.Parameters().Find(3600)->value = 1000;  // input A held at 1000 Hz
    rig.page.Cycle();
    // 4 mA + 1000 of 0..2000 Hz over 16 mA.
    EXPECT_EQ(rig.Out(0).output, "12.000");
    EXPECT_EQ(rig.Out(0).actual, "1000");
    EXPECT_EQ(rig.Out(0).colour, pages::SlotStatusColour::kNormal);
    EXPECT_FALSE(rig.Out(0).loadWarning);
    EXPECT_EQ(rig.Out(1).output, "12.000");

    // The simulated card in slot 8 reporting too high a load turns output 1 orange and raises its
    // warning.
    rig.device.Cards().slots[8].loadTooHigh = true;
    rig.page.Cycle();
    EXPECT_EQ(rig.Out(0).colour, pages::SlotStatusColour::kOrange);
    EXPECT_TRUE(rig.Out(0).loadWarning);

    // Short answers show nothing, not zeros.
    rig.wire.Faults().CutShort(0xC0, 0x003E);
    rig.page.Cycle();
    EXPECT_EQ(rig.Out(0).output, "");
    EXPECT_EQ(rig.Out(0).actual, "");
}

TEST(PagesCurrentOutputs, FixedValueAndFilterAreBoundEdits) {
    OutputsRig rig(1);
    // A comma is read as the decimal point. The fixed current is stored in thousandths, so 7,5
    // becomes 7500 and reads back as "7.500".
    rig.page.FixedTyped(1, "7,5");
    EXPECT_TRUE(rig.Out(1).fixed.changed);
    rig.page.FixedEnter(1);
    EXPECT_EQ(rig.device.Parameters().Value(3609), 7500);
    EXPECT_EQ(rig.Out(1).fixed.text, "7.500");
    EXPECT_FALSE(rig.Out(1).fixed.changed);
    // The filter is stored in tenths: "2.5" becomes 25. Escape after typing "9" restores the text
    // and writes nothing.
    rig.page.FilterTyped(0, "2.5");
    rig.page.FilterEnter(0);
    EXPECT_EQ(rig.device.Parameters().Value(3958), 25);
    EXPECT_EQ(rig.Out(0).filter.text, "2.5");
    rig.page.FilterTyped(0, "9");
    rig.page.FilterEscape(0);
    EXPECT_EQ(rig.Out(0).filter.text, "2.5");
    EXPECT_EQ(rig.device.Parameters().Value(3958), 25);
}

// A fresh rig per case means no earlier edit can leak into the next.
TEST(PagesCurrentOutputs, TypedTextThatIsNoValueOfTheFieldWritesNothing) {
    // Which edit, and how it is typed into and entered.
    struct Edit {
        const char* name;
        // Member pointers let one table drive both the fixed and the filter edit.
        void (CurrentOutputsPage::*typed)(int, const std::string&);
        void (CurrentOutputsPage::*enter)(int);
    };
    const Edit fixed{"fixed", &CurrentOutputsPage::FixedTyped, &CurrentOutputsPage::FixedEnter};
    const Edit filter{"filter", &CurrentOutputsPage::FilterTyped, &CurrentOutputsPage::FilterEnter};
    struct Case {
        Edit edit;
        int output;
        const char* text;
        const char* note;
    };
    // 4294967297 is 2^32+1, beyond 32 bits. The fixed current allows three decimals and the filter
    // one, so "1.2345" and "2.55" are refused.
    const Case cases[] = {
        // The fixed current is a current of 0..50 mA, never a source code.
        {fixed, 1, "-3", "Out of range: enter a number with up to 3 decimals in 0.000..50.000"},
        {fixed, 0, "50.001", "Out of range: "},
        {fixed, 1, "4294967297", "Out of range: "},
        {fixed, 0, "12x", "Not a number: "},
        {fixed, 0, "", "Empty, nothing sent: "},
        {fixed, 0, "1.2345", "Too many decimals: "},
        {filter, 0, "4294967297", "Out of range: "},
        {filter, 1, "abc", "Not a number: "},
        {filter, 0, "2.55", "Too many decimals: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.edit.name << " " << c.output << " \"" << c.text << "\"");
        OutputsRig rig(1);
        // Both the fixed parameter (3608+output) and the filter parameter (3958+output) are
        // checked, so a bad entry in one edit can't change the other.
        const int32_t fixedBefore = rig.device.Parameters().Value(3608 + c.output);
        const int32_t filterBefore = rig.device.Parameters().Value(3958 + c.output);
        rig.device.ClearLog();
        rig.services.sounds.clear();
        (rig.page.*c.edit.typed)(c.output, c.text);
        (rig.page.*c.edit.enter)(c.output);
        EXPECT_TRUE(rig.Writes().empty());
        EXPECT_EQ(rig.device.Parameters().Value(3608 + c.output), fixedBefore);
        EXPECT_EQ(rig.device.Parameters().Value(3958 + c.output), filterBefore);
        EXPECT_EQ(rig.services.sounds, std::vector<int>{common::SND_GLUCK});
        // `rfind(prefix, 0) == 0` is a starts-with test on the shell's note.
        EXPECT_EQ(rig.shell->View().note.rfind(c.note, 0), 0u) << rig.shell->View().note;
    }
    // From and To: the line's y range limits them.
    for (const char* text : {"4294967297", "12x", "", "21474837"}) {
        SCOPED_TRACE(text);
        OutputsRig rig(1);
        const sim::SimLine before = rig.Line(4808);
        rig.device.ClearLog();
        rig.services.sounds.clear();
        rig.page.ScaleTyped(0, false, text);
        rig.page.ScaleEnter(0, false);
        EXPECT_TRUE(rig.Writes().empty());
        EXPECT_EQ(rig.Line(4808).points, before.points);
        EXPECT_EQ(rig.services.sounds, std::vector<int>{common::SND_GLUCK});
        EXPECT_FALSE(rig.shell->View().note.empty());
    }
}
