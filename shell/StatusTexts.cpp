/*
 * Turns the raw numbers of a device status into the texts, hints and colours the window draws: the
 * error box, the lamp, the time and temperature texts, the device info and the timing line. Every
 * function is pure. TimingCountdownAfterTick assumes one call per 100 ms tick, and TimingDisplay
 * reads the countdown it yields to choose between millisecond and percent output.
 */
#include "shell/StatusTexts.h"

#include <cstdio>

namespace mzt::shell {

namespace {

std::string Printf(const char* format, auto... args) {
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, format, args...);
    // A negative snprintf result (an encoding error) gives an empty string.
    return std::string(buf, n < 0 ? 0 : static_cast<size_t>(n));
}

// value * 1000 / reference as "x.y%".
std::string LoadText(uint32_t value, uint32_t reference) {
    // Example: value 37 against reference 50 gives 37000 / 50 = 740, shown as "74.0%".
    uint32_t c = value * 1000u / reference;
    return Printf("%u.%u%%", c / 10, c % 10);
}

}  // namespace

// 0..1999 uses a text lookup and 2000..9999 uses the table. Negative codes and codes from 10000 up
// have no lookup and fall back to the system state.
ErrorLookup ErrorLookupFor(int32_t e) {
    if (e >= 0 && e < 2000) {
        return ErrorLookup::kText;
    }
    if (e >= 2000 && e <= 9999) {
        return ErrorLookup::kTable;
    }
    return ErrorLookup::kNone;
}

std::string UndefinedErrorText(int32_t errorCode) {
    // Only the low 16 bits are shown, so 300 gives "-Undefined(0x012C)-".
    return Printf("-Undefined(0x%04X)-", static_cast<unsigned>(errorCode) & 0xFFFFu);
}

ErrorBox ErrorBoxFor(int32_t e, int32_t s, std::string_view lookupText) {
    ErrorBox box;
    std::string text;
    switch (ErrorLookupFor(e)) {
        case ErrorLookup::kText:
        case ErrorLookup::kTable: {
            std::string shown(lookupText);
            // Only text-lookup codes get the undefined fallback. A table code with no lookup text
            // shows empty quotes.
            if (shown.empty() && ErrorLookupFor(e) == ErrorLookup::kText) {
                shown = UndefinedErrorText(e);
            }
            // Zero-padded to four digits: 42 gives "0042" and the hint ErrorCode=<0042> "...".
            text = Printf("%04d", static_cast<int>(e));
            box.hint = "ErrorCode=<" + text + "> \"" + shown + "\"";
            box.colour = kRgbRed;
            break;
        }
        case ErrorLookup::kNone:
            // Without an error code the state decides: 6 or 7 is OK, above 7 is shutdown, and
            // anything else shows the number, so 3 becomes " ST:3".
            if (s == 6 || s == 7) {
                box.hint = "System OK";
                text = "-OK-";
                box.colour = kRgbDarkGreen;
            } else if (s > 7) {
                box.hint = "SHUTDOWN MODE (" + std::to_string(s) + ")";
                text = "SDN";
                box.colour = kRgbRed;
            } else {
                box.hint = "SystemStatus=<" + std::to_string(s) + ">";
                text = "ST:" + std::to_string(s);
                box.colour = kColourWindowText;
            }
            break;
    }
    box.text = " " + text;
    box.textColour = kRgbWhite;
    box.hintShown = true;
    return box;
}

ErrorBox FrozenErrorBox() {
    return ErrorBox{};
}

// Negative is red, 0 is yellow and positive is green. StatusLampColours sets only the lit colour
// and leaves the others at their defaults.
LampLight LampOf(int32_t lamp) {
    if (lamp < 0) {
        return LampLight::kRed;
    }
    return lamp == 0 ? LampLight::kYellow : LampLight::kGreen;
}

