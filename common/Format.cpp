/*
 * Text formatting and parsing shared by the program: integer and fixed-point texts, durations,
 * sizes, hex and binary texts, colours, grid steps and the device's BCD time stamps. The stamp
 * functions build on each other. StampFieldsValid checks the BCD fields. ShiftStamp moves a valid
 * stamp by minutes using LeapYear, MonthDays and DaysBeforeYear. DeviceStampText shifts and prints
 * the stamp. FormatFixed reads a compact format text, and FormatFixed16 narrows its value first.
 * No function keeps state between calls.
 */
#include "common/Format.h"

#include <algorithm>

#include "common/Ascii.h"
#include "common/TaggedFile.h"

namespace mzt::common {

// A packed BCD byte holds two decimal digits, the high nibble first: 0x59 gives 59, and ToBcd(59)
// gives 0x59. Only 0..99 round-trip.
int FromBcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 15);
}
uint8_t ToBcd(int v) {
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

// Digits are prepended from the low nibble up. The do-while gives at least one digit, so
// HexDigits(0, 0) is "0", and HexDigits(0x1A, 4) is "001A". A longer value is never cut to
// minDigits.
std::string HexDigits(uint64_t value, int minDigits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(out.size()) < minDigits) {
        out.insert(0, static_cast<size_t>(minDigits) - out.size(), '0');
    }
    return out;
}

namespace {

constexpr int kMaxWidth = 256;
constexpr int kMaxDecimals = 30;

bool BcdOk(uint8_t b) {
    return (b >> 4) <= 9 && (b & 15) <= 9;
}

bool LeapYear(int year) {
    return year % 4 == 0;
}  // years 2000..2099

int MonthDays(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Sums the days of the years before `year`, so DaysBeforeYear(100) is the upper bound ShiftStamp
// checks against.
int64_t DaysBeforeYear(int year) {  // year 0..100 counted from 2000
    int64_t days = 0;
    for (int y = 0; y < year; ++y) {
        days += LeapYear(y) ? 366 : 365;
    }
    return days;
}

uint8_t Byte(std::string_view s, size_t i) {
    return static_cast<uint8_t>(s[i]);
}

std::string Two(int v) {
    return IntText(v, 2, true);
}

}  // namespace

std::string IntText(int64_t value, int width, bool zeroFill) {
    // Negating through uint64_t keeps INT64_MIN from overflowing. The sign stays outside the
    // width, so IntText(-7, 3, true) gives "-007".
    uint64_t magnitude =
        value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    width = std::min(width, kMaxWidth);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), zeroFill ? '0' : ' ');
    }
    return value < 0 ? "-" + digits : digits;
}

