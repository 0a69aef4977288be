// A logger data file read back into series for the chart, the thinning
// that keeps peaks, the values scaled as the pages show them, and round
// axis ticks.
#include <gtest/gtest.h>

#include "common/TaggedFile.h"
#include "sdcard/LoggerChartData.h"

namespace mzt::sdcard {
namespace {

// Wraps the given lines as the data section of a logger data file. Before them come a header with
// the file type, filter and data sections. After them come a sources section, which names source 0
// Speed (code 0000000A) and source 1 with an empty label, and a closing rule line.
std::vector<std::string> File(const std::vector<std::string>& data) {
    const std::string rule = common::RuleLine();
    std::vector<std::string> l = {"FileType=<QMT_LoggerData>",
                                  rule,
                                  "READ DLOG_A data x",
                                  "FileType=<QMT_LoggerData>",
                                  rule,
                                  "Section=<SIGNAL_FILTER>",
                                  rule,
                                  "Section=<SIGNAL_DATA>"};
    l.insert(l.end(), data.begin(), data.end());
    for (const char* s :
         {"Section=<SIGNAL_SOURCES>", "Index=<0> Code=<0000000A> Label=<Speed> Trigger=<time>",
          "Index=<1> Code=<0000000B> Label=<> Trigger=<diff>"}) {
        l.emplace_back(s);
    }
    l.push_back(rule);
    return l;
}

TEST(LoggerChartData, SeriesFromTheDataLines) {
    // The times run across midnight: 23:59:59, 00:00:01 and 00:00:02 give x values of 0, 2 and 3.
    // The column right after the time is not plotted, and the next two feed series 0 and 1; an
    // empty or absent field adds no point. The BLK and stp lines and the stamp's S* suffix do not
    // stop parsing.
    const std::optional<LoggerRecording> r = ParseLoggerRecording(
        File({"BLK=<00001802>", "2026-01-01 23:59:59,0,5,7", "2026-01-02 00:00:01,125,,9",
              "stp=<2026-01-02 00:00:01> msc=<0> cnt=<00000099> ERROR IN BLOCK(00001802)",
              "2026-01-02 00:00:02S*,250,6", "------------------- ,0,1,1"}));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->hexValues);
    EXPECT_EQ(r->records, 3u);  // the line without a valid time is left out
    ASSERT_EQ(r->series.size(), 2u);
    EXPECT_EQ(r->series[0].label, "Speed");
    EXPECT_EQ(r->series[0].x, (std::vector<double>{0, 3}));
    EXPECT_EQ(r->series[0].y, (std::vector<double>{5, 6}));
    EXPECT_EQ(r->series[1].x, (std::vector<double>{0, 2}));
    EXPECT_EQ(r->series[1].y, (std::vector<double>{7, 9}));

    const std::optional<LoggerRecording> hex =
        ParseLoggerRecording(File({"2026-01-01 00:00:00,0000007D,000000FF,FFFFFFFF"}));
    ASSERT_TRUE(hex);
    EXPECT_TRUE(hex->hexValues);
    EXPECT_EQ(hex->series[0].y, std::vector<double>{255});
    EXPECT_EQ(hex->series[1].y, std::vector<double>{4294967295.0});

    // Another file type gives no recording at all.
    EXPECT_FALSE(ParseLoggerRecording({"FileType=<QMT_EventData>"}));
    // Sections out of order (a damaged file): no series, and nothing read
    // past the end.
    const std::optional<LoggerRecording> odd = ParseLoggerRecording(
        {"FileType=<QMT_LoggerData>", "Section=<SIGNAL_SOURCES>", "Index=<0> Code=<1>",
         "Section=<SIGNAL_DATA>", "2026-01-01 00:00:00,0,5"});
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->series.empty());
    // Seconds count from 2000-01-01 00:00:00. Since 2000 is a leap year, 1 March is 31 + 29 = 60
    // days on. Month 13 gives no value.
    EXPECT_EQ(LoggerStampSeconds("2000-01-01 00:00:01"), 1);
    EXPECT_EQ(LoggerStampSeconds("2000-03-01 00:00:00"), 60 * 86400);
    EXPECT_FALSE(LoggerStampSeconds("2000-13-01 00:00:00"));
}

