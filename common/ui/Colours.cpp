/*
 * Converts between 24-bit colour numbers, red in the lowest byte, and QColor, and resolves
 * system-colour numbers through the current application palette.
 */
#include "common/ui/Colours.h"

#include <QGuiApplication>
#include <QPalette>

namespace mzt::common {

QColor ToQColor(uint32_t colour) {
    // Example: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF; the top byte is dropped.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

uint32_t FromQColor(const QColor& colour) {
    return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
           (static_cast<uint32_t>(colour.blue()) << 16);
}

uint32_t SystemColourValue(uint32_t colour) {
    // Any value up to 0xFFFFFF is a plain colour; a larger one is read by its lowest byte alone,
    // so 0x80000008 gives index 8 and the palette's Text colour.
    if (colour <= 0xFFFFFFu) {
        return colour;
    }
    const QPalette palette = QGuiApplication::palette();
    QPalette::ColorRole role = QPalette::Button;
    switch (colour & 0xFFu) {
        case 5:  // window
            role = QPalette::Base;
            break;
        case 8:  // window text
            role = QPalette::Text;
            break;
        case 13:  // highlight
            role = QPalette::Highlight;
            break;
        case 14:  // highlighted text
            role = QPalette::HighlightedText;
            break;
        case 16:  // button shadow
            role = QPalette::Mid;
            break;
        case 18:  // button text
            role = QPalette::ButtonText;
            break;
        case 20:  // button highlight
            role = QPalette::Light;
            break;
        default:  // 15 button face and anything unknown
            role = QPalette::Button;
            break;
    }
    // The palette is read on each call, so the result follows the palette in force at that moment.
    return FromQColor(palette.color(role));
}

}  // namespace mzt::common