LampColours StatusLampColours(int32_t lamp) {
    LampColours c;
    switch (LampOf(lamp)) {
        case LampLight::kRed:
            c.red = kRgbRed;
            break;
        case LampLight::kYellow:
            c.yellow = kRgbYellow;
            break;
        case LampLight::kGreen:
            c.green = kRgbGreen;
            break;
    }
    return c;
}

LampColours DisconnectedLampColours() {
    return StatusLampColours(-1);
}

std::string OperatingTimeText(uint32_t seconds) {
    // The fraction is hundredths of an hour: 5400 s gives "00001,50h". UpTimeText uses
    // thousandths, so 5400 s gives "00001,500h".
    return Printf("%05u,%02uh", seconds / 3600, seconds % 3600 * 100 / 3600);
}

std::string UpTimeText(uint32_t seconds) {
    return Printf("%05u,%03uh", seconds / 3600, seconds % 3600 * 1000 / 3600);
}

std::string TemperatureText(int boardRevision, int16_t tenths) {
    // Boards before revision 6 give an empty text. The sign is printed apart from the magnitude,
    // so -5 tenths shows "-0.5"; the plain quotient -5 / 10 would be 0 and lose the sign.
    if (boardRevision < 6) {
        return {};
    }
    const int v = tenths;
    const int magnitude = v < 0 ? -v : v;
    return Printf(
        "%s%d.%d\xB0"
        "C",
        v < 0 ? "-" : "", magnitude / 10, magnitude % 10);
}

std::string DeviceInfoText(std::string_view deviceType, uint32_t hardwareId,
                           std::string_view serialNumber, std::string_view firmwareVersion) {
    // The hardware id is shown as two four-digit hex halves, and the three parts go on separate
    // lines.
    return std::string(deviceType) +
           Printf("-%04X-%04X", (hardwareId >> 16) & 0xFFFFu, hardwareId & 0xFFFFu) +
           "\nS/N:" + std::string(serialNumber) + "\nSW:" + std::string(firmwareVersion);
}

bool StillStarting(const StatusView& st, int64_t elapsedMs) {
    // All three must hold. For example, state 5 with error 1000 at 900 ms is still starting, but
    // the same status at 1000 ms is not.
    return st.systemState <= 5 && st.errorCode <= 1104 && elapsedMs < 1000;
}

std::string_view LinkPanelText(bool link) {
    return link ? "Link" : "----";
}

std::string TimingPercentText(const StatusView& st, uint32_t rate) {
    return LoadText(st.t10, 10000) + "  " + LoadText(st.t50, 50) + "  " + LoadText(st.t100, 100) +
           "  " + LoadText(st.t1000, 1000) + Printf(" %ums %u/s", unsigned{st.loopTime}, rate);
}

std::string TimingMillisecondText(const StatusView& st, uint32_t rate) {
    return Printf("%u.%03ums %ums %ums %ums %ums %u/s", st.t10 / 1000u, st.t10 % 1000u,
                  unsigned{st.t50}, unsigned{st.t100}, unsigned{st.t1000}, unsigned{st.loopTime},
                  rate);
}

// Example: 250 becomes 150, then 50, then -1 once nothing is left. A negative countdown stays as
// it is.
int TimingCountdownAfterTick(int countdownMs) {
    if (countdownMs < 0) {
        return countdownMs;
    }
    countdownMs -= 100;
    return countdownMs <= 0 ? -1 : countdownMs;
}

std::optional<std::string> TimingDisplay(int userLevel, int countdownMs, bool progressRunning,
                                         const StatusView& st, uint32_t telegramRate) {
    // Nothing is shown at user level 0 or below, or while a progress runs. Level 1 always gets
    // milliseconds, and higher levels get them only while a countdown runs.
    if (userLevel <= 0 || progressRunning) {
        return std::nullopt;
    }
    if (userLevel == 1 || countdownMs >= 0) {
        return TimingMillisecondText(st, telegramRate);
    }
    return TimingPercentText(st, telegramRate);
}

}  // namespace mzt::shell
