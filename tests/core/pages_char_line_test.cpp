// The characteristic line panel: drawing ranges, pixel mapping and grid
// positions as tables (also near the 32-bit limits), and the panel over the
// simulated controller: the point table, the valid points, saving and
// restoring with the questions and the sounds that tell how it went.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "common/Format.h"
#include "common/Sound.h"
#include "link/Catalog.h"
#include "pages/CharLine.h"
#include "pages/ParametersPage.h"
#include "shell/DialogRules.h"
#include "shell/PageTable.h"
#include "sim/SimParameters.h"

#include "shell_rig.h"

using namespace mzt;
using link::CHAR_DATA;
using pages::PlotRange;

namespace {

// Each point becomes two 32-bit values, x then y, eight bytes in all. The cast keeps the bit
// pattern of negative numbers.
link::Bytes Points(const std::vector<std::pair<int32_t, int32_t>>& pts) {
    link::Bytes b;
    for (const auto& [x, y] : pts) {
        link::PlPutLong(b, static_cast<uint32_t>(x));
        link::PlPutLong(b, static_cast<uint32_t>(y));
    }
    return b;
}

// Builds a line with capacity 16 whose point count matches the block. A test can break that match
// afterwards by changing pointsInUse.
CHAR_DATA Line(const std::vector<std::pair<int32_t, int32_t>>& pts, int32_t minX, int32_t maxX,
               int32_t minY, int32_t maxY) {
    CHAR_DATA l;
    l.code = 4800;
    l.maximumPoints = 16;
    l.pointsInUse = static_cast<uint32_t>(pts.size());
    l.currentPoints = Points(pts);
    l.minimumX = minX;
    l.maximumX = maxX;
    l.minimumY = minY;
    l.maximumY = maxY;
    return l;
}

}  // namespace

TEST(PagesCharLinePlot, RangesAndGridSteps) {
    struct Case {
        const char* what;
        CHAR_DATA line;
        bool adapt;
        PlotRange range;
        int64_t stepX, stepY;
    };
    // From the cases: with adapt, the range is the bounds of the points and the line's limits are
    // ignored. Without it, the line's limits are used as given, even when inverted. With no points
    // the range is all zero and both steps are -1. Steps follow GridStep: 0..100 gives 20, 0..50
    // gives 10 and 0..1000 gives 200.
    const std::vector<Case> cases = {
        {"adapted to the points",
         Line({{0, 0}, {100, 50}}, -5, 7, -5, 7),
         true,
         {0, 100, 0, 50},
         20,
         10},
        {"the line's own range",
         Line({{0, 0}, {100, 50}}, -250, 40, 0, 1000),
         false,
         {-250, 40, 0, 1000},
         50,
         200},
        {"no valid points", Line({}, 1, 2, 3, 4), true, {0, 0, 0, 0}, -1, -1},
        {"32-bit limits",
         Line({{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}}, 0, 0, 0, 0),
         true,
         {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
         333333333,
         333333333},
        {"range inverted by the device",
         Line({{1, 1}}, 1000, -1000, 50, 0),
         false,
         {1000, -1000, 50, 0},
         200,
         10},
    };
    for (const Case& c : cases) {
        const pages::LinePlot plot = pages::MakeLinePlot(c.line, c.adapt);
        EXPECT_EQ(plot.range, c.range) << c.what;
        EXPECT_EQ(plot.stepX, c.stepX) << c.what;
        EXPECT_EQ(plot.stepY, c.stepY) << c.what;
        // The plot's x step must be GridStep of the range it shows, for the inverted range as
        // well.
        EXPECT_EQ(plot.stepX, common::GridStep(c.range.minX, c.range.maxX)) << c.what;
    }
}

TEST(PagesCharLinePlot, PointsDrawnOnlyWhenTheBlockFitsTheCount) {
    CHAR_DATA line = Line({{0, 0}, {10, 20}, {30, 5}}, 0, 30, 0, 20);
    pages::LinePlot plot = pages::MakeLinePlot(line, true);
    ASSERT_TRUE(plot.drawPoints);
    EXPECT_EQ(plot.points, (std::vector<link::CharPoint>{{0, 0}, {10, 20}, {30, 5}}));
    // Four points need 32 bytes and the block has 24, so no points are drawn.
    line.pointsInUse = 4;  // the block holds three
    plot = pages::MakeLinePlot(line, true);
    EXPECT_FALSE(plot.drawPoints);
    EXPECT_TRUE(plot.points.empty());
    EXPECT_EQ(plot.stepX, 5);  // grid and range are still there
}

TEST(PagesCharLinePlot, PixelMapping) {
    struct Case {
        int64_t v, min, max;
        int pixels;
        int64_t column, row;
    };
    // Traced from the cases: column = (v - min) * (pixels - 1) / (max - min), cut toward zero, and
    // row = pixels - 1 - column. So 33 in 0..100 at 11 pixels gives column 3 and row 10 - 3 = 7.
    // An empty range maps to column 0. Far outside the range the column stops at ±495, five times
    // the 99-pixel span, and the row follows as 99 minus it.
    const std::vector<Case> cases = {
        {0, 0, 100, 101, 0, 100},
        {100, 0, 100, 101, 100, 0},
        {50, 0, 100, 201, 100, 100},
        {33, 0, 100, 11, 3, 7},  // 3.3 and 6.7 cut towards zero
        {-7, -10, 10, 5, 0, 4},  // 0.6 cut to 0
        {5, 5, 5, 300, 0, 299},  // empty range
        {INT32_MAX, INT32_MIN, INT32_MAX, 1000, 999, 0},
        {INT32_MIN, INT32_MIN, INT32_MAX, 1000, 0, 999},
        {0, INT32_MIN, INT32_MAX, 1001, 500, 500},
        // Far outside a tiny range: held a few pictures beyond the edge.
        {INT32_MAX, 0, 1, 100, 495, -396},
        {INT32_MIN, 0, 1, 100, -495, 594},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pages::PlotColumn(c.v, c.min, c.max, c.pixels), c.column)
            << c.v << " in " << c.min << ".." << c.max;
        EXPECT_EQ(pages::PlotRow(c.v, c.min, c.max, c.pixels), c.row)
            << c.v << " in " << c.min << ".." << c.max;
    }
}

