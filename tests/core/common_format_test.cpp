/*
 * Checks the text forms of numbers, durations, sizes, hex and bit strings against exact expected
 * texts, the parsers and predicates that read such texts back, colour scaling and grid steps, and
 * the eight-byte device stamps that are shifted, printed and given an offset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Format.h"

namespace mzt::common {
namespace {

// Every worked example of the text forms in one table: what was called and
// the exact text it must give.
struct TextCase {
    // Label printed on failure, since every got was already computed when the table was built.
    const char* what;
    std::string got;
    std::string expected;
};

// In FormatFixed the part before the point is the width of the integer part and the part after it
// the count of decimals, so 52 with 3.1 gives 5.2 padded to three integer places. A leading 0 pads
// with zeros, a leading minus always prints a sign and a space for zero, a comma becomes the
// decimal mark and spaces in the pattern are ignored. IntText never cuts digits, so 12345 in width
// 3 stays whole, and with zero padding the sign goes before the zeros, as -005.
TEST(CommonFormat, WorkedExamples) {
    // The prefixes 0b, 0D and 0x select binary with a % prefix, zero-padded decimal and hex with a
    // 0x prefix; a negative value in hex shows as its 32-bit pattern, so -1 with 0X2 gives
    // 0xFFFFFFFF. FormatFixed16 keeps the low 16 bits as a signed value: 65535 becomes -1, printed
    // as -0.001, and 0x12345 becomes 0x2345, which is 9029, printed as 902.9.
    const std::vector<TextCase> cases = {
        {"IntText(-5,3,z)", IntText(-5, 3, true), "-005"},
        {"IntText(42,5)", IntText(42, 5, false), "   42"},
        {"IntText(12345,3)", IntText(12345, 3, false), "12345"},
        {"IntText(7,0)", IntText(7, 0, true), "7"},
        {"IntText(min)", IntText(INT64_MIN, 0, false), "-9223372036854775808"},

        {"0.3 of 3012", FormatFixed(3012, "0.3"), "3.012"},
        {"0.3 of 12", FormatFixed(12, "0.3"), "0.012"},
        {"0.3 of -5", FormatFixed(-5, "0.3"), "-0.005"},
        {"0.1 of 123", FormatFixed(123, "0.1"), "12.3"},
        {"0.0 of 45", FormatFixed(45, "0.0"), "45"},
        {"3.1 of 52", FormatFixed(52, "3.1"), "  5.2"},
        {"-0.1 of 7", FormatFixed(7, "-0.1"), "+0.7"},
        {"-0.1 of 0", FormatFixed(0, "-0.1"), " 0.0"},
        {"-0.1 of -7", FormatFixed(-7, "-0.1"), "-0.7"},
        {"0.3 of -1000", FormatFixed(-1000, "0.3"), "-1.000"},
        {"0.3 of 0", FormatFixed(0, "0.3"), "0.000"},
        {"0.6 of 1", FormatFixed(1, "0.6"), "0.000001"},
        {"0,2 of 1234", FormatFixed(1234, "0,2"), "12,34"},
        {" 0 . 2 lower", FormatFixed(1234, " 0 . 2"), "12.34"},
        {"5 of 42", FormatFixed(42, "5"), "   42"},
        {"05 of 42", FormatFixed(42, "05"), "00042"},
        {"03.1 of 52", FormatFixed(52, "03.1"), "005.2"},
        {"3.1 of 0", FormatFixed(0, "3.1"), "  0.0"},
        {"0.3 of INT32_MIN", FormatFixed(INT32_MIN, "0.3"), "-2147483.648"},
        {"0b8 of 5", FormatFixed(5, "0b8"), "%00000101"},
        {"0D4 of 42", FormatFixed(42, "0D4"), "0042"},
        {"0D4 of -42", FormatFixed(-42, "0D4"), "-0042"},
        {"0x4 of 255", FormatFixed(255, "0x4"), "0x00FF"},
        {"0X2 of -1", FormatFixed(-1, "0X2"), "0xFFFFFFFF"},
        {"16: 0.3 of 65535", FormatFixed16(65535, "0.3"), "-0.001"},
        {"16: 0.1 of 0x12345", FormatFixed16(0x12345, "0.1"), "902.9"},

        {"Duration 0", DurationText(0), "0"},
        {"Duration 3723000", DurationText(3723000), "1h 2min 3s"},
        {"Duration 1500", DurationText(1500), "1s 500ms"},
        {"Duration 90061001", DurationText(90061001), "1d 1h 1min 1s"},
        {"Duration 59999", DurationText(59999), "59s 999ms"},
        {"Duration 60000", DurationText(60000), "1min"},
        {"Duration 60001", DurationText(60001), "1min"},
        {"Duration 7", DurationText(7), "7ms"},
        {"Duration 86400000", DurationText(86400000), "1d"},
        {"Duration 3600005", DurationText(3600005), "1h"},
        {"Duration max", DurationText(UINT32_MAX), "49d 17h 2min 47s"},

        {"Size 0", SizeText(0), "0Byte"},
        {"Size 512", SizeText(512), "512Byte"},
        {"Size 1023", SizeText(1023), "1023Byte"},
        {"Size 1024", SizeText(1024), "1KB"},
        {"Size 1536", SizeText(1536), "1KB"},
        {"Size 3965190144", SizeText(3965190144ull), "3GB"},
        {"Size max", SizeText(UINT64_MAX), "15EB"},

        {"Hours 5400 m0", HoursText(5400, 0), "5400s"},
        {"Hours 5400 m1", HoursText(5400, 1), "00001,50"},
        {"Hours 5400 m2", HoursText(5400, 2), "00001,50h"},
        {"Hours 5400 m3", HoursText(5400, 3), "00001518s"},
        {"Hours 5400 m4", HoursText(5400, 4), "00001,500h"},
        {"Hours 3599 m1", HoursText(3599, 1), "00000,99"},
        {"Hours 3599 m4", HoursText(3599, 4), "00000,999h"},
        {"Hours m5", HoursText(1, 5), "Undefined format"},
        {"Hours m-1", HoursText(1, -1), "Undefined format"},

        {"Tick 12345678", TickText(12345678), "12345:678"},
        {"Tick 5", TickText(5), "0:005"},

        {"StampCompact", StampCompact({2024, 1, 2, 3, 4, 5}), "20240102030405"},
        {"DateTime - :", DateTimeText({2024, 1, 2, 3, 4, 5}, '-', ' ', ':'), "2024-01-02 03:04:05"},
        {"DateTime - _ :", DateTimeText({2024, 12, 31, 23, 59, 58}, '-', '_', ':'),
         "2024-12-31_23:59:58"},
        {"DateTime NUL", DateTimeText({2024, 1, 2, 3, 4, 5}, '\0', '\0', '\0'), "20240102030405"},
        {"DateTime zero", DateTimeText({}, '-', ' ', ':'), ""},

        {"HexOf", HexOf(std::string("\x00\x1f\xA6\xff", 4)), "001FA6FF"},
        {"BytesOfHex", BytesOfHex("001fA6FFx"), std::string("\x00\x1f\xA6\xff", 4)},
        {"BytesOfHex bad pair", BytesOfHex("GG41"),
         std::string("\x00"
                     "A",
                     2)},
        {"GroupText status", GroupText("0012ABCD", 2, 2, "-"), "00-12-AB-CD"},
        {"GroupText first 0", GroupText("abcdef", 0, 3, " "), "a bcd ef"},
        {"GroupText short", GroupText("ab", 2, 2, "-"), "ab"},
        {"GroupText 4/4", GroupText("abcdefgh", 4, 4, ":"), "abcd:efgh"},
        {"BinText", BinText(5, 4), "0101"},
        {"BinText 0", BinText(5, 0), ""},
        {"BinText 33", BinText(0x80000001u, 33), "010000000000000000000000000000001"},
    };
    // DurationText leaves out units that are zero, and in these cases milliseconds appear only
    // below one minute: 59999 is 59s 999ms, 60001 is 1min. UINT32_MAX ms is 49d 17h 2min 47s with
    // 295 ms dropped. SizeText divides by powers of 1024 and truncates, so 1536 is 1KB and
    // UINT64_MAX, just under 16 EB, is 15EB.
    for (const TextCase& c : cases) {
        // HoursText reads seconds and truncates, so 3599 s, 0.9997 h, prints as 00000,99; modes 5
        // and -1 give Undefined format. DateTimeText leaves out a NUL separator and gives an empty
        // text for a zero date. BytesOfHex ignores case and a lone trailing character, and turns a
        // pair that is not hex into a zero byte.
        EXPECT_EQ(c.got, c.expected) << c.what;
    }
}

TEST(CommonFormat, NumbersAndChecks) {
    struct DurationCase {
        const char* text;
        uint64_t ms;
    };
    // Units are read in any case and pairs in any order; a space between number and unit or a
    // number without a unit gives 0, while extra spaces between pairs are allowed.
    for (const DurationCase& c : std::vector<DurationCase>{{"10s", 10000},
                                                           {"1h 30min", 5400000},
                                                           {"250ms", 250},
                                                           {"5 min", 0},
                                                           {"2MIN", 120000},
                                                           {"1.5h", 54000000},
                                                           {"2d", 172800000},
                                                           {"1h  1s", 3601000},
                                                           {"", 0},
                                                           {"12", 0},
                                                           {"3ms 2s", 2003}}) {
        EXPECT_EQ(ParseDuration(c.text), c.ms) << c.text;
    }

    EXPECT_FALSE(IsHexText(""));
    EXPECT_TRUE(IsHexText("0x1F"));
    EXPECT_TRUE(IsHexText("abcdef0189"));
    EXPECT_FALSE(IsHexText("12G"));
    EXPECT_FALSE(IsHexText(" 1"));
    EXPECT_FALSE(IsHexText("$FF"));
    // Signs pass only when the second argument is true, and then in any position, as in 1+2-.
    EXPECT_FALSE(IsDecText("", true));
    EXPECT_TRUE(IsDecText("0123", false));
    EXPECT_FALSE(IsDecText("-1", false));
    EXPECT_TRUE(IsDecText("-1", true));
    EXPECT_TRUE(IsDecText("1+2-", true));
    EXPECT_FALSE(IsDecText("1.5", true));

    // Each channel is multiplied by the factor in thousandths and truncated: 0xFF * 750 / 1000 is
    // 191.25, so 0xBF. A result above 0xFF is clamped, as 0xC0 * 1.5 = 288, and a negative factor
    // gives 0. 0x8000000F goes through the resolver first, so 0xF0 halves to 0x78.
    EXPECT_EQ(ScaleColour(0x00FF00, 750), 0x00BF00u);
    EXPECT_EQ(ScaleColour(0x808080, 900), 0x737373u);
    EXPECT_EQ(ScaleColour(0x102030, 2000), 0x204060u);
    EXPECT_EQ(ScaleColour(0xC0C0C0, 1500), 0xFFFFFFu);
    EXPECT_EQ(ScaleColour(0xC0C0C0, -5), 0u);
    // A system colour is resolved first.
    EXPECT_EQ(ScaleColour(0x8000000F, 500, [](uint32_t) { return 0xF0F0F0u; }), 0x787878u);

    struct GridCase {
        int64_t a, b, step;
    };
    // The last case spans 2^63, more than int64_t holds as b - a, and still gets a step of 10^18.
    for (const GridCase& c : std::vector<GridCase>{{0, 73, 10},
                                                   {0, 9, -1},
                                                   {-250, 40, 50},
                                                   {0, 10, 2},
                                                   {0, 100, 20},
                                                   {-9, 9, -1},
                                                   {0, 1000, 200},
                                                   {0, 999, 100},
                                                   {INT64_MIN, 0, 1000000000000000000}}) {
        EXPECT_EQ(GridStep(c.a, c.b), c.step) << c.a << " " << c.b;
    }
}

// --- Device stamps ------------------------------------------------------------------

std::string Stamp(uint8_t sec, uint8_t min, uint8_t hour, uint8_t wd, uint8_t day, uint8_t month,
                  uint8_t year, uint8_t flags = 0) {
    // Bytes in order: seconds, minutes, hours, weekday, day, month, two-digit year, flags; the
    // date and time fields are BCD, so year 0x24 is 2024.
    return std::string{static_cast<char>(sec),  static_cast<char>(min),  static_cast<char>(hour),
                       static_cast<char>(wd),   static_cast<char>(day),  static_cast<char>(month),
                       static_cast<char>(year), static_cast<char>(flags)};
}

// ShiftStamp carries whole minutes through hours, days, months and years, leap February included,
// and keeps seconds, weekday and flags. A stamp it cannot read, such as month 13, 31 April, 29
// February of a common year, a field that is not BCD, fewer than seven bytes, or a result before
// 2000 or after 2099, comes back unchanged.
TEST(CommonDeviceStamp, ShiftAcrossBoundaries) {
    struct Case {
        const char* what;
        std::string in;
        int32_t minutes;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"into the new year", Stamp(0x11, 0x30, 0x23, 2, 0x31, 0x12, 0x24, 0x18), 60,
         Stamp(0x11, 0x30, 0x00, 2, 0x01, 0x01, 0x25, 0x18)},
        {"back to 29 Feb", Stamp(0x00, 0x10, 0x00, 5, 0x01, 0x03, 0x24), -20,
         Stamp(0x00, 0x50, 0x23, 5, 0x29, 0x02, 0x24)},
        {"back to 28 Feb", Stamp(0x00, 0x10, 0x00, 5, 0x01, 0x03, 0x23), -20,
         Stamp(0x00, 0x50, 0x23, 5, 0x28, 0x02, 0x23)},
        {"several days in one step", Stamp(0x59, 0x00, 0x12, 1, 0x30, 0x04, 0x24), 3 * 1440 + 1,
         Stamp(0x59, 0x01, 0x12, 1, 0x03, 0x05, 0x24)},
        {"zero", Stamp(0x01, 0x02, 0x03, 4, 0x05, 0x06, 0x07), 0,
         Stamp(0x01, 0x02, 0x03, 4, 0x05, 0x06, 0x07)},
        {"month out of range", Stamp(0x00, 0x00, 0x00, 0, 0x01, 0x13, 0x24), 60,
         Stamp(0x00, 0x00, 0x00, 0, 0x01, 0x13, 0x24)},
        {"31 April", Stamp(0x00, 0x00, 0x00, 0, 0x31, 0x04, 0x24), 60,
         Stamp(0x00, 0x00, 0x00, 0, 0x31, 0x04, 0x24)},
        {"29 Feb 2023", Stamp(0x00, 0x00, 0x00, 0, 0x29, 0x02, 0x23), 60,
         Stamp(0x00, 0x00, 0x00, 0, 0x29, 0x02, 0x23)},
        {"not BCD", Stamp(0x00, 0x0A, 0x00, 0, 0x01, 0x01, 0x24), 60,
         Stamp(0x00, 0x0A, 0x00, 0, 0x01, 0x01, 0x24)},
        {"all 0xFF", std::string(8, '\xFF'), 60, std::string(8, '\xFF')},
        {"before 2000", Stamp(0x00, 0x10, 0x00, 6, 0x01, 0x01, 0x00), -20,
         Stamp(0x00, 0x10, 0x00, 6, 0x01, 0x01, 0x00)},
        {"after 2099", Stamp(0x00, 0x50, 0x23, 4, 0x31, 0x12, 0x99), 20,
         Stamp(0x00, 0x50, 0x23, 4, 0x31, 0x12, 0x99)},
        {"short", std::string("\x00\x10\x00\x00\x01\x01", 6), 60,
         std::string("\x00\x10\x00\x00\x01\x01", 6)},
        {"seven bytes", Stamp(0, 0x59, 0x23, 0, 0x28, 0x02, 0x24).substr(0, 7), 1,
         Stamp(0, 0x00, 0x00, 0, 0x29, 0x02, 0x24).substr(0, 7)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShiftStamp(c.in, c.minutes), c.out) << c.what;
    }
    // A shift and its reverse give the original back, for any offset in a day.
    const std::string base = Stamp(0x07, 0x45, 0x22, 3, 0x28, 0x02, 0x00);
    // The base is 28 February 2000, a leap year, so steps of 37 minutes over two days each way
    // cross 29 February and 1 March.
    for (int32_t m = -1440 * 2; m <= 1440 * 2; m += 37) {
        EXPECT_EQ(ShiftStamp(ShiftStamp(base, m), -m), base) << m;
    }
}

TEST(CommonDeviceStamp, TextForms) {
    const std::string valid = Stamp(0x05, 0x04, 0x03, 2, 0x02, 0x01, 0x24);
    struct Case {
        const char* what;
        std::string stamp;
        int32_t offset;
        StampTextOptions options;
        std::string text;
    };
    // The offset is applied before printing, so -240 minutes turn 03:04 on 2 January into 23:04 on
    // 1 January, while the weekday comes from its byte and stays TUE. A stamp with flag 0x02, all
    // 0xFF or a field out of range prints as dashes; with the third option it prints without the
    // offset, fields clamped into range and X for the first year digit.
    const std::vector<Case> cases = {
        {"plain", valid, 0, {}, "2024-01-02 03:04:05"},
        {"weekday and T", valid, 0, {true, 'T'}, "2024-01-02T03:04:05 (TUE)"},
        {"shifted by the offset", valid, -240, {true}, "2024-01-01 23:04:05 (TUE)"},
        {"flag 0x02",
         Stamp(0x05, 0x04, 0x03, 2, 0x02, 0x01, 0x24, 0x02),
         0,
         {},
         "-------------------"},
        {"flag 0x02 with weekday",
         Stamp(0x05, 0x04, 0x03, 2, 0x02, 0x01, 0x24, 0x02),
         0,
         {true},
         "------------------- (---)"},
        {"flag 0x02 invalid form",
         Stamp(0x05, 0x04, 0x03, 2, 0x02, 0x01, 0x24, 0x02),
         60,
         {false, ' ', true},
         "X024-01-02 03:04:05"},
        {"all 0xFF", std::string(8, '\xFF'), 0, {true}, "------------------- (---)"},
        {"all 0xFF invalid form",
         std::string(8, '\xFF'),
         0,
         {false, '_', true, true, true},
         "X165-12-31_23:59:59"},
        {"fields out of range",
         Stamp(0x00, 0x61, 0x03, 2, 0x02, 0x01, 0x24),
         60,
         {},
         "-------------------"},
        {"fields out of range, X",
         Stamp(0x00, 0x61, 0x03, 2, 0x00, 0x00, 0x24),
         60,
         {false, ' ', true},
         "X024-01-01 03:59:00"},
        {"S and star",
         Stamp(0x05, 0x04, 0x03, 0, 0x02, 0x01, 0x24, 0x18),
         0,
         {true, ' ', false, true, true},
         "2024-01-02 03:04:05 (SUN)S*"},
        {"star off", valid, 0, {false, ' ', false, true, true}, "2024-01-02 03:04:05 "},
        {"weekday 7",
         Stamp(0x05, 0x04, 0x03, 0xFF, 0x02, 0x01, 0x24),
         0,
         {true},
         "2024-01-02 03:04:05 (SUN)"},
        {"seven bytes", valid.substr(0, 7), 0, {}, "?"},
        {"empty", "", 0, {true}, "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceStampText(c.stamp, c.offset, c.options), c.text) << c.what;
    }
}

// A missing offset counts as 0; a second argument of 1 or 3 adds 60 minutes, so -300 becomes -240,
// while 2 or none leaves it.
TEST(CommonDeviceStamp, OffsetFromParameters) {
    EXPECT_EQ(StampOffsetMinutes(std::nullopt, std::nullopt), 0);
    EXPECT_EQ(StampOffsetMinutes(60, std::nullopt), 60);
    EXPECT_EQ(StampOffsetMinutes(-300, 1), -240);
    EXPECT_EQ(StampOffsetMinutes(-300, 2), -300);
    EXPECT_EQ(StampOffsetMinutes(std::nullopt, 3), 60);
    // Only the low three bits count, 0 and 7 both being SUN: 0xFF gives SUN and 0x0E gives SAT.
    EXPECT_EQ(WeekdayName(1), "MON");
    EXPECT_EQ(WeekdayName(0x0E), "SAT");
}

}  // namespace
}  // namespace mzt::common
