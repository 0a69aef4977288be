/*
 * Checks the text and timing helpers behind the shell's progress display. ProgressPercentText and
 * RemainingText format a fraction and a count of seconds. RemainingEstimator keeps a smoothed
 * projection of the total time across calls to Step. ProgressDisplay ties these to three panels
 * and a bar, and counts nested Begin and End calls so that only the outermost pair shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/Progress.h"

namespace mzt::shell {
namespace {

// Percents are truncated, not rounded: 999 of 1000 is 99% and 1 of 2000 is 0.0%. A maximum of zero
// or below gives no text, a negative position reads as 0.0%, and the largest 32-bit values still
// give 100%.
TEST(ShellProgressPercent, TenthsBelowTenPercentThenWholePercent) {
    struct Case {
        int64_t position;
        int64_t maximum;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, 1000, "0.0%"},    {5, 1000, "0.5%"},
        {99, 1000, "9.9%"},   {100, 1000, "10%"},
        {150, 1000, "15%"},   {999, 1000, "99%"},
        {1000, 1000, "100%"}, {1, 3, "33%"},
        {1, 7, "14%"},        {1, 2000, "0.0%"},
        {5, 0, ""},           {5, -1, ""},
        {-5, 1000, "0.0%"},   {2147483647, 2147483647, "100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressPercentText(c.position, c.maximum), c.text)
            << c.position << "/" << c.maximum;
    }
}

// Below a minute the seconds round to the nearest ten; 1 to 4 show as 5 sec and 0 gives no text.
// From 55 to 89 the text is 1 min. Above that, 90, 150 and 179 all give 2 min, and 180 gives 3
// min.
TEST(ShellProgressRemaining, TextsBySeconds) {
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, ""},          {1, "5 sec"},   {4, "5 sec"},   {5, "10 sec"},  {14, "10 sec"},
        {15, "20 sec"},   {24, "20 sec"}, {25, "30 sec"}, {34, "30 sec"}, {35, "40 sec"},
        {44, "40 sec"},   {45, "50 sec"}, {54, "50 sec"}, {55, "1 min"},  {89, "1 min"},
        {90, "2 min"},    {149, "2 min"}, {150, "2 min"}, {179, "2 min"}, {180, "3 min"},
        {3600, "60 min"},
    };
    for (const auto& [r, text] : cases) {
        EXPECT_EQ(RemainingText(r), text) << r;
    }
}

// Step takes elapsed milliseconds, position and maximum. Each step blends the projection elapsed *
// maximum / position into the estimate with weight 1/8, and returns whole seconds left once the
// estimate may be shown.
TEST(ShellProgressEstimator, SmoothsTheProjectedTotal) {
    RemainingEstimator est;
    EXPECT_EQ(est.Step(4000, 100, 1000), std::nullopt);  // too early for anything
    EXPECT_EQ(est.Estimate(), std::nullopt);
    // First estimate 6000 * 3/2 = 9000, projected 30000: (7 * 9000 + 30000) / 8.
    EXPECT_EQ(est.Step(6000, 200, 1000), std::nullopt);  // not yet shown before 10 s
    EXPECT_EQ(est.Estimate(), 11625);
    // Projected 24000: (7 * 11625 + 24000) / 8 = 13171; remaining 1171 ms.
    EXPECT_EQ(est.Step(12000, 500, 1000), 1);
    EXPECT_EQ(est.Estimate(), 13171);
}

TEST(ShellProgressEstimator, EarlyQuarterIsPaddedAndOverrunIsZero) {
    RemainingEstimator early;
    // Estimate (7 * 16500 + 110000) / 8 = 28187; position 100 of a quarter of
    // 250 adds 150 * (28187 * 35 / 100) / 250 = 5919.
    EXPECT_EQ(early.Step(11000, 100, 1000), (28187 + 5919 - 11000) / 1000);

    RemainingEstimator late;
    // The estimate becomes 8625 after this step and 10046 after the next, both below the 20000 ms
    // elapsed, so the remainder is reported as 0 rather than a negative value.
    late.Step(6000, 999, 1000);
    EXPECT_EQ(late.Step(20000, 1000, 1000), 0);  // estimate below the elapsed time

    RemainingEstimator huge;
    // The raw projection 6000 * 2000000000 / 1 is capped at 2147483647 before the blend.
    huge.Step(6000, 1, 2000000000);
    EXPECT_EQ(huge.Estimate(), (7 * 9000 + 2147483647LL) / 8);  // projection limited
}

// Begin returns true and Step shows only at nesting level one. End returns true only when it
// closes that level; it then clears the text panels and fills the bar to its maximum.
TEST(ShellProgressDisplay, OnlyTheOutermostPairShows) {
    ProgressDisplay p;
    EXPECT_TRUE(p.Begin("Read", 1000, 0, false, "Log"));
    EXPECT_EQ(p.Panel2(), "Read");
    EXPECT_EQ(p.Panel3(), "0%");
    EXPECT_EQ(p.BarMaximum(), 1000);

    EXPECT_FALSE(p.Begin("Inner", 10, 50, false, ""));
    p.Step(7, 60);  // the inner display's step is not shown
    EXPECT_EQ(p.Panel3(), "0%");
    EXPECT_EQ(p.Panel2(), "Read");
    EXPECT_FALSE(p.End());
    EXPECT_TRUE(p.Running());

    p.Step(5, 100);
    EXPECT_EQ(p.Panel3(), "0.5%");
    EXPECT_EQ(p.BarPosition(), 5);
    p.Step(150, 200);
    EXPECT_EQ(p.Panel3(), "15%");

    EXPECT_TRUE(p.End());
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(p.Panel2(), "");
    EXPECT_EQ(p.Panel3(), "");
    EXPECT_EQ(p.BarPosition(), 1000);
    EXPECT_FALSE(p.End());  // surplus end
    EXPECT_EQ(p.Nesting(), 0);
    EXPECT_TRUE(p.Begin("Again", 10, 0, false, ""));  // a surplus end did not swallow a level
}

// The third Begin argument is the start time, so 7000 and 13000 mean 6000 and 12000 ms elapsed.
// One second left shows as "5 sec". Step returns true only when panel 1's text changes, and End
// puts back the last Begin argument.
TEST(ShellProgressDisplay, EstimationShowsRemainingTimeInPanelOne) {
    ProgressDisplay p;
    ASSERT_TRUE(p.Begin("Dump", 1000, 1000, true, "Log"));
    EXPECT_EQ(p.Panel1(), "?");
    EXPECT_FALSE(p.Step(200, 7000));  // estimated, not yet shown
    EXPECT_EQ(p.Panel1(), "?");
    EXPECT_TRUE(p.Step(500, 13000));  // 1171 ms left
    EXPECT_EQ(p.Panel1(), "5 sec");
    EXPECT_FALSE(p.Step(510, 13100));  // still "5 sec": no change
    EXPECT_TRUE(p.End());
    EXPECT_EQ(p.Panel1(), "Log");

    // With estimation off, panel 1 stays empty and Step never reports a change.
    ProgressDisplay off;
    off.Begin("Dump", 1000, 0, false, "Log");
    off.Step(200, 6000);
    EXPECT_FALSE(off.Step(500, 12000));
    EXPECT_EQ(off.Panel1(), "");
}

}  // namespace
}  // namespace mzt::shell
