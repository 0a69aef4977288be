// Value format codes: how a device value is shown and how typed text is read
// back, one table per format code.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/TaggedFile.h"
#include "link/ParameterAccess.h"
#include "link/Signals.h"

using namespace mzt::pages;

namespace {

// A device value and the text FormatValue must give for it.
struct Shown {
    int32_t value;
    const char* text;
};
// A typed text and the value ParseValue must give for it.
struct Read {
    const char* text;
    int32_t value;
};
// Every code in codes is checked against every shown and read row of its case.
struct FormatCase {
    std::vector<int> codes;  // codes that share the table
    std::vector<Shown> shown;
    std::vector<Read> read;
};

// Typed texts read as a plain integer.
const std::vector<Read> kIntegerReads = {{"12", 12},  {"-7", -7}, {"12,7", 0}, {"12.7", 0}, {"", 0},
                                         {"TRUE", 0}, {" 5", 0},  {"+5", 5},   {"5-", -5}};

// Codes 9909, 9990 and 9991 show any non-zero value, negatives included, as 1, OK or TRUE. Codes
// with no special rule, 0 and -1 among them, show the plain integer.
const std::vector<FormatCase>& Cases() {
    // Fixed-point reads take a comma or a point. Extra decimals are dropped without rounding
    // ("1.59" is 15 with one decimal), values are cut toward zero ("-3.9" is -3), and text after a
    // number is ignored ("1.5x" is 15). Junk inside the number or a second point gives 0. Codes
    // 9904 to 9906 show decimals but read as plain integers, which give 0 for a decimal sign or a
    // leading space but accept a trailing minus ("5-" is -5).
    static const std::vector<FormatCase> cases = {
        {{9900},
         {{0, "0"}, {12345, "12345"}, {-5, "-5"}, {INT32_MIN, "-2147483648"}},
         {{"12", 12}, {"12,7", 12}, {"12.999", 12}, {"-3.9", -3}, {"", 0}, {"1 2", 0}, {"abc", 0}}},
        {{9901, 3958, 3959, 6062},
         {{0, "0.0"}, {5, "0.5"}, {-5, "-0.5"}, {12345, "1234.5"}, {-12345, "-1234.5"}},
         {{"1,5", 15},
          {"1.5", 15},
          {"1.59", 15},
          {"2", 20},
          {"-0.5", -5},
          {"0.", 0},
          {".5", 5},
          {"", 0},
          {"1.5x", 15},
          {"1x.5", 0}}},
        {{9902},
         {{5, "0.05"}, {-1234, "-12.34"}, {100, "1.00"}},
         {{"1.5", 150}, {"1,234", 123}, {"3", 300}, {"-0,01", -1}}},
        {{9903, 3608, 3609},
         {{12345, "12.345"}, {5, "0.005"}, {-1234, "-1.234"}, {-5, "-0.005"}, {20000, "20.000"}},
         {{"12.3456", 12345},
          {"2", 2000},
          {"-0.5", -500},
          {"0,004", 4},
          {"20", 20000},
          {"1.2.3", 0}}},
        {{9904}, {{12345, "1.2345"}, {-1, "-0.0001"}}, kIntegerReads},
        {{9905}, {{12345, "0.12345"}, {1000000, "10.00000"}}, kIntegerReads},
        {{9906}, {{12345, "0.012345"}, {-7, "-0.000007"}}, kIntegerReads},
        {{9909}, {{0, "0"}, {1, "1"}, {-3, "1"}, {255, "1"}}, kIntegerReads},
        {{9990}, {{0, "FAIL"}, {1, "OK"}, {-1, "OK"}}, kIntegerReads},
        {{9991}, {{0, "FALSE"}, {7, "TRUE"}, {INT32_MIN, "TRUE"}}, kIntegerReads},
        {{6060, 6061, 6070, 0, 9907, 9999, -1},
         {{0, "0"}, {42, "42"}, {-42, "-42"}, {INT32_MAX, "2147483647"}},
         kIntegerReads},
    };
    // The function-local static builds the table once, on first use, and each later call returns
    // the same vector.
    return cases;
}

}  // namespace

TEST(PagesValueFormats, ShowAndReadByFormatCode) {
    for (const FormatCase& c : Cases()) {
        for (int code : c.codes) {
            for (const Shown& s : c.shown) {
                EXPECT_EQ(FormatValue(code, s.value), s.text)
                    << "format " << code << " value " << s.value;
            }
            for (const Read& r : c.read) {
                EXPECT_EQ(ParseValue(code, r.text), r.value)
                    << "format " << code << " text \"" << r.text << "\"";
            }
        }
    }
}

TEST(PagesValueFormats, ShownValuesReadBackUnchanged) {
    // What a fixed-point code shows, it reads back as the same value.
    for (int code : {9900, 9901, 9902, 9903, 3608, 3958, 6062}) {
        // Values near ±2e9 check that long texts such as "2000000.000" for code 9903 parse back
        // without overflow.
        for (int32_t v : {0, 1, -1, 9, -10, 12345, -99999, 2000000000, -2000000000}) {
            EXPECT_EQ(ParseValue(code, FormatValue(code, v)), v) << code << " " << v;
        }
    }
}

