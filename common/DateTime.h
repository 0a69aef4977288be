// Calendar date and time of the PC, as used in file names and displayed texts.
#pragma once

namespace mzt::common {

struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // The all-zero value stands for "no time".
    bool IsZero() const {
        return year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0 && second == 0;
    }
    bool operator==(const DateTime&) const = default;
};

// The local date and time now.
DateTime LocalNow();

}  // namespace mzt::common
