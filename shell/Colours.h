// Colours as 24-bit numbers with red in the lowest byte. Values that do not
// fit in 24 bits name a colour of the window system's current scheme; the
// window maps them to its palette.
#pragma once

#include <cstdint>

namespace mzt::shell {

using Colour = uint32_t;

inline constexpr Colour kRgbRed = 0x0000FF;
inline constexpr Colour kRgbOrange = 0x0080FF;
inline constexpr Colour kRgbYellow = 0x00FFFF;
inline constexpr Colour kRgbGreen = 0x00FF00;
inline constexpr Colour kRgbDarkGreen = 0x008000;
inline constexpr Colour kRgbSilver = 0xC0C0C0;
inline constexpr Colour kRgbWhite = 0xFFFFFF;

inline constexpr Colour kSystemColour = 0x80000000;
inline constexpr Colour kColourButtonFace = kSystemColour | 15;
inline constexpr Colour kColourWindow = kSystemColour | 5;
inline constexpr Colour kColourWindowText = kSystemColour | 8;

inline constexpr bool IsSystemColour(Colour c) {
    return c > 0xFFFFFF;
}

// (r, g, b) as a colour number.
inline constexpr Colour Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<Colour>(r) | (static_cast<Colour>(g) << 8) | (static_cast<Colour>(b) << 16);
}

}  // namespace mzt::shell
