/*
 * Turns a typed text into a checked integer for a NumberField. ReadTypedNumber trims the text,
 * takes off a hex prefix or a sign, adds the digits into a capped 64-bit magnitude, scales
 * fixed-point values by 10^decimals and then tests the field's range. TypedValueText writes a
 * value back in the same form, NumberRangeText builds the range from two such texts, and TypedHint
 * joins a problem with that range into the message the user sees.
 */
#include "common/TypedNumber.h"

#include <algorithm>

namespace mzt::common {

namespace {

// Magnitudes stop growing here: far beyond every field, still far from the
// end of 64 bits, so that no run of digits can wrap the range check.
constexpr uint64_t kMagnitudeCap = uint64_t{1} << 62;

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Returns the digit's value or -1; a letter counts only when the base admits it, e.g. 'A' in base
// 10 gives 10, which is not below 10, so -1.
int DigitOf(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') {
        d = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
    }
    return d < base ? d : -1;
}

// Adds digits to `magnitude`; false for a character that is no digit.
bool Accumulate(std::string_view digits, int base, uint64_t& magnitude) {
    for (char c : digits) {
        const int d = DigitOf(c, base);
        if (d < 0) {
            return false;
        }
        const uint64_t digit = static_cast<uint64_t>(d);
        const uint64_t radix = static_cast<uint64_t>(base);
        // Saturates: once the next step would pass the cap, the magnitude becomes the cap and
        // stays there for every later digit, because (cap - digit) / radix is below the cap. Empty
        // digits leave the magnitude as it was and return true.
        magnitude =
            magnitude > (kMagnitudeCap - digit) / radix ? kMagnitudeCap : magnitude * radix + digit;
    }
    return true;
}

// n of 0 or less gives 1.
uint64_t PowerOfTen(int n) {
    uint64_t p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

// A fixed-point field with no decimals is described as a whole number.
std::string FormText(const NumberField& field) {
    switch (field.form) {
        case NumberForm::kHexadecimal:
            return "a hexadecimal number";
        case NumberForm::kFixedPoint:
            if (field.decimals > 0) {
                return "a number with up to " + std::to_string(field.decimals) +
                       (field.decimals == 1 ? " decimal" : " decimals");
            }
            break;
        case NumberForm::kDecimal:
            break;
    }
    return "a whole number";
}

}  // namespace

TypedNumber ReadTypedNumber(std::string_view text, const NumberField& field) {
    std::string_view t = Trimmed(text);
    if (t.empty()) {
        return {TypedProblem::kEmpty, 0};
    }
    bool negative = false;
    uint64_t magnitude = 0;
    if (field.form == NumberForm::kHexadecimal) {
        // A bare "0x" or "$" leaves nothing and is refused as not a number.
        if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            t.remove_prefix(2);
        } else if (t.front() == '$') {
            t.remove_prefix(1);
        }
        if (t.empty() || !Accumulate(t, 16, magnitude)) {
            return {TypedProblem::kNotANumber, 0};
        }
    } else {
        // Only one sign is taken; in "+-5" the second sign reaches Accumulate and is refused.
        if (t.front() == '+' || t.front() == '-') {
            negative = t.front() == '-';
            t.remove_prefix(1);
        }
        std::string_view whole = t;
        std::string_view fraction;
        bool point = false;
        if (field.form == NumberForm::kFixedPoint) {
            // Either "." or "," is the point, whichever comes first; a second point falls into the
            // fraction and fails there as no digit.
            const size_t at = t.find_first_of(".,");
            if (at != std::string_view::npos) {
                point = true;
                whole = t.substr(0, at);
                fraction = t.substr(at + 1);
            }
        }
        // "." or "-" alone leaves both parts empty and is refused; "5." and ".5" pass, an empty
        // part counting as 0.
        if ((whole.empty() && fraction.empty()) || !Accumulate(whole, 10, magnitude)) {
            return {TypedProblem::kNotANumber, 0};
        }
        if (point) {
            uint64_t decimals = 0;
            // This pass only checks that the fraction is all digits; its value is read again
            // below.
            if (!Accumulate(fraction, 10, decimals)) {
                return {TypedProblem::kNotANumber, 0};
            }
            const size_t kept = static_cast<size_t>(std::max(field.decimals, 0));
            // Digits beyond the kept ones may only be zeros: with 3 decimals "1.2500" passes as
            // "250", while "1.2501" gives kTooManyDecimals.
            std::string_view cut = fraction.size() > kept ? fraction.substr(kept) : "";
            if (cut.find_first_not_of('0') != std::string_view::npos) {
                return {TypedProblem::kTooManyDecimals, 0};
            }
            fraction = fraction.substr(0, std::min(kept, fraction.size()));
        }
        if (field.form == NumberForm::kFixedPoint) {
            const int kept = std::max(field.decimals, 0);
            uint64_t part = 0;
            // Example with 3 decimals and "1.5": part 5 times 10^(3-1) gives 500, and the
            // magnitude becomes 1 * 1000 + 500 = 1500.
            Accumulate(fraction, 10, part);
            part *= PowerOfTen(kept - static_cast<int>(fraction.size()));
            const uint64_t scale = PowerOfTen(kept);
            magnitude = magnitude > (kMagnitudeCap - part) / scale ? kMagnitudeCap
                                                                   : magnitude * scale + part;
        }
    }
    // A magnitude at the cap means the digits overflowed; since the cap is 2^62, converting a
    // magnitude below it to int64_t and negating it cannot overflow.
    if (magnitude >= kMagnitudeCap) {
        return {TypedProblem::kOutOfRange, 0};
    }
    const int64_t value =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    // The range is in the field's units, so a fixed-point bound of 50000 with 3 decimals means
    // 50.000.
    if (value < field.minimum || value > field.maximum) {
        return {TypedProblem::kOutOfRange, 0};
    }
    return {TypedProblem::kNone, value};
}

