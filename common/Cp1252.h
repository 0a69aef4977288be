// The Windows Western code page (1252): device and file texts are 8-bit
// bytes in this code page; widgets show Unicode. Every byte has a code point
// (the five unassigned bytes map to the C1 controls of the same value), so
// bytes -> Unicode -> bytes gives the same bytes back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mzt::common {

char32_t Cp1252ToUnicode(uint8_t byte);
// The byte for a code point, or -1 when the code page has none.
int UnicodeToCp1252(char32_t codePoint);

std::string Cp1252ToUtf8(std::string_view bytes);
// Code points without a byte, and malformed UTF-8, become `replacement`.
std::string Utf8ToCp1252(std::string_view utf8, char replacement = '?');

}  // namespace mzt::common