TEST(PagesValueFormats, DecimalsPerCode) {
    struct Case {
        int code;
        int shown;
        int read;
    };
    // -1 means the code has no fixed number of decimals on that side. Named values (9909, 9990,
    // 9991) are -1 on both sides, while 9904 to 9906 and the integer codes are -1 on the read side
    // only. Code 3600, which has no entry of its own, shows with 0 decimals.
    const Case cases[] = {
        {9900, 0, 0},  {9901, 1, 1},  {9902, 2, 2},   {9903, 3, 3},   {9904, 4, -1},
        {9905, 5, -1}, {9906, 6, -1}, {9909, -1, -1}, {9990, -1, -1}, {9991, -1, -1},
        {3608, 3, 3},  {3609, 3, 3},  {3958, 1, 1},   {3959, 1, 1},   {6060, 0, -1},
        {6061, 0, -1}, {6062, 1, 1},  {3600, 0, -1},  {9907, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownDecimals(c.code), c.shown) << c.code;
        EXPECT_EQ(ReadDecimals(c.code), c.read) << c.code;
    }
}

TEST(PagesValueFormats, TypedNumbersBeyond32BitsAreRefusedNotWrapped) {
    // Every way a typed text becomes a value: nullopt means refused.
    using Reader = std::function<std::optional<int32_t>(const char*)>;
    const Reader decimal = [](const char* t) { return mzt::common::ParseDecInRange(t); };
    // The hex parser yields an unsigned value, and the cast keeps its 32 bits, so FFFFFFFF is
    // compared by bit pattern. Both the 0x and $ prefixes are read, and leading zeros do not push
    // a value out of range.
    const Reader hex = [](const char* t) -> std::optional<int32_t> {
        const auto v = mzt::common::ParseHexInRange(t);
        return v ? std::optional<int32_t>(static_cast<int32_t>(*v)) : std::nullopt;
    };
    // Each edit mode gets its own reader over EditParseAnswer. Automatic mode reads a 0x text as a
    // 32-bit pattern, so 0xFFFFFFFD is -3. Decimal mode, unlike the plain decimal parser, refuses
    // "12x" and the empty text.
    auto edit = [](EditMode mode) {
        return Reader([mode](const char* t) { return EditParseAnswer(t, mode); });
    };
    // What a bound edit or a limit value edit sends for a typed text.
    auto value = [](int code) {
        return Reader([code](const char* t) -> std::optional<int32_t> {
            // ReadTypedNumber checks the text against the field of the given format code, and a
            // refused text fails Ok() and becomes nullopt.
            const mzt::common::TypedNumber typed =
                mzt::common::ReadTypedNumber(t, ValueField(code));
            return typed.Ok() ? std::optional<int32_t>(static_cast<int32_t>(typed.value))
                              : std::nullopt;
        });
    };
    struct Case {
        const char* path;
        Reader read;
        const char* text;
        std::optional<int32_t> value;
    };
    // Traced for fixed point 3: "2147483.647" scales by 1000 to 2147483647, INT32_MAX, and ".648"
    // is one past it; "2147484" becomes 2147484000 and is refused. Where ParseValue would accept
    // text after the number or cut a fraction, this path refuses the text.
    const std::vector<Case> cases = {
        {"decimal", decimal, "2147483647", INT32_MAX},
        {"decimal", decimal, "2147483648", std::nullopt},
        {"decimal", decimal, "-2147483648", INT32_MIN},
        {"decimal", decimal, "-2147483649", std::nullopt},
        {"decimal", decimal, "4294967356", std::nullopt},  // would wrap to 60
        {"decimal", decimal, "99999999999999999999999", std::nullopt},
        {"decimal", decimal, "+00000000000000000000042", 42},
        {"decimal", decimal, "4294967356x", 0},  // not a number: 0, as before
        {"hexadecimal", hex, "FFFFFFFF", 0xFFFFFFFF},
        {"hexadecimal", hex, "0x100000000", std::nullopt},
        {"hexadecimal", hex, "$0000000012", 0x12},
        {"edit, automatic", edit(EditMode::kAutomatic), "0xFFFFFFFD", -3},
        {"edit, automatic", edit(EditMode::kAutomatic), "0x1FFFFFFFD", std::nullopt},
        {"edit, automatic", edit(EditMode::kAutomatic), "4294967356", std::nullopt},
        {"edit, automatic", edit(EditMode::kAutomatic), "-2147483648", INT32_MIN},
        {"edit, hexadecimal", edit(EditMode::kHexadecimal), "$123456789", std::nullopt},
        {"edit, hexadecimal", edit(EditMode::kHexadecimal), "$12345678", 0x12345678},
        {"edit, decimal", edit(EditMode::kDecimal), "2147483648", std::nullopt},
        {"edit, decimal", edit(EditMode::kDecimal), "12x", std::nullopt},
        {"edit, decimal", edit(EditMode::kDecimal), "", std::nullopt},
        {"fixed point 3", value(9903), "2147483.648", std::nullopt},
        {"fixed point 3", value(9903), "2147483.647", INT32_MAX},
        {"fixed point 3", value(9903), "-2147483.648", INT32_MIN},
        {"fixed point 3", value(9903), "2147484", std::nullopt},          // digits appended
        {"fixed point 3", value(9903), "2147483.6479999", std::nullopt},  // never cut
        {"fixed point 3", value(9903), "2147483.6470000", INT32_MAX},     // zeros are no cut
        {"fixed point 3", value(9903), "1,5", 1500},
        {"fixed point 3", value(9903), "1.5x", std::nullopt},
        {"fixed point 3", value(9903), "abc", std::nullopt},
        {"fixed point 3", value(9903), "", std::nullopt},
        {"fixed point 0", value(9900), "12,7", std::nullopt},
        {"fixed point 1", value(9901), "214748364.8", std::nullopt},
        {"fixed point 0", value(9900), "4294967356.5", std::nullopt},
        {"integer", value(6060), "4294967356", std::nullopt},
        {"integer", value(6060), "-2147483648", INT32_MIN},
        {"integer", value(6060), "12x", std::nullopt},
        {"integer", value(6060), "1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(c.text), c.value) << c.path << " \"" << c.text << "\"";
    }
}
