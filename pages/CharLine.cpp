/*
 * Turns a characteristic line into plain drawing values, and table cells back into a point block.
 * Every coordinate passes through Held and Scaled, which hold values to ±2^40 and the offset to
 * five spans of the range. PlotColumn and PlotRow therefore give bounded pixel positions whatever
 * the line holds. MakeLinePlot joins LinePlotRange, GridStep and the point decoding into one
 * LinePlot. The chooser helpers map valid point counts to items, and PointBlockOfCells reads the
 * cells x then y into the block a save sends.
 */
#include "pages/CharLine.h"

#include <algorithm>

#include "common/Format.h"
#include "common/TaggedFile.h"
#include "link/Payload.h"

namespace mzt::pages {

using namespace mzt::link;

namespace {

// Values are 32-bit on the wire; held well inside 64 bits so that no
// difference or product below can overflow.
constexpr int64_t kValueLimit = int64_t{1} << 40;
// Upper bound on a picture dimension used as a factor; a larger width or height is taken as this
// many pixels.
constexpr int kPictureLimit = 1 << 20;

// Clamps to ±2^40, far beyond any 32-bit value, so a difference of two held values stays near
// 2^41.
int64_t Held(int64_t v) {
    return std::clamp(v, -kValueLimit, kValueLimit);
}

// (v - from) * (pixels - 1) / (to - from), cut towards zero; the offset is
// held within five spans of the range either way.
int64_t Scaled(int64_t v, int64_t from, int64_t to, int pixels) {
    // Example: v 50, from 0, to 100, pixels 201 gives span 100, offset 50, scale 200, so the
    // result is 50 * 200 / 100 = 100.
    v = Held(v);
    from = Held(from);
    to = Held(to);
    const int64_t span = to - from;
    if (span == 0) {
        return 0;
    }
    // The reach keeps a value far outside the range within five pictures: v 10000 on 0..100 is
    // held at offset 500, giving 5 * (pixels - 1).
    const int64_t reach = 5 * (span < 0 ? -span : span);
    const int64_t offset = std::clamp(v - from, -reach, reach);
    // A pixel count of 0 or less gives scale 0, so every value then maps to pixel 0.
    const int64_t scale = std::clamp(pixels, 1, kPictureLimit) - 1;
    return offset * scale / span;
}

}  // namespace

// With adapt the range comes from CharPointRange over the valid points; otherwise it is the
// minimum and maximum the line itself states.
PlotRange LinePlotRange(const CHAR_DATA& line, bool adapt) {
    PlotRange r;
    if (adapt) {
        const CharRange c = CharPointRange(line);
        r.minX = c.minX;
        r.maxX = c.maxX;
        r.minY = c.minY;
        r.maxY = c.maxY;
    } else {
        r.minX = line.minimumX;
        r.maxX = line.maximumX;
        r.minY = line.minimumY;
        r.maxY = line.maximumY;
    }
    return r;
}

int64_t PlotColumn(int64_t x, int64_t minX, int64_t maxX, int width) {
    return Scaled(x, minX, maxX, width);
}

int64_t PlotRow(int64_t y, int64_t minY, int64_t maxY, int height) {
    // Rows grow downwards, so y is flipped: maxY lands on row 0 and minY on the bottom row.
    // Example: height 101 and y equal to maxY give Scaled 100, so the row is 0.
    const int64_t bottom = std::clamp(height, 1, kPictureLimit) - 1;
    return bottom - Scaled(y, minY, maxY, height);
}

// 0 itself is never a position. Example: min -25, max 35, step 10 gives 10, 20, 30, then -10, -20.
std::vector<int64_t> GridPositions(int64_t min, int64_t max, int64_t step) {
    std::vector<int64_t> out;
    if (step <= 0) {
        return out;
    }
    min = Held(min);
    max = Held(max);
    // The step comes from the larger end of the range, so each side holds
    // at most about ten lines; the bound keeps any other step finite too.
    constexpr size_t kMostLines = 64;
    // The first loop stops at 64 entries and the second at 128 in total, so each side gets at most
    // 64 positions.
    for (int64_t v = step; v < max && out.size() < kMostLines; v += step) {
        out.push_back(v);
    }
    for (int64_t v = -step; v > min && out.size() < 2 * kMostLines; v -= step) {
        out.push_back(v);
    }
    return out;
}

LinePlot MakeLinePlot(const CHAR_DATA& line, bool adapt) {
    LinePlot p;
    p.range = LinePlotRange(line, adapt);
    p.stepX = common::GridStep(p.range.minX, p.range.maxX);
    p.stepY = common::GridStep(p.range.minY, p.range.maxY);
    // Points are decoded only when the block length equals pointsInUse times kCharPointSize; a
    // short or longer block still yields the range and grid, but no points.
    p.drawPoints = line.currentPoints.size() == size_t{line.pointsInUse} * kCharPointSize;
    if (p.drawPoints) {
        p.points.reserve(line.pointsInUse);
        for (size_t i = 0; i < line.pointsInUse; ++i) {
            p.points.push_back(CharPointAt(line.currentPoints, i));
        }
    }
    return p;
}

std::vector<std::string> ValidPointItems(uint32_t capacity) {
    if (capacity == 0) {
        return {"???"};
    }
    std::vector<std::string> items;
    items.reserve(capacity);
    for (uint32_t i = 1; i <= capacity; ++i) {
        items.push_back(std::to_string(i));
    }
    return items;
}

int ValidPointSelection(uint32_t validPoints, uint32_t capacity) {
    const int64_t items = capacity == 0 ? 1 : capacity;
    return static_cast<int>(std::clamp<int64_t>(int64_t{validPoints} - 1, 0, items - 1));
}

std::optional<Bytes> PointBlockOfCells(
    const std::vector<std::pair<std::string, std::string>>& cells, uint32_t capacity,
    std::string& problem) {
    Bytes block;
    block.reserve(size_t{capacity} * kCharPointSize);
    // Points beyond the cells the table gave are written as x 0, y 0, so the block always holds
    // capacity points.
    for (uint32_t i = 0; i < capacity; ++i) {
        if (i >= cells.size()) {
            PlPutLong(block, 0);
            PlPutLong(block, 0);
            continue;
        }
        // Reads x first, then y, for each point; the first cell that fails to read ends the whole
        // block with nullopt.
        for (const bool y : {false, true}) {
            const common::NumberField field;
            const common::TypedNumber typed =
                common::ReadTypedNumber(y ? cells[i].second : cells[i].first, field);
            if (!typed.Ok()) {
                problem = "Point " + std::to_string(i + 1) + (y ? " y: " : " x: ") +
                          common::TypedHint(typed.problem, field);
                return std::nullopt;
            }
            // The cast keeps the two's-complement bits of a negative number, so the 32-bit value
            // goes out unchanged.
            PlPutLong(block, static_cast<uint32_t>(typed.value));
        }
    }
    return block;
}

}  // namespace mzt::pages
