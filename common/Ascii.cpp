/*
 * Builds the case-insensitive text helpers on the per-byte UpperAscii and LowerAscii, so every
 * comparison stays locale-free and gives the same result on any system.
 */
#include "common/Ascii.h"

#include <algorithm>

namespace mzt::common {

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = UpperAscii(c);
    }
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    // Both texts are copied into uppercase strings before the search; an empty part is found at
    // position 0.
    return UpperAscii(text).find(UpperAscii(part)) != std::string::npos;
}

bool LessNoCase(std::string_view a, std::string_view b) {
    // Bytes compare as unsigned, so bytes above 127 sort after every ASCII letter.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) <
               static_cast<unsigned char>(LowerAscii(y));
    });
}

}  // namespace mzt::common