std::string FormatFixed(int32_t value, std::string_view format) {
    std::string f;
    // Spaces are dropped and letters uppercased, so "0d 5" reads as "0D5".
    for (char c : UpperAscii(format)) {
        if (c != ' ') {
            f.push_back(c);
        }
    }
    // 0B, 0D or 0X selects a fixed radix with the digit count clamped to 0..64. Value 26 gives
    // "%011010" with "0B6", "0026" with "0D4" and "0x001A" with "0X4". B and X print negative
    // values as their 32-bit pattern.
    if (f.size() >= 2 && f[0] == '0' && (f[1] == 'B' || f[1] == 'D' || f[1] == 'X')) {
        int m = std::clamp(ParseDec(std::string_view(f).substr(2)), 0, 64);
        switch (f[1]) {
            case 'B':
                return "%" + BinText(static_cast<uint32_t>(value), m);
            case 'D':
                return IntText(value, m, true);
            default:
                return "0x" + HexDigits(static_cast<uint32_t>(value), m);
        }
    }

    std::string sign = value < 0 ? "-" : "";
    // A leading '-' asks for a sign on every value: '+' for positive values, a space for zero, and
    // '-' stays for negative ones.
    if (!f.empty() && f[0] == '-') {
        f.erase(0, 1);
        if (value > 0) {
            sign = "+";
        } else if (value == 0) {
            sign = " ";
        }
    }
    bool keepZeros = false;
    // A leading '0', after any '-', keeps the integer part's leading zeros instead of blanking
    // them.
    if (!f.empty() && f[0] == '0') {
        f.erase(0, 1);
        keepZeros = true;
    }
    // The separator is ',' when the format contains one, else '.'. The digits before it give the
    // integer width, and the digits after it give the decimals, clamped to 0..30.
    char separator = f.find(',') != std::string::npos ? ',' : '.';
    size_t at = f.find(separator);
    std::string_view whole = std::string_view(f).substr(0, at);
    int intWidth = whole.empty() ? 0 : ParseDec(whole);
    int decimals = at == std::string::npos ? 0 : ParseDec(std::string_view(f).substr(at + 1));
    decimals = std::clamp(decimals, 0, kMaxDecimals);

    // Uses 64 bits so that INT32_MIN negates without overflow.
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    // The magnitude is zero-filled to the integer width (1..10) plus the decimals, then the
    // separator goes in that many digits from the right. For 1234 with "4.2" this gives "001234",
    // then "0012.34", then "  12.34" after blanking.
    std::string text = IntText(magnitude, std::clamp(intWidth, 1, 10) + decimals, true);
    if (decimals > 0) {
        text.insert(text.size() - static_cast<size_t>(decimals), 1, separator);
    }
    // Blanking stops at the first non-zero digit and never touches the last integer digit, so 0
    // with "4.2" prints "   0.00".
    if (!keepZeros && intWidth > 1) {
        for (int i = 0; i < intWidth - 1 && i < static_cast<int>(text.size()) && text[i] == '0';
             ++i) {
            text[i] = ' ';
        }
    }
    return sign + text;
}

std::string FormatFixed16(int32_t value, std::string_view format) {
    // Only the low 16 bits count, read as signed: 0xFFFF prints as -1, and 0x18000 as -32768.
    return FormatFixed(static_cast<int16_t>(static_cast<uint16_t>(value)), format);
}