// Positions are the nonzero multiples of step strictly inside the range, positives upward first
// and then negatives downward: -50..30 by 20 gives 20, -20, -40. A step of 0 or less gives none.
// Step 1 over the whole 64-bit range would name about 2^64 positions, so the size check proves the
// result stays at 128 or fewer.
TEST(PagesCharLinePlot, GridPositionsEnd) {
    struct Case {
        int64_t min, max, step;
        std::vector<int64_t> positions;
    };
    const std::vector<Case> cases = {
        {0, 100, 20, {20, 40, 60, 80}},
        {-50, 30, 20, {20, -20, -40}},
        {0, 100, -1, {}},
        {0, 100, 0, {}},
        {INT32_MIN, INT32_MAX, 1000000000, {1000000000, 2000000000, -1000000000, -2000000000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pages::GridPositions(c.min, c.max, c.step), c.positions) << c.min << " " << c.max;
    }
    // A step far too small for its range still ends, with a bounded count.
    EXPECT_LE(pages::GridPositions(INT64_MIN, INT64_MAX, 1).size(), 128u);
}

TEST(PagesCharLinePlot, ValidPointsChooserAndPointBlock) {
    EXPECT_EQ(pages::ValidPointItems(0), (std::vector<std::string>{"???"}));
    EXPECT_EQ(pages::ValidPointItems(3), (std::vector<std::string>{"1", "2", "3"}));
    // The selection is the count minus one, held within the capacity: 5 of 16 gives 4, 40 gives
    // 15, and a capacity of 0 gives 0.
    EXPECT_EQ(pages::ValidPointSelection(5, 16), 4);
    EXPECT_EQ(pages::ValidPointSelection(0, 16), 0);
    EXPECT_EQ(pages::ValidPointSelection(40, 16), 15);
    EXPECT_EQ(pages::ValidPointSelection(3, 0), 0);
    // Columns missing up to the capacity are 0.
    std::string problem;
    // Cells are trimmed before parsing, and the missing third point is padded with 0,0 to fill the
    // capacity of 3.
    EXPECT_EQ(pages::PointBlockOfCells({{"-1", " 12 "}, {"0", "7"}}, 3, problem),
              Points({{-1, 12}, {0, 7}, {0, 0}}));
    // A cell that holds no whole number stops the save, naming the cell.
    struct Refused {
        std::vector<std::pair<std::string, std::string>> cells;
        const char* problem;
    };
    const std::vector<Refused> refused = {
        {{{"-1", "12x"}, {"0", "7"}}, "Point 1 y: Not a number"},
        {{{"1", "2"}, {"", "7"}}, "Point 2 x: Empty, nothing sent"},
        {{{"1", "2"}, {"3", "4294967297"}}, "Point 2 y: Out of range"},
        {{{"1.5", "2"}}, "Point 1 x: Not a number"},
    };
    for (const Refused& r : refused) {
        problem.clear();
        EXPECT_EQ(pages::PointBlockOfCells(r.cells, 3, problem), std::nullopt) << r.problem;
        // rfind at position 0 checks that the problem text starts with the wanted message, so more
        // text may follow it. Points are counted from 1.
        EXPECT_EQ(problem.rfind(r.problem, 0), 0u) << problem;
    }
}

namespace {

// A shell connected to the simulator, with the parameters page hooked in before Start and its
// message box replaced. Every question is recorded and answered with answer, which a case sets
// before showing a line.
struct LineRig : shelltest::ShellRig {
    std::unique_ptr<pages::ParametersPage> page;
    std::vector<std::string> questions;
    int answer = shell::kAnswerOk;

    explicit LineRig(int userLevel) : ShellRig(userLevel, true) {
        page = std::make_unique<pages::ParametersPage>(*shell);
        page->SetMessage([this](const std::string& text, int, int) {
            questions.push_back(text);
            return answer;
        });
        shell->SetPageHooks(shell::kPageParm, page->Hooks());
        shell->Start();
        TickUntilConnected(3);
    }
    sim::SimLine& DeviceLine(uint16_t code) { return *device.Parameters().FindLine(code); }
    // A line's object key is kCharLineKeyBase plus the line's index in the simulator's line list.
    int32_t KeyOf(uint16_t code) {
        const auto& lines = device.Parameters().lines;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].code == code) {
                return pages::kCharLineKeyBase + static_cast<int32_t>(i);
            }
        }
        ADD_FAILURE() << "no line " << code;
        return -1;
    }
    void Show(uint16_t code) {
        // ShowObject may return false while the panel is already shown, and either outcome counts
        // as shown.
        ASSERT_TRUE(page->ShowObject(KeyOf(code)) || page->CharLine().shown);
    }
    const pages::CharLinePanel& Panel() const { return page->CharLine(); }
};

}  // namespace

