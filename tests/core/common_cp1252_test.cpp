/*
 * Checks the Windows-1252 conversions both ways: each byte maps to a code point and back, a whole
 * string survives a trip through UTF-8, and input that has no Windows-1252 byte or is not
 * well-formed UTF-8 gives a replacement character.
 */
#include <gtest/gtest.h>

#include "common/Cp1252.h"

namespace mzt::common {
namespace {

TEST(CommonCp1252, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
        // A byte that does not map back makes back differ from b, and the streamed b names it.
        const int back = UnicodeToCp1252(Cp1252ToUnicode(static_cast<uint8_t>(b)));
        EXPECT_EQ(back, b) << b;
    }
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(CommonCp1252, KnownLetters) {
    // Broken bar (field separator), German letters, euro sign, typographic quotes.
    EXPECT_EQ(Cp1252ToUtf8("\xA6"), "\u00A6");
    EXPECT_EQ(Cp1252ToUtf8("Gr\xF6\xDF"
                           "e \xC4\xD6\xDC"),
              "Größe ÄÖÜ");
    EXPECT_EQ(Cp1252ToUtf8("\x80 \x93x\x94 \x99"), "€ “x” ™");
    EXPECT_EQ(Utf8ToCp1252("€ “Größe” ¦"),
              "\x80 \x93Gr\xF6\xDF"
              "e\x94 \xA6");
}

TEST(CommonCp1252, UnmappableAndMalformedInput) {
    EXPECT_EQ(UnicodeToCp1252(U'\u4E2D'), -1);
    EXPECT_EQ(Utf8ToCp1252("a中b"), "a?b");
    EXPECT_EQ(Utf8ToCp1252("a😀b", '_'), "a_b");
    // Truncated sequence, stray continuation byte, overlong form.
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");
    // One broken sequence gives one replacement, and the byte after it, such as z, is still read
    // on its own.
    EXPECT_EQ(Utf8ToCp1252("\x80z"), "?z");
    EXPECT_EQ(Utf8ToCp1252("\xC0\xAFz"), "?z");
    EXPECT_EQ(Utf8ToCp1252("\xE2\x82z"), "?z");
}

}  // namespace
}  // namespace mzt::common
