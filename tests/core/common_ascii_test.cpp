// The locale-free letter case helpers: only 'a'..'z' and 'A'..'Z' change
// case. Device texts are Windows-1252, so a byte above 127 such as 0xE4 ("ä")
// and 0xC4 ("Ä") must keep its case and never count as the same letter.
#include <gtest/gtest.h>

#include <string>

#include "common/Ascii.h"

namespace mzt::common {
namespace {

TEST(CommonAscii, BytesAbove127KeepTheirCase) {
    for (int b = 128; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(UpperAscii(c), c) << b;
        EXPECT_EQ(LowerAscii(c), c) << b;
    }
    // "Grüße, Äpfel, ÿ, š" in Windows-1252: only the ASCII letters change.
    EXPECT_EQ(UpperAscii("Gr\xFC\xDF"
                         "e, \xC4pfel, \xFF, \x9A"),
              "GR\xFC\xDF"
              "E, \xC4PFEL, \xFF, \x9A");
}

TEST(CommonAscii, OnlyTheLettersOfAsciiChange) {
    // The neighbours of the letter ranges stay.
    for (char c : std::string("@[`{09 _")) {
        EXPECT_EQ(UpperAscii(c), c) << c;
        EXPECT_EQ(LowerAscii(c), c) << c;
    }
    EXPECT_EQ(UpperAscii('a'), 'A');
    EXPECT_EQ(UpperAscii('z'), 'Z');
    EXPECT_EQ(LowerAscii('A'), 'a');
    EXPECT_EQ(LowerAscii('Z'), 'z');
    EXPECT_EQ(UpperAscii("Mod07.Freq_0050"), "MOD07.FREQ_0050");
}

TEST(CommonAscii, ComparisonsIgnoreOnlyTheCaseOfAsciiLetters) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;     // EqualNoCase(a, b)
        bool contains;  // ContainsNoCase(a, b)
        bool less;      // LessNoCase(a, b)
    };
    const Case cases[] = {
        {"Freq", "fREQ", true, true, false},
        {"\xE4nderung", "\xC4NDERUNG", false, false, false},  // ä is not Ä
        {"\xC4nderung", "\xE4NDERUNG", false, false, true},   // 0xC4 sorts before 0xE4
        {"Drehzahl \xC4nderung", "\xC4NDER", false, true, true},
        {"Drehzahl \xC4nderung", "\xE4nder", false, false, true},
        {"abc\xE4", "ABC\xE4", true, true, false},
        {"zebra", "\xC4pfel", false, false, true},  // bytes above 127 after the letters
        {"Abc", "abd", false, false, true},
        {"abd", "ABC", false, false, false},
        {"ab", "AB ", false, false, true},  // a prefix sorts first
        {"", "", true, true, false},
        {"x", "", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.a + "' vs '" + c.b + "'");
        EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(EqualNoCase(c.b, c.a), c.equal);
        EXPECT_EQ(ContainsNoCase(c.a, c.b), c.contains);
        EXPECT_EQ(LessNoCase(c.a, c.b), c.less);
        if (c.equal) {
            EXPECT_FALSE(LessNoCase(c.b, c.a));
        }
    }
}

}  // namespace
}  // namespace mzt::common
