/*
 * Checks how ReadTypedNumber turns typed text into an integer for a NumberField, and how TypedHint
 * and TypedValueText turn a field back into text. A NumberField carries a form, a count of
 * decimals and a minimum and maximum of the stored integer. Fixed-point text is stored scaled by
 * ten to the decimals, so "12.5" with 3 decimals is 12500. A reading yields either a value or a
 * TypedProblem, and the hint is built from that problem, the form, the decimals and the range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TypedNumber.h"

namespace mzt::common {
namespace {

// A default NumberField reads decimal whole numbers over the whole int32 range, as the last hint
// case shows with -2147483648..2147483647.
constexpr NumberField kInt32{};
constexpr NumberField kUtc{NumberForm::kDecimal, 0, -720, 720};
// Three decimals, so the stored range 0..50000 is 0.000..50.000 as typed, and "50.001" is 50001,
// one past the top.
constexpr NumberField kMilliAmps{NumberForm::kFixedPoint, 3, 0, 50000};
// Zero decimals in fixed-point form still take a point or comma: "12,0" reads as 12 because
// trailing zero decimals cost nothing, while "12,7" needs a decimal the field lacks.
constexpr NumberField kWhole{NumberForm::kFixedPoint, 0, INT32_MIN, INT32_MAX};
constexpr NumberField kWord{NumberForm::kHexadecimal, 0, 0, 0xFFFF};

TEST(CommonTypedNumber, OnlyAWholeNumberOfTheFormInTheRangeIsTaken) {
    struct Case {
        const char* what;
        NumberField field;
        const char* text;
        TypedProblem problem;
        // Only checked when problem is kNone, so failing cases leave 0 here as filler.
        int64_t value;
    };
    // 4294967297 is 2^32 + 1, which would read as 1 if cut to 32 bits, so these cases show that
    // overflow is reported as kOutOfRange rather than wrapping. Long runs of leading zeros still
    // read, so the digit count alone does not decide overflow.
    const std::vector<Case> cases = {
        {"plain", kInt32, "60", TypedProblem::kNone, 60},
        {"spaces around", kInt32, " \t-60 ", TypedProblem::kNone, -60},
        {"plus", kInt32, "+7", TypedProblem::kNone, 7},
        {"leading zeros", kInt32, "+00000000000000000000042", TypedProblem::kNone, 42},
        {"empty", kInt32, "", TypedProblem::kEmpty, 0},
        {"blank", kInt32, "   ", TypedProblem::kEmpty, 0},
        {"letters after", kInt32, "12x", TypedProblem::kNotANumber, 0},
        {"letters", kInt32, "abc", TypedProblem::kNotANumber, 0},
        {"sign alone", kInt32, "-", TypedProblem::kNotANumber, 0},
        {"two signs", kInt32, "--5", TypedProblem::kNotANumber, 0},
        {"sign inside", kInt32, "1-2", TypedProblem::kNotANumber, 0},
        {"space inside", kInt32, "1 2", TypedProblem::kNotANumber, 0},
        {"fraction", kInt32, "1.5", TypedProblem::kNotANumber, 0},
        {"hex in decimal", kInt32, "0x10", TypedProblem::kNotANumber, 0},
        {"largest", kInt32, "2147483647", TypedProblem::kNone, INT32_MAX},
        {"smallest", kInt32, "-2147483648", TypedProblem::kNone, INT32_MIN},
        {"beyond 32 bits", kInt32, "4294967297", TypedProblem::kOutOfRange, 0},
        {"just beyond", kInt32, "2147483648", TypedProblem::kOutOfRange, 0},
        {"far beyond", kInt32, "99999999999999999999999999", TypedProblem::kOutOfRange, 0},
        {"far below", kInt32, "-99999999999999999999999999", TypedProblem::kOutOfRange, 0},
        {"in range", kUtc, "-720", TypedProblem::kNone, -720},
        {"above range", kUtc, "721", TypedProblem::kOutOfRange, 0},
        {"below range", kUtc, "-721", TypedProblem::kOutOfRange, 0},
        {"mA", kMilliAmps, "12.5", TypedProblem::kNone, 12500},
        {"mA comma", kMilliAmps, "12,5", TypedProblem::kNone, 12500},
        {"mA whole", kMilliAmps, "50", TypedProblem::kNone, 50000},
        {"mA point first", kMilliAmps, ".5", TypedProblem::kNone, 500},
        {"mA point last", kMilliAmps, "5.", TypedProblem::kNone, 5000},
        {"mA trailing zeros", kMilliAmps, "1.5000000", TypedProblem::kNone, 1500},
        {"mA too fine", kMilliAmps, "1.2345", TypedProblem::kTooManyDecimals, 0},
        {"mA negative", kMilliAmps, "-3", TypedProblem::kOutOfRange, 0},
        {"mA above", kMilliAmps, "50.001", TypedProblem::kOutOfRange, 0},
        {"mA two points", kMilliAmps, "1.2.3", TypedProblem::kNotANumber, 0},
        {"mA point alone", kMilliAmps, ".", TypedProblem::kNotANumber, 0},
        {"mA beyond 32 bits", kMilliAmps, "4294967297", TypedProblem::kOutOfRange, 0},
        {"no decimals kept", kWhole, "12,0", TypedProblem::kNone, 12},
        {"no decimals kept, one typed", kWhole, "12,7", TypedProblem::kTooManyDecimals, 0},
        {"hex", kWord, "0x1F", TypedProblem::kNone, 0x1F},
        {"hex dollar", kWord, "$ff", TypedProblem::kNone, 0xFF},
        {"hex bare", kWord, "FFFF", TypedProblem::kNone, 0xFFFF},
        {"hex above", kWord, "0x10000", TypedProblem::kOutOfRange, 0},
        {"hex prefix alone", kWord, "0x", TypedProblem::kNotANumber, 0},
        {"hex junk", kWord, "1G", TypedProblem::kNotANumber, 0},
        {"hex sign", kWord, "-1", TypedProblem::kNotANumber, 0},
        {"hex 32 bits", kHex32, "0xFFFFFFFF", TypedProblem::kNone, 0xFFFFFFFF},
        {"hex beyond 32 bits", kHex32, "0x100000000", TypedProblem::kOutOfRange, 0},
        {"hex far beyond", kHex32, "0x10000000000000000000000000000001", TypedProblem::kOutOfRange,
         0},
        {"unsigned", kUnsigned32, "4294967295", TypedProblem::kNone, 0xFFFFFFFF},
        {"unsigned beyond", kUnsigned32, "4294967297", TypedProblem::kOutOfRange, 0},
        {"unsigned negative", kUnsigned32, "-1", TypedProblem::kOutOfRange, 0},
    };
    // Every case checks the problem, and the value only when there is none.
    for (const Case& c : cases) {
        const TypedNumber typed = ReadTypedNumber(c.text, c.field);
        EXPECT_EQ(typed.problem, c.problem) << c.what << " \"" << c.text << "\"";
        if (c.problem == TypedProblem::kNone) {
            EXPECT_EQ(typed.value, c.value) << c.what << " \"" << c.text << "\"";
        }
    }
}

// Each hint gives the reason, then the form and range in the field's own units.
TEST(CommonTypedNumber, TheHintNamesTheReasonTheFormAndTheRange) {
    struct Case {
        TypedProblem problem;
        NumberField field;
        const char* hint;
    };
    // With 1 decimal the stored range -5..5 is shown as -0.5..0.5, and "decimal" is singular;
    // hexadecimal ranges are shown with a 0x prefix.
    const std::vector<Case> cases = {
        {TypedProblem::kNotANumber, kUtc, "Not a number: enter a whole number in -720..720"},
        {TypedProblem::kEmpty, kUtc, "Empty, nothing sent: enter a whole number in -720..720"},
        {TypedProblem::kOutOfRange, kMilliAmps,
         "Out of range: enter a number with up to 3 decimals in 0.000..50.000"},
        {TypedProblem::kTooManyDecimals, NumberField{NumberForm::kFixedPoint, 1, -5, 5},
         "Too many decimals: enter a number with up to 1 decimal in -0.5..0.5"},
        {TypedProblem::kOutOfRange, kWord,
         "Out of range: enter a hexadecimal number in 0x0..0xFFFF"},
        {TypedProblem::kOutOfRange, kInt32,
         "Out of range: enter a whole number in -2147483648..2147483647"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypedHint(c.problem, c.field), c.hint);
    }
    // TypedValueText scales back by the field's decimals and pads with zeros: -1500 at 3 decimals
    // gives "-1.500", 7 gives "0.007".
    EXPECT_EQ(TypedValueText(-1500, kMilliAmps), "-1.500");
    EXPECT_EQ(TypedValueText(7, kMilliAmps), "0.007");
}

}  // namespace
}  // namespace mzt::common
