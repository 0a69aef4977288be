// Locale-free letter case for 8-bit texts: only 'a'..'z' and 'A'..'Z' change
// case; every other byte (digits, signs, bytes above 127) stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace mzt::common {

constexpr char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string UpperAscii(std::string_view text);

// Same length and the same bytes after UpperAscii.
bool EqualNoCase(std::string_view a, std::string_view b);
// `part` occurs in `text` after UpperAscii of both (an empty part always does).
bool ContainsNoCase(std::string_view text, std::string_view part);
// Lexicographic order of the bytes after LowerAscii, as unsigned bytes.
bool LessNoCase(std::string_view a, std::string_view b);

}  // namespace mzt::common