std::string DurationText(uint32_t ms) {
    if (ms == 0) {
        return "0";
    }
    const uint32_t d = ms / 86400000u;
    const uint32_t h = (ms / 3600000u) % 24;
    const uint32_t min = (ms / 60000u) % 60;
    const uint32_t s = (ms / 1000u) % 60;
    const uint32_t r = ms % 1000;
    std::string out;
    auto part = [&out](uint32_t v, const char* unit) {
        if (v == 0) {
            return;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += std::to_string(v) + unit;
    };
    // Shows the largest non-zero unit and the units below it down to seconds, skipping zero parts.
    // Milliseconds appear only below one minute. So 90061001 gives "1d 1h 1min 1s", 1500 gives "1s
    // 500ms" and 3600000 gives "1h".
    if (d > 0) {
        part(d, "d");
        part(h, "h");
        part(min, "min");
        part(s, "s");
    } else if (h > 0) {
        part(h, "h");
        part(min, "min");
        part(s, "s");
    } else if (min > 0) {
        part(min, "min");
        part(s, "s");
    } else if (s > 0) {
        part(s, "s");
        part(r, "ms");
    } else {
        part(r, "ms");
    }
    return out;
}

uint64_t ParseDuration(std::string_view text) {
    std::string upper = UpperAscii(text);
    uint64_t total = 0;
    std::string_view rest = upper;
    // Splits at spaces. In each word every digit counts and the letters only pick the unit, so
    // "1min 30s" gives 90000. A word with digits but no unit letter adds nothing.
    while (!rest.empty()) {
        size_t space = rest.find(' ');
        std::string_view word = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        if (word.empty()) {
            continue;
        }
        std::string digits;
        for (char c : word) {
            if (c >= '0' && c <= '9') {
                digits.push_back(c);
            }
        }
        uint64_t number = static_cast<uint32_t>(ParseDec(digits));
        uint64_t unit = 0;
        // "MS" must be tested before 'S', because it contains an S.
        if (word.find("MS") != std::string_view::npos) {
            unit = 1;
        } else if (word.find('S') != std::string_view::npos) {
            unit = 1000;
        } else if (word.find("MIN") != std::string_view::npos) {
            unit = 60000;
        } else if (word.find('H') != std::string_view::npos) {
            unit = 3600000;
        } else if (word.find('D') != std::string_view::npos) {
            unit = 86400000;
        }
        total += number * unit;
    }
    return total;
}

std::string SizeText(uint64_t bytes) {
    static constexpr const char* kUnits[] = {"Byte", "KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes == 0) {
        return "0Byte";
    }
    int k = 0;
    // Each step divides by 1024 and drops the remainder: 1536 gives "1KB", and 1048575 gives
    // "1023KB". The seven units cover every uint64_t, the largest value giving "15EB".
    while (bytes >= 1024) {
        bytes /= 1024;
        ++k;
    }
    return std::to_string(bytes) + kUnits[k];
}

std::string HoursText(uint32_t seconds, int mode) {
    const uint32_t h = seconds / 3600;
    const uint32_t r = seconds % 3600;
    // For 5400 seconds, modes 0..4 give "5400s", "00001,50", "00001,50h", "00001518s" (hex) and
    // "00001,500h". Fractions of an hour are truncated, and any other mode gives "Undefined
    // format".
    switch (mode) {
        case 0:
            return std::to_string(seconds) + "s";
        case 1:
            return IntText(h, 5, true) + "," + IntText(r * 100 / 3600, 2, true);
        case 2:
            return IntText(h, 5, true) + "," + IntText(r * 100 / 3600, 2, true) + "h";
        case 3:
            return HexDigits(seconds, 8) + "s";
        case 4:
            return IntText(h, 5, true) + "," + IntText(r * 1000 / 3600, 3, true) + "h";
        default:
            return "Undefined format";
    }
}

std::string TickText(uint64_t ms) {
    // Seconds, then milliseconds in three digits: 12345 gives "12:345", and 5 gives "0:005".
    return std::to_string(ms / 1000) + ":" + IntText(static_cast<int64_t>(ms % 1000), 3, true);
}

std::string StampCompact(const DateTime& t) {
    // Year in four digits, then month, day, hour, minute and second in two digits each, with no
    // separators.
    return IntText(t.year, 4, true) + Two(t.month) + Two(t.day) + Two(t.hour) + Two(t.minute) +
           Two(t.second);
}

std::string DateTimeText(const DateTime& t, char dateSep, char dateTimeSep, char timeSep) {
    if (t.IsZero()) {
        return {};
    }
    // A '\0' separator leaves that gap out entirely, which gives compact forms.
    auto sep = [](char c) { return c == '\0' ? std::string() : std::string(1, c); };
    return IntText(t.year, 4, true) + sep(dateSep) + Two(t.month) + sep(dateSep) + Two(t.day) +
           sep(dateTimeSep) + Two(t.hour) + sep(timeSep) + Two(t.minute) + sep(timeSep) +
           Two(t.second);
}

std::string_view WeekdayName(uint8_t weekdayByte) {
    static constexpr std::string_view kNames[] = {"SUN", "MON", "TUE", "WED",
                                                  "THU", "FRI", "SAT", "SUN"};
    // Only the low three bits select the name, so both 0 and 7 give SUN.
    return kNames[weekdayByte & 7];
}

bool StampFieldsValid(std::string_view stamp) {
    if (stamp.size() < 7) {
        return false;
    }
    // Stamp layout: bytes 0..2 hold second, minute and hour; byte 3 is the weekday, which is not
    // checked; bytes 4..6 hold day, month and the year after 2000. All are packed BCD. Every
    // nibble must be a decimal digit before the ranges and month lengths, leap years included, are
    // checked.
    for (size_t i : {0, 1, 2, 4, 5, 6}) {
        if (!BcdOk(Byte(stamp, i))) {
            return false;
        }
    }
    const int second = FromBcd(Byte(stamp, 0));
    const int minute = FromBcd(Byte(stamp, 1));
    const int hour = FromBcd(Byte(stamp, 2));
    const int day = FromBcd(Byte(stamp, 4));
    const int month = FromBcd(Byte(stamp, 5));
    const int year = FromBcd(Byte(stamp, 6));
    return second <= 59 && minute <= 59 && hour <= 23 && month >= 1 && month <= 12 && day >= 1 &&
           day <= MonthDays(year, month);
}

std::string ShiftStamp(std::string_view stamp, int32_t minutes) {
    std::string out(stamp);
    if (stamp.size() < 7 || !StampFieldsValid(stamp)) {
        return out;
    }
    const int year = FromBcd(Byte(stamp, 6));
    const int month = FromBcd(Byte(stamp, 5));
    int64_t days = DaysBeforeYear(year);
    for (int m = 1; m < month; ++m) {
        days += MonthDays(year, m);
    }
    days += FromBcd(Byte(stamp, 4)) - 1;
    // Converts the stamp to minutes since the start of year 0 and adds the shift. A result outside
    // the 100 years returns the stamp unchanged.
    int64_t total = days * 1440 + FromBcd(Byte(stamp, 2)) * 60 + FromBcd(Byte(stamp, 1)) + minutes;
    if (total < 0 || total >= DaysBeforeYear(100) * 1440) {
        return out;
    }
    const int minuteOfDay = static_cast<int>(total % 1440);
    days = total / 1440;
    int y = 0;
    // Peels off whole years, then whole months. For example, 23:45 on a month's last day plus 30
    // minutes becomes 00:15 on day 1 of the next month.
    while (days >= (LeapYear(y) ? 366 : 365)) {
        days -= LeapYear(y) ? 366 : 365;
        ++y;
    }
    int m = 1;
    while (days >= MonthDays(y, m)) {
        days -= MonthDays(y, m);
        ++m;
    }
    // Rewrites only the minute, hour, day, month and year bytes; the seconds, the weekday and byte
    // 7 onward are copied as they were.
    out[1] = static_cast<char>(ToBcd(minuteOfDay % 60));
    out[2] = static_cast<char>(ToBcd(minuteOfDay / 60));
    out[4] = static_cast<char>(ToBcd(static_cast<int>(days) + 1));
    out[5] = static_cast<char>(ToBcd(m));
    out[6] = static_cast<char>(ToBcd(y));
    return out;
}

int32_t StampOffsetMinutes(std::optional<int32_t> utcDifference,
                           std::optional<int32_t> daylightSaving) {
    // A missing UTC difference counts as 0, and bit 0 of the daylight-saving value adds an hour:
    // 60 and 1 give 120, while 60 and 2 give 60.
    int32_t offset = utcDifference.value_or(0);
    if (daylightSaving && (*daylightSaving & 1) != 0) {
        offset += 60;
    }
    return offset;
}

std::string DeviceStampText(std::string_view stamp, int32_t offsetMinutes,
                            const StampTextOptions& options) {
    if (stamp.size() < kDeviceStampSize) {
        return "?";
    }
    // Byte 7 holds flags. Bit 0x02 marks the stamp invalid whatever its fields, and bits 0x10 and
    // 0x08 drive the summer and star marks.
    const uint8_t flags = Byte(stamp, 7);
    const bool valid = (flags & 0x02) == 0 && StampFieldsValid(stamp);
    // No offset leaves the stamp as it is: no shifting for every record.
    std::string s =
        valid && offsetMinutes != 0 ? ShiftStamp(stamp, offsetMinutes) : std::string(stamp);
    auto field = [&s](std::string& out, size_t i, int lo, int hi) {
        // Each field is clamped to its range before printing, so a bad BCD byte in the invalid
        // form still prints two digits.
        const int v = std::clamp(FromBcd(Byte(s, i)), lo, hi);
        out += static_cast<char>('0' + v / 10 % 10);
        out += static_cast<char>('0' + v % 10);
    };
    auto rest = [&](std::string& out) {
        out += '-';
        field(out, 5, 1, 12);
        out += '-';
        field(out, 4, 1, 31);
        out += options.separator;
        field(out, 2, 0, 23);
        out += ':';
        field(out, 1, 0, 59);
        out += ':';
        field(out, 0, 0, 59);
    };
    std::string text;
    text.reserve(28);
    if (valid) {
        text = IntText(2000 + FromBcd(Byte(s, 6)), 4, true);
        rest(text);
    } else if (options.invalidForm) {
        text = "X" + IntText(FromBcd(Byte(s, 6)), 3, true);
        rest(text);
    } else {
        text.assign(19, '-');
    }
    if (options.weekday) {
        text += valid ? " (" + std::string(WeekdayName(Byte(s, 3))) + ")" : " (---)";
    }
    if (valid && options.summerMark && (flags & 0x10) != 0) {
        text += "S";
    }
    if (valid && options.starMark) {
        // A clear flag prints a space, so starred and unstarred texts keep the same width.
        text += (flags & 0x08) != 0 ? "*" : " ";
    }
    return text;
}

std::string HexOf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Two uppercase digits per byte, so the bytes 0x01 and 0xFF give "01FF".
        out += HexDigits(static_cast<uint8_t>(c), 2);
    }
    return out;
}