TEST(PagesCharLinePanel, ShowsTableChooserAndRange) {
    LineRig rig(1);
    sim::SimLine& l = rig.DeviceLine(4803);
    // The defaults are set equal to the five points, so the panel reports the default shown. Cells
    // 5 to 15 are filled with 0,0 up to the capacity of 16, and the valid-point selection is 5 - 1
    // = 4.
    l.points = {{0, 0}, {100, 50}, {40, 10}, {70, 20}, {90, 45}};
    l.defaults = l.points;
    rig.Show(4803);
    const pages::CharLinePanel& p = rig.Panel();
    ASSERT_TRUE(p.shown);
    EXPECT_EQ(p.code, "4803");
    EXPECT_EQ(p.points, "Points=5(16)");
    EXPECT_TRUE(p.defaultShown);
    ASSERT_EQ(p.cells.size(), 16u);
    EXPECT_EQ(p.cells[1], (std::pair<std::string, std::string>{"100", "50"}));
    for (size_t c = 5; c < 16; ++c) {
        EXPECT_EQ(p.cells[c], (std::pair<std::string, std::string>{"0", "0"})) << c;
    }
    EXPECT_EQ(p.validItems.size(), 16u);
    EXPECT_EQ(p.validSelected, 4);
    EXPECT_EQ(p.minX, "0");
    EXPECT_EQ(p.maxX, "100");
    EXPECT_EQ(p.minY, "0");
    EXPECT_EQ(p.maxY, "50");
    EXPECT_EQ(p.plot.stepX, 20);
    EXPECT_EQ(p.plot.stepY, 10);
    // Clearing "Adapt range" shows the line's own range.
    rig.page->SetAutoRange(false);
    EXPECT_FALSE(rig.Panel().autoRange);
    EXPECT_EQ(rig.Panel().maxX, std::to_string(l.maxX));
    EXPECT_EQ(rig.Panel().maxY, std::to_string(l.maxY));
}

