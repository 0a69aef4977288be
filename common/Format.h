// Fixed text forms of values shown on pages and written to files: integers,
// fixed-point numbers, durations, sizes, hours counters, PC and device time
// stamps, hexadecimal and binary texts. All are pure and never fail.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/DateTime.h"

namespace mzt::common {

// |v| right-aligned in `width` characters (spaces, or "0" with zeroFill);
// a negative value gets "-" in front. A longer number is not cut.
std::string IntText(int64_t value, int width, bool zeroFill);
// Upper-case hexadecimal digits, at least `minDigits` of them (zero-filled).
std::string HexDigits(uint64_t value, int minDigits);

// Fixed-point value by format word: "0.3" with 3012 gives "3.012"; special
// forms "0Bm" (binary), "0Dm" (zero-filled decimal), "0Xm" (hexadecimal).
std::string FormatFixed(int32_t value, std::string_view format);
// FormatFixed of the low 16 bits taken as signed.
std::string FormatFixed16(int32_t value, std::string_view format);

// "1h 2min 3s", "1s 500ms"; 0 gives "0".
std::string DurationText(uint32_t ms);
// Sum of words such as "10s", "1h", "250ms", "2MIN".
uint64_t ParseDuration(std::string_view text);
// "512Byte", "1KB", "3GB".
std::string SizeText(uint64_t bytes);
// Hours counter in mode 0..4; other modes give "Undefined format".
std::string HoursText(uint32_t seconds, int mode);
// Seconds ":" three digits of milliseconds: "12345:678".
std::string TickText(uint64_t ms);

// "YYYYMMDDhhmmss".
std::string StampCompact(const DateTime& time);
// Date and time with the given separators; a NUL separator is left out and
// the zero time gives "".
std::string DateTimeText(const DateTime& time, char dateSep, char dateTimeSep, char timeSep);

// --- Device time stamps ------------------------------------------------------
// 8 bytes: seconds, minutes, hours (BCD), weekday (low 3 bits), day, month,
// year - 2000 (BCD), flags (bit 1: no valid time; bits 3 and 4: marks).

inline constexpr size_t kDeviceStampSize = 8;

// A BCD byte's value, and the BCD byte of a value 0..99.
int FromBcd(uint8_t b);
uint8_t ToBcd(int v);

// Weekday name by the low 3 bits of the weekday byte ("SUN" for 0 and 7).
std::string_view WeekdayName(uint8_t weekdayByte);

// True when minutes to year are BCD values within their ranges (the day
// within the month's length) and seconds are 0..59. Needs 7 bytes.
bool StampFieldsValid(std::string_view stamp);

// The stamp moved by `minutes`, carrying across days, months and years.
// Seconds, weekday and flags keep their bytes. A stamp shorter than 7 bytes,
// one whose fields are out of range, or one whose result would leave the
// years 2000..2099 comes back unchanged.
std::string ShiftStamp(std::string_view stamp, int32_t minutes);

// Local offset of the device clock in minutes: the UTC difference
// (parameter 3815) plus 60 when bit 0 of the daylight saving parameter
// (3816) is set; a parameter not read yet counts as 0.
int32_t StampOffsetMinutes(std::optional<int32_t> utcDifference,
                           std::optional<int32_t> daylightSaving);

struct StampTextOptions {
    bool weekday = false;      // " (MON)" after the stamp
    char separator = ' ';      // between date and time
    bool invalidForm = false;  // invalid stamps as "X024-..." instead of dashes
    bool summerMark = false;   // "S" when bit 4 of the flags is set
    bool starMark = false;     // "*" when bit 3 is set, else a space
};

// The device stamp shifted by `offsetMinutes` and written as
// "2024-01-02 03:04:05". A stamp flagged invalid or with fields out of range
// shows as 19 "-" (or the "X" form); fewer than 8 bytes give "?".
std::string DeviceStampText(std::string_view stamp, int32_t offsetMinutes,
                            const StampTextOptions& options = {});

// --- Hexadecimal, binary, grouping ---------------------------------------------

std::string HexOf(std::string_view bytes);
std::string BytesOfHex(std::string_view text);
// The separator after the first max(first, 1) characters, then every `size`.
std::string GroupText(std::string_view text, int first, int size, std::string_view separator);
// The `digits` lowest bits, most significant first.
std::string BinText(uint64_t value, int digits);
bool IsHexText(std::string_view text);
bool IsDecText(std::string_view text, bool allowSign);

// Colour 0x00BBGGRR scaled per mille in each component. A value beyond 24
// bits names a system colour, which `systemColour` resolves (without it the
// low 24 bits are taken).
uint32_t ScaleColour(uint32_t colour, int perMille,
                     const std::function<uint32_t(uint32_t)>& systemColour = {});

// Step for axis divisions of a plot spanning a..b, or -1.
int64_t GridStep(int64_t a, int64_t b);

}  // namespace mzt::common