std::string BytesOfHex(std::string_view text) {
    std::string out;
    // Reads the text in pairs of digits; a trailing odd digit is ignored.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<char>(ParseHex(text.substr(i, 2)) & 0xFF));
    }
    return out;
}

std::string GroupText(std::string_view text, int first, int size, std::string_view separator) {
    // The first separator goes after `first` characters (at least 1), then one after every `size`
    // more. "ABCDEFGH" with 2, 3 and "-" gives "AB-CDE-FGH". A size of zero or less inserts only
    // the first separator, and a text no longer than `first` gets none.
    size_t at = static_cast<size_t>(std::max(first, 1));
    std::string out;
    size_t from = 0;
    while (at < text.size()) {
        out.append(text.substr(from, at - from));
        out.append(separator);
        from = at;
        if (size <= 0) {
            break;
        }
        at += static_cast<size_t>(size);
    }
    out.append(text.substr(from));
    return out;
}

std::string BinText(uint64_t value, int digits) {
    std::string out;
    // Most significant bit first, with at most 64 digits: 5 with 4 digits gives "0101". Zero or
    // negative digits give "".
    for (int bit = std::min(digits, 64) - 1; bit >= 0; --bit) {
        out.push_back(((value >> bit) & 1u) != 0 ? '1' : '0');
    }
    return out;
}