TEST(PagesCharLinePanel, SaveSendsTheWholeTableAndTheChosenCount) {
    LineRig rig(1);
    rig.Show(4803);
    // Rows are counted from 1, and columns 1 and 2 are x and y. Row 16 is the last of the 16
    // cells.
    rig.page->LineCellEdited(1, 1, "5");
    rig.page->LineCellEdited(2, 2, "0");
    rig.page->LineCellEdited(16, 2, "-9");
    // Choosing item 2 sets three points in use. The row 16 edit travels in the table but is not
    // part of the device's line afterwards.
    rig.page->ValidPointsChosen(2);
    rig.device.ClearLog();
    EXPECT_TRUE(rig.page->SaveLine());
    EXPECT_EQ(rig.LastSound(), common::SND_DOI);
    const sim::SimLogEntry* w = rig.device.LastLogged(0x51, 0x0002);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Value("pointsInUse"), 3);
    // The write carries all 16 cells of eight bytes plus 12 further bytes, whatever count was
    // chosen.
    EXPECT_EQ(w->payload.size(), 12u + 16 * 8);
    const sim::SimLine& l = rig.DeviceLine(4803);
    ASSERT_EQ(l.points.size(), 3u);
    EXPECT_EQ(l.points[0].first, 5u);
    EXPECT_EQ(l.points[1].second, 0u);
    // The panel shows the line as the device now holds it.
    EXPECT_EQ(rig.Panel().points, "Points=3(16)");
    EXPECT_EQ(rig.Panel().cells[0].first, "5");
}

TEST(PagesCharLinePanel, ACellThatHoldsNoNumberStopsTheSaveAndKeepsTheTable) {
    // Each text gets a fresh rig, so one refused save cannot affect the next. Each text is a
    // different way for a cell to fail parsing.
    for (const char* typed : {"abc", "", "4294967297", "1.5"}) {
        SCOPED_TRACE(typed);
        LineRig rig(1);
        rig.Show(4803);
        const sim::SimLine before = rig.DeviceLine(4803);
        rig.page->LineCellEdited(1, 1, "5");
        rig.page->LineCellEdited(2, 2, typed);
        rig.device.ClearLog();
        EXPECT_FALSE(rig.page->SaveLine());
        EXPECT_EQ(rig.device.LastLogged(0x51, 0x0002), nullptr);
        EXPECT_EQ(rig.DeviceLine(4803).points, before.points);
        EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
        EXPECT_EQ(rig.shell->View().note.rfind("Point 2 y: ", 0), 0u) << rig.shell->View().note;
        // What was typed stays, to be put right.
        EXPECT_EQ(rig.Panel().cells[0].first, "5");
        EXPECT_EQ(rig.Panel().cells[1].second, typed);
    }
}

TEST(PagesCharLinePanel, SaveIsHonestAboutTheDevice) {
    // The device turned the line protected after it was shown: it refuses
    // the save (reply 0), which is a failure, not a success.
    {
        LineRig rig(1);
        rig.Show(4803);
        // The flag is set in the simulator after the panel was read, so the page learns of it only
        // from the reply to the write it sends.
        rig.DeviceLine(4803).flags = sim::SimParameters::kLineProtected;
        EXPECT_FALSE(rig.page->SaveLine());
        EXPECT_EQ(rig.Logged(0x51, 0x0002), 1u);
        EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
    }
    // The link drops on the write.
    {
        LineRig rig(1);
        rig.Show(4803);
        rig.wire.Faults().linkDropAfter = 1;  // the re-read answers, the write does not
        EXPECT_FALSE(rig.page->SaveLine());
        EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
    }
    // A table that would not fit into one frame is not sent at all.
    {
        LineRig rig(1);
        // 9000 points of eight bytes each are too large for one frame, so the save stops before
        // sending.
        rig.DeviceLine(4803).maxPoints = 9000;
        rig.Show(4803);
        ASSERT_EQ(rig.Panel().capacity, 9000u);
        EXPECT_FALSE(rig.page->SaveLine());
        EXPECT_EQ(rig.Logged(0x51, 0x0002), 0u);
        EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
    }
    // A code that does not read back as itself: nothing is sent.
    {
        LineRig rig(1);
        rig.Show(4803);
        // Changing the code in the simulator after showing the line makes the read-back differ
        // from the shown line, so nothing is written.
        rig.DeviceLine(4803).code = 4903;
        EXPECT_FALSE(rig.page->SaveLine());
        EXPECT_EQ(rig.Logged(0x51, 0x0002), 0u);
        EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
    }
}