std::string TypedValueText(int64_t value, const NumberField& field) {
    if (field.form == NumberForm::kHexadecimal) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string digits;
        // Unsigned negation gives the magnitude even for the most negative int64_t.
        uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        // do-while so that 0 still writes one digit, "0x0".
        do {
            digits.insert(digits.begin(), kDigits[v % 16]);
            v /= 16;
        } while (v != 0);
        return (value < 0 ? "-0x" : "0x") + digits;
    }
    // A fixed-point field with 0 decimals falls through to plain decimal text.
    if (field.form == NumberForm::kFixedPoint && field.decimals > 0) {
        const uint64_t scale = PowerOfTen(field.decimals);
        const uint64_t magnitude =
            value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        std::string fraction = std::to_string(magnitude % scale);
        // Pads the remainder to the decimals: 1500 with 3 decimals gives "1.500", and 5 gives "5"
        // padded to "005", so "0.005".
        fraction.insert(0, static_cast<size_t>(field.decimals) - fraction.size(), '0');
        return (value < 0 ? "-" : "") + std::to_string(magnitude / scale) + "." + fraction;
    }
    return std::to_string(value);
}

std::string NumberRangeText(const NumberField& field) {
    return TypedValueText(field.minimum, field) + ".." + TypedValueText(field.maximum, field);
}

std::string TypedHint(TypedProblem problem, const NumberField& field) {
    // For example "Out of range: enter a number with up to 3 decimals in 0.000..50.000".
    const std::string expected = "enter " + FormText(field) + " in " + NumberRangeText(field);
    switch (problem) {
        case TypedProblem::kEmpty:
            return "Empty, nothing sent: " + expected;
        case TypedProblem::kNotANumber:
            return "Not a number: " + expected;
        case TypedProblem::kTooManyDecimals:
            return "Too many decimals: " + expected;
        case TypedProblem::kOutOfRange:
            return "Out of range: " + expected;
        case TypedProblem::kNone:
            break;
    }
    // kNone has no hint and gives an empty text.
    return {};
}

}  // namespace mzt::common
