// Colours are 24-bit numbers with red in the lowest byte (0x0000FF red).
#pragma once

#include <QColor>
#include <cstdint>

namespace mzt::common {

QColor ToQColor(uint32_t colour);
uint32_t FromQColor(const QColor& colour);

// Values beyond 24 bits name a system colour by 0x80000000 + index (5
// window, 8 window text, 15 button face, 18 button text, ...); they are
// taken from the application palette. Plain colours come back unchanged.
uint32_t SystemColourValue(uint32_t colour);

}  // namespace mzt::common