TEST(PagesCharLinePanel, UnsinkableAndProtectedLines) {
    struct Case {
        int level;
        uint16_t line;  // 4814 unsinkable, 4815 protected in the simulator
        int answer;
        bool buttons;
        bool asked;
        bool written;
    };
    // Level 2 sees an unsinkable line's buttons enabled but saves nothing and is not asked. Level
    // 3 is warned, with a sound, and writes only on OK. A protected line has its buttons disabled
    // at level 2 and saves at level 3 without a question.
    const std::vector<Case> cases = {
        {2, 4814, shell::kAnswerOk, true, false, false},
        {3, 4814, shell::kAnswerCancel, true, true, false},
        {3, 4814, shell::kAnswerOk, true, true, true},
        {2, 4815, shell::kAnswerOk, false, false, false},
        {3, 4815, shell::kAnswerOk, true, false, true},
    };
    for (const Case& c : cases) {
        LineRig rig(c.level);
        rig.answer = c.answer;
        rig.Show(c.line);
        EXPECT_EQ(rig.Panel().buttonsEnabled, c.buttons) << c.level << " " << c.line;
        EXPECT_EQ(rig.page->SaveLine(), c.written) << c.level << " " << c.line;
        EXPECT_EQ(rig.Logged(0x51, 0x0002), c.written ? 1u : 0u) << c.level << " " << c.line;
        EXPECT_EQ(!rig.questions.empty(), c.asked) << c.level << " " << c.line;
        if (c.asked) {
            EXPECT_EQ(rig.questions[0],
                      "Caution: This object can not be restored. Calibration will be lost!\r"
                      "Save anyway?");
            EXPECT_TRUE(rig.Heard(common::SND_MEEPMEEP));
        }
        EXPECT_EQ(rig.LastSound(), c.written ? common::SND_DOI : common::SND_GLUCK);
    }
}

TEST(PagesCharLinePanel, RestoreAsksFirst) {
    for (const int answer : {shell::kAnswerCancel, shell::kAnswerOk}) {
        LineRig rig(1);
        // l refers into the simulator, so the comparison with the defaults below sees what the
        // restore did to the device.
        sim::SimLine& l = rig.DeviceLine(4801);
        l.points = {{1, 2}};
        rig.answer = answer;
        rig.Show(4801);
        EXPECT_FALSE(rig.Panel().defaultShown);
        const bool ok = answer == shell::kAnswerOk;
        EXPECT_EQ(rig.page->RestoreLine(), ok);
        ASSERT_EQ(rig.questions.size(), 1u);
        // The literal is split after the hex escape because a hex escape takes in every following
        // hex digit, and c is one.
        EXPECT_EQ(rig.questions[0],
                  "Kennlinie auf Werkseinstellung zur\xFC"
                  "cksetzen?\rAktuelle Einstellungen gehen dabei verloren!");
        EXPECT_EQ(rig.Logged(0x51, 0x0003), ok ? 1u : 0u);
        EXPECT_EQ(l.points == l.defaults, ok);
        EXPECT_EQ(rig.Panel().defaultShown, ok);
        EXPECT_EQ(rig.LastSound(), ok ? common::SND_DOI : common::SND_GLUCK);
    }
    // The link lost on the restore: no success sound.
    LineRig rig(1);
    rig.Show(4801);
    // The question is still answered OK by default, so only the silent wire makes this restore
    // fail.
    rig.wire.Faults().silent = true;
    EXPECT_FALSE(rig.page->RestoreLine());
    EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
}
