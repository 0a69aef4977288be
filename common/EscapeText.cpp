/*
 * Escapes control bytes as \xNN in one shared loop. A flag alone decides whether backslashes are
 * doubled too, and the two public forms differ only in that flag.
 */
#include "common/EscapeText.h"

namespace mzt::common {

namespace {

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

std::string Escape(std::string_view text, bool backslash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsControl(c)) {
            // Writes the high nibble, then the low one, in uppercase: a tab (0x09) becomes \x09.
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else if (backslash && c == '\\') {
            out += "\\\\";
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::string EscapeDeviceText(std::string_view text) {
    return Escape(text, true);
}

std::string EscapeControlBytes(std::string_view text) {
    return Escape(text, false);
}

}  // namespace mzt::common
