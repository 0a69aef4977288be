/*
 * Reads a QMT_LoggerData file back as chart series and prepares them for drawing.
 * ParseLoggerRecording takes the series from the sources section and fills each one's x (seconds
 * after the first valid stamp) and y from the data columns. ScaleAsShown divides y by the source
 * list's decimals, ThinSeries cuts a visible range to what a view can draw, RoundTicks picks axis
 * labels and ValueAt reads a series at a time.
 */
#include "sdcard/LoggerChartData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "common/TaggedFile.h"
#include "link/Signals.h"

namespace mzt::sdcard {

namespace {

// Empty fields are kept: "a,,b" gives three parts and "" gives one empty part, so column positions
// stay fixed.
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (true) {
        const size_t comma = line.find(',', at);
        parts.push_back(line.substr(at, comma == std::string_view::npos ? comma : comma - at));
        if (comma == std::string_view::npos) {
            return parts;
        }
        at = comma + 1;
    }
}

bool Digits(std::string_view t, size_t at, size_t n, int& out) {
    if (at + n > t.size()) {
        return false;
    }
    const auto r = std::from_chars(t.data() + at, t.data() + at + n, out);
    return r.ec == std::errc() && r.ptr == t.data() + at + n;
}

// Days relative to 2000-01-01, counting the year from March so the leap day falls last. Example:
// 2000-01-02 gives y 1999, era 4, yoe 399, doy 307, doe 146038, and 584388 + 146038 - 730425 = 1.
int64_t DaysFrom2000(int y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 730425;  // 2000-01-01
}

bool IsHex8(std::string_view t) {
    return t.size() == 8 && std::all_of(t.begin(), t.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

}  // namespace

std::optional<int64_t> LoggerStampSeconds(std::string_view t) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Only the first 19 characters are checked. Example: "2000-01-02 00:00:10" gives 86400 + 10 =
    // 86410.
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' ||
        t[16] != ':' || !Digits(t, 0, 4, y) || !Digits(t, 5, 2, mo) || !Digits(t, 8, 2, d) ||
        !Digits(t, 11, 2, h) || !Digits(t, 14, 2, mi) || !Digits(t, 17, 2, s) || mo < 1 ||
        mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    return DaysFrom2000(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

std::optional<LoggerRecording> ParseLoggerRecording(const std::vector<std::string>& lines) {
    if (lines.empty() || !common::HasFileType(lines[0], "QMT_LoggerData")) {
        return std::nullopt;
    }
    const std::string rule = common::RuleLine();
    const auto data = std::find(lines.begin(), lines.end(), "Section=<SIGNAL_DATA>");
    // The sources follow the data; one before it is no section of this file.
    const auto sources = std::find(data, lines.end(), "Section=<SIGNAL_SOURCES>");
    LoggerRecording rec;
    // A file of the right type without both sections is an empty recording, not nullopt.
    if (data == lines.end() || sources == lines.end()) {
        return rec;  // an empty recording
    }
    // Series are numbered in the order of the Index lines; data column c maps to series c - 2.
    for (auto it = sources + 1; it != lines.end() && it->rfind("Index=<", 0) == 0; ++it) {
        LoggerSeries s;
        s.code = common::FindValue("Code", *it);
        s.label = common::FindValue("Label", *it);
        rec.series.push_back(std::move(s));
    }
    // The data lines: stamp, msc, one column per series.
    std::vector<std::vector<std::string_view>> rows;
    bool allHex = true;
    // The data end at the sources section or at the first rule line after the data section.
    for (auto it = data + 1; it < sources && *it != rule; ++it) {
        if (it->rfind("BLK=<", 0) == 0 || it->rfind("stp=<", 0) == 0) {
            continue;  // block marks and error lines
        }
        std::vector<std::string_view> parts = Split(*it);
        if (parts.size() < 3) {
            continue;
        }
        // Every column after the stamp, msc included, must be empty or 8 hex digits in every row
        // for values to be read as hex; one failure makes all of them decimal.
        for (size_t i = 1; i < parts.size() && allHex; ++i) {
            allHex = parts[i].empty() || IsHex8(parts[i]);
        }
        rows.push_back(std::move(parts));
    }
    rec.hexValues = allHex && !rows.empty();
    bool first = true;
    for (const std::vector<std::string_view>& parts : rows) {
        // Rows without a valid stamp are skipped and not counted; the first valid stamp is time
        // zero.
        const std::optional<int64_t> t = LoggerStampSeconds(parts[0]);
        if (!t) {
            continue;  // no valid time: nowhere to draw it
        }
        if (first) {
            rec.startSeconds = *t;
            first = false;
        }
        ++rec.records;
        const double x = static_cast<double>(*t - rec.startSeconds);
        // Columns beyond the known series and unparsable values add no point, so each series' x
        // and y stay the same length.
        for (size_t c = 2; c < parts.size() && c - 2 < rec.series.size(); ++c) {
            if (parts[c].empty()) {
                continue;
            }
            uint32_t v = 0;
            const auto r = std::from_chars(parts[c].data(), parts[c].data() + parts[c].size(), v,
                                           rec.hexValues ? 16 : 10);
            if (r.ec != std::errc()) {
                continue;
            }
            LoggerSeries& s = rec.series[c - 2];
            s.x.push_back(x);
            s.y.push_back(static_cast<double>(v));
        }
    }
    return rec;
}

void ThinSeries(const std::vector<double>& x, const std::vector<double>& y, double x0, double x1,
                int buckets, std::vector<double>& outX, std::vector<double>& outY) {
    outX.clear();
    outY.clear();
    if (x.empty() || buckets <= 0 || x1 < x0) {
        return;
    }
    // x must be sorted. The range is widened by one point on either side; if it then holds at most
    // 4 points per bucket, everything is copied unthinned.
    size_t begin = static_cast<size_t>(std::lower_bound(x.begin(), x.end(), x0) - x.begin());
    size_t end = static_cast<size_t>(std::upper_bound(x.begin(), x.end(), x1) - x.begin());
    begin = begin > 0 ? begin - 1 : 0;
    end = std::min(end + 1, x.size());
    const size_t n = end - begin;
    if (n <= static_cast<size_t>(buckets) * 4) {
        outX.assign(x.begin() + static_cast<std::ptrdiff_t>(begin),
                    x.begin() + static_cast<std::ptrdiff_t>(end));
        outY.assign(y.begin() + static_cast<std::ptrdiff_t>(begin),
                    y.begin() + static_cast<std::ptrdiff_t>(end));
        return;
    }
    const double width = (x1 - x0) / buckets;
    size_t i = begin;
    while (i < end) {
        // A bucket ends at the first multiple of width above x[i], counted from x0: with x0 0 and
        // width 5, a point at 3 ends it at 5. With zero width each point is a bucket of its own.
        const double bucketEnd =
            width > 0 ? x0 + (std::floor((x[i] - x0) / width) + 1) * width : x[i];
        size_t j = i;
        size_t lo = i, hi = i;
        while (j < end && (x[j] < bucketEnd || j == i)) {
            lo = y[j] < y[lo] ? j : lo;
            hi = y[j] > y[hi] ? j : hi;
            ++j;
        }
        // The kept indices are in x order; equal neighbours, such as a first point that is also
        // the smallest, are written once.
        size_t keep[4] = {i, std::min(lo, hi), std::max(lo, hi), j - 1};
        size_t last = SIZE_MAX;
        for (size_t k : keep) {
            if (k != last) {
                outX.push_back(x[k]);
                outY.push_back(y[k]);
                last = k;
            }
        }
        i = j;
    }
}

void ScaleAsShown(LoggerRecording& recording) {
    const std::vector<pages::SourceEntry> rows = pages::SourceList::Builtin().AllRows();
    for (LoggerSeries& s : recording.series) {
        uint32_t code = 0;
        const auto r = std::from_chars(s.code.data(), s.code.data() + s.code.size(), code, 16);
        if (r.ec != std::errc() || s.code.empty()) {
            continue;
        }
        const auto row = std::find_if(rows.begin(), rows.end(), [code](const auto& e) {
            return (e.code & 0x7FFFFFFFu) == (code & 0x7FFFFFFFu);
        });
        if (row == rows.end()) {
            continue;
        }
        s.unit = row->unit;
        s.decimals = std::max(0, pages::ShownDecimals(row->format));
        // Example: two decimals and a raw 1234 give 12.34. The first source row whose code matches
        // without bit 31 decides.
        const double divisor = std::pow(10.0, s.decimals);
        for (double& v : s.y) {
            v /= divisor;
        }
    }
}

AxisTicks RoundTicks(double lo, double hi, int maxTicks) {
    AxisTicks t;
    if (!(hi > lo) || maxTicks < 1 || !std::isfinite(lo) || !std::isfinite(hi)) {
        t.first = std::isfinite(lo) ? lo : 0;
        return t;
    }
    // Example: 0 to 97 with 5 ticks gives rough 19.4, power 10 and step 20, since 10 is too small;
    // first 0, decimals 0. The 1e-9 slack keeps rounding from pushing an exact fit one step up.
    const double rough = (hi - lo) / maxTicks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    t.step = 10 * power;
    for (const double f : {1.0, 2.0, 5.0}) {
        if (f * power >= rough * (1 - 1e-9)) {
            t.step = f * power;
            break;
        }
    }
    t.first = std::ceil(lo / t.step - 1e-9) * t.step;
    if (t.first == 0) {
        t.first = 0;  // no "-0"
    }
    t.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(t.step) + 1e-9)));
    return t;
}

std::optional<double> ValueAt(const LoggerSeries& s, double t) {
    // upper_bound finds the first point after t, so the one before it is the last at or before t:
    // x {0, 10, 20} and t 10 give y[1].
    const auto it = std::upper_bound(s.x.begin(), s.x.end(), t);
    if (it == s.x.begin()) {
        return std::nullopt;
    }
    return s.y[static_cast<size_t>(it - s.x.begin()) - 1];
}

}  // namespace mzt::sdcard