TEST(LoggerChartData, ThinningKeepsPeaksAndEdges) {
    std::vector<double> x, y;
    // A sawtooth of period 7 over 100000 points, with one high spike and one low spike; thinning
    // must keep both spikes and the two ends.
    for (int i = 0; i < 100000; ++i) {
        x.push_back(i);
        y.push_back(i == 51234 ? 1e6 : (i == 70001 ? -1e6 : i % 7));
    }
    std::vector<double> tx, ty;
    ThinSeries(x, y, 0, 99999, 500, tx, ty);
    EXPECT_LE(tx.size(), 2000u);
    EXPECT_NE(std::find(ty.begin(), ty.end(), 1e6), ty.end());
    EXPECT_NE(std::find(ty.begin(), ty.end(), -1e6), ty.end());
    EXPECT_TRUE(std::is_sorted(tx.begin(), tx.end()));
    EXPECT_EQ(tx.front(), 0);
    EXPECT_EQ(tx.back(), 99999);
    // A zoomed range keeps one point on each side of it.
    ThinSeries(x, y, 100.5, 110.5, 500, tx, ty);
    EXPECT_EQ(tx.front(), 100);
    EXPECT_EQ(tx.back(), 111);
    EXPECT_EQ(tx.size(), 12u);

    // ValueAt holds the last point at or before the query: no value before x 0, 2 at 19.9, and the
    // last value past the end.
    LoggerSeries s{"0000000A", "", {0, 10, 20}, {1, 2, 3}, "", 0};
    EXPECT_FALSE(ValueAt(s, -1));
    EXPECT_EQ(ValueAt(s, 0), 1);
    EXPECT_EQ(ValueAt(s, 19.9), 2);
    EXPECT_EQ(ValueAt(s, 500), 3);
}

TEST(LoggerChartData, ValuesAreScaledAndNamedAsThePagesShowThem) {
    struct Case {
        const char* code;
        double raw;
        std::string unit;
        int decimals;
        double shown;
    };
    // Decimals follow the source's format column: 9900 gives 0, 9901 gives 1 (125 shows as 12.5)
    // and 9903 gives 3 (1500 shows as 1.5). Codes from rows of different operating modes are all
    // found, and bit 31 does not change the look-up.
    const Case cases[] = {
        {"401A0030", 1234, "Hz", 0, 1234},  // FreqA, whole numbers
        {"401A0070", 125, "Hz", 1, 12.5},   // Frequency, one decimal
        {"C01A0070", 125, "Hz", 1, 12.5},   // the same logged as a difference
        {"401A0072", -37, "rpm", 1, -3.7},  // Revo
        {"401A0055", 1500, "", 3, 1.5},     // Freq_(A/B), a ratio without a unit
        {"0000000A", 42, "", 0, 42},        // not in the source list: raw
        {"", 42, "", 0, 42},                // no code at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LoggerRecording rec;
        rec.series.push_back({c.code, "x", {0}, {c.raw}, "", 0});
        ScaleAsShown(rec);
        EXPECT_EQ(rec.series[0].unit, c.unit);
        EXPECT_EQ(rec.series[0].decimals, c.decimals);
        EXPECT_DOUBLE_EQ(rec.series[0].y[0], c.shown);
    }
}

TEST(LoggerChartData, TicksFallOnRoundValues) {
    struct Case {
        double lo, hi;
        int maxTicks;
        double first, step;
        int decimals;
    };
    // Each case's step is 1, 2 or 5 times a power of ten. For 0..7213 in at most 8 intervals the
    // step is 1000 (7.2 intervals). For 0.3..0.97 in 5 it is 0.2, with the first multiple at 0.4.
    // For 199.9..200.1 in 8 it is 0.05, with two decimals.
    const Case cases[] = {
        {0, 7213, 8, 0, 1000, 0},    {1000, 1049, 8, 1000, 10, 0},
        {0.3, 0.97, 5, 0.4, 0.2, 1}, {-12.5, 37.2, 10, -10, 5, 0},
        {-0.05, 1.05, 8, 0, 0.2, 1}, {199.9, 200.1, 8, 199.9, 0.05, 2},
        {5, 5, 8, 5, 1, 0},  // no range: one tick at the value
        {7, 3, 8, 7, 1, 0},  // a reversed range likewise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        const AxisTicks t = RoundTicks(c.lo, c.hi, c.maxTicks);
        EXPECT_NEAR(t.first, c.first, 1e-9);
        EXPECT_NEAR(t.step, c.step, 1e-12);
        EXPECT_EQ(t.decimals, c.decimals);
        // For a real range, no more than maxTicks steps span it, the first tick lies inside it,
        // and one step below the first tick would fall outside it.
        if (c.hi > c.lo) {
            EXPECT_LE((c.hi - c.lo) / t.step, c.maxTicks + 1e-9);
            EXPECT_GE(t.first, c.lo - 1e-9);
            EXPECT_LT(t.first - t.step, c.lo);
        }
    }
}

}  // namespace
}  // namespace mzt::sdcard
