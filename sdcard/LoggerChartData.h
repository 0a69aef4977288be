// A logger data file read back for drawing: one series of (time, value)
// points per signal, and a thinning of a series to what a view of a given
// width can show. The file itself is never changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mzt::sdcard {

struct LoggerSeries {
    std::string code;       // 8 hexadecimal digits
    std::string label;      // from the signal sources section, may be empty
    std::vector<double> x;  // seconds since the first record
    std::vector<double> y;
    // Set by ScaleAsShown: the unit ("" when unknown) and the decimals of y.
    std::string unit;
    int decimals = 0;
};

struct LoggerRecording {
    std::vector<LoggerSeries> series;
    int64_t startSeconds = 0;  // the first record's time stamp, seconds since 2000-01-01
    bool hexValues = false;    // values were written as 8 hexadecimal digits
    size_t records = 0;
};

// Reads the lines of a QMT_LoggerData file; nullopt when it is not one.
std::optional<LoggerRecording> ParseLoggerRecording(const std::vector<std::string>& lines);

// Scales the values as the pages show the signal: a code of the source
// list (bit 31, the difference mode, ignored) takes the unit of its row and
// the decimals of its value format (the raw value divided by ten to their
// power); any other code keeps its raw values and has no unit.
void ScaleAsShown(LoggerRecording& recording);

// Round ticks for an axis from lo to hi: the step is 1, 2 or 5 times a
// power of ten and gives at most `maxTicks` steps over the range, the first
// tick is the smallest multiple of the step at or above lo, and `decimals`
// are the digits after the point that the step needs.
struct AxisTicks {
    double first = 0;
    double step = 1;
    int decimals = 0;
};
AxisTicks RoundTicks(double lo, double hi, int maxTicks);

// Seconds since 2000-01-01 00:00:00 of a data line's stamp text
// "YYYY-MM-DD hh:mm:ss" (anything after it ignored); nullopt when it is no
// valid stamp.
std::optional<int64_t> LoggerStampSeconds(std::string_view text);

// The points of (x, y) within [x0, x1] thinned to at most 4 per bucket of
// `buckets`: first, smallest, largest and last, in x order, so that peaks
// stay visible. The neighbours just outside the range are kept so lines
// reach the view's edges.
void ThinSeries(const std::vector<double>& x, const std::vector<double>& y, double x0, double x1,
                int buckets, std::vector<double>& outX, std::vector<double>& outY);

// The value at time `t`: that of the last point at or before it; nullopt
// before the first point.
std::optional<double> ValueAt(const LoggerSeries& s, double t);

}  // namespace mzt::sdcard