bool IsHexText(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    std::string upper = UpperAscii(text);
    std::string_view rest = upper;
    if (rest.substr(0, 2) == "0X") {
        rest.remove_prefix(2);
    }
    return std::all_of(rest.begin(), rest.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

bool IsDecText(std::string_view text, bool allowSign) {
    if (text.empty()) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [allowSign](char c) {
        return (c >= '0' && c <= '9') || (allowSign && (c == '+' || c == '-'));
    });
}

uint32_t ScaleColour(uint32_t colour, int perMille,
                     const std::function<uint32_t(uint32_t)>& systemColour) {
    // Values above 0xFFFFFF go through systemColour first when it is given. Each of the three low
    // bytes is then scaled by perMille/1000 and clamped to 255, and the top byte is dropped.
    // 0x804020 at 500 gives 0x402010, and at 2000 gives 0xFF8040.
    if (colour > 0xFFFFFFu && systemColour) {
        colour = systemColour(colour);
    }
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int64_t c = (colour >> shift) & 0xFF;
        c = std::clamp<int64_t>(c * perMille / 1000, 0, 255);
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

int64_t GridStep(int64_t a, int64_t b) {
    auto magnitude = [](int64_t v) {
        return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    };
    // Works on the larger magnitude, negated through uint64_t so that INT64_MIN does not overflow.
    const uint64_t c = std::max(magnitude(a), magnitude(b));
    if (c <= 9) {
        return -1;
    }
    uint64_t d = 1;
    // Leaves d as the largest power of ten not above c.
    while (d <= c / 10) {
        d *= 10;
    }
    // The first candidate giving 5..10 divisions wins. For c = 37, d = 10 gives only 3 divisions,
    // so 5 is taken. For c = 100, the loop tries 100, 50 and 33, then takes 20. When no candidate
    // fits, the result is -1.
    for (uint64_t step : {d, d / 2, d / 3, d / 5}) {
        if (step > 0 && c / step >= 5 && c / step <= 10) {
            return static_cast<int64_t>(step);
        }
    }
    return -1;
}

}  // namespace mzt::common
