// The pure parts of the characteristic line panel: the drawing range, the
// mapping of values to pixels and the grid positions. Everything computes
// in 64 bits, so lines whose values reach the 32-bit limits draw and end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/TypedNumber.h"
#include "link/Catalog.h"

namespace mzt::pages {

// Colours of the drawing, red in the lowest byte.
inline constexpr uint32_t kPlotBackground = 0xF0F0F0;
inline constexpr uint32_t kPlotOrigin = 0xFFFF00;
inline constexpr uint32_t kPlotGrid = 0xE0E0E0;
inline constexpr uint32_t kPlotAxes = 0xFF0000;
inline constexpr uint32_t kPlotPoint = 0x0000FF;
inline constexpr uint32_t kPlotLine = 0x008000;
inline constexpr uint32_t kPlotFrame = 0xC0C0C0;
inline constexpr int kPlotOriginRadius = 5;
inline constexpr int kPlotPointSize = 4;

struct PlotRange {
    int64_t minX = 0;
    int64_t maxX = 0;
    int64_t minY = 0;
    int64_t maxY = 0;

    bool operator==(const PlotRange&) const = default;
};

// The range the line is drawn in: with `adapt` the smallest and largest x
// and y over the valid points (all 0 without any), else the line's own
// minimum and maximum.
PlotRange LinePlotRange(const link::CHAR_DATA& line, bool adapt);

// Pixel column of x in a picture `width` wide: (x - minX)(W - 1)/(maxX -
// minX) cut towards zero, 0 when the range is empty. A value far outside
// the range is held a few pictures beyond the edge, so the result always
// fits a drawing coordinate.
int64_t PlotColumn(int64_t x, int64_t minX, int64_t maxX, int width);
// Pixel row of y: H - 1 - (y - minY)(H - 1)/(maxY - minY), H - 1 for an
// empty range; held like the column.
int64_t PlotRow(int64_t y, int64_t minY, int64_t maxY, int height);

// Where grid lines go for a range and step: s, 2s, ... while below `max`,
// then -s, -2s, ... while above `min`. None for a step of 0 or less.
std::vector<int64_t> GridPositions(int64_t min, int64_t max, int64_t step);

// What the panel draws, as plain values.
struct LinePlot {
    PlotRange range;
    int64_t stepX = -1;  // GridStep of the x range, -1 for no grid
    int64_t stepY = -1;
    // The valid points; only drawn when the point block holds exactly
    // valid points x 8 bytes.
    bool drawPoints = false;
    std::vector<link::CharPoint> points;

    bool operator==(const LinePlot&) const = default;
};
LinePlot MakeLinePlot(const link::CHAR_DATA& line, bool adapt);

// The "Valid points" chooser: "1" to the capacity, or the single item "???"
// for a capacity of 0; the selection is valid points - 1 limited to the
// items present.
std::vector<std::string> ValidPointItems(uint32_t capacity);
int ValidPointSelection(uint32_t validPoints, uint32_t capacity);

// The point block a save sends: x and y of every table column up to
// `capacity`, as 32-bit little-endian values; columns the table lacks are 0.
// Every cell must hold a whole signed 32-bit number: otherwise nullopt, and
// `problem` names the first cell refused and why ("Point 3 y: Not a number:
// ..."), so that nothing is sent.
std::optional<link::Bytes> PointBlockOfCells(
    const std::vector<std::pair<std::string, std::string>>& cells, uint32_t capacity,
    std::string& problem);

}  // namespace mzt::pages
