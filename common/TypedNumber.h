// Numbers the user types into a field or an input dialog. Unlike the file
// readers (ParseDec, ParseHex), nothing here turns text that is no number
// into 0, wraps a number beyond 32 bits or cuts decimals: the whole text must
// be the number, in the field's form, and lie in the field's range; anything
// else is refused with the reason, so that nothing is sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mzt::common {

enum class NumberForm {
    kDecimal,      // optional sign, decimal digits
    kHexadecimal,  // optional "0x", "0X" or "$", hexadecimal digits
    kFixedPoint,   // optional sign, digits, "." or "," and up to `decimals` digits
};

// A field's form and range. A fixed-point value is an integer scaled by
// 10^decimals (1.5 with 3 decimals is 1500); the range is in those units.
struct NumberField {
    NumberForm form = NumberForm::kDecimal;
    int decimals = 0;
    int64_t minimum = INT32_MIN;
    int64_t maximum = INT32_MAX;
};

inline constexpr NumberField kUnsigned32{NumberForm::kDecimal, 0, 0, UINT32_MAX};
inline constexpr NumberField kHex32{NumberForm::kHexadecimal, 0, 0, UINT32_MAX};

enum class TypedProblem {
    kNone,
    kEmpty,            // nothing but spaces
    kNotANumber,       // anything that is not a number of the form
    kTooManyDecimals,  // more decimals than the field keeps (trailing zeros aside)
    kOutOfRange,       // outside the field's range, also beyond 32 or 64 bits
};

struct TypedNumber {
    TypedProblem problem = TypedProblem::kNone;
    int64_t value = 0;  // when problem is kNone
    bool Ok() const { return problem == TypedProblem::kNone; }
};

// Reads `text` (spaces and tabs around it are allowed) as the field says.
TypedNumber ReadTypedNumber(std::string_view text, const NumberField& field);

// A value of the field as the user would type it: "-720", "12.500", "0x1F".
std::string TypedValueText(int64_t value, const NumberField& field);
// "-720..720", "0.000..50.000", "0x0..0xFFFFFFFF".
std::string NumberRangeText(const NumberField& field);
// What a refusal tells the user: the reason, then the form and range
// expected, e.g. "Not a number: enter a whole number in -720..720".
std::string TypedHint(TypedProblem problem, const NumberField& field);

}  // namespace mzt::common
