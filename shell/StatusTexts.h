// What the connection manager and the status refresh show: the error box,
// the status lamp, the operating and up time texts, the temperatures, the
// device information label, and the status bar texts with the device timing
// display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/Colours.h"
#include "shell/StatusView.h"

namespace mzt::shell {

// ---- Error box of the system page ----

// Which device lookup the error code needs before the box can be built:
// 0..1999 the error's text, 2000..9999 the error table entry's label.
enum class ErrorLookup { kNone, kText, kTable };
ErrorLookup ErrorLookupFor(int32_t errorCode);

// "-Undefined(0x" + the code as four upper-case hex digits + ")-": what an
// empty error text is shown as.
std::string UndefinedErrorText(int32_t errorCode);

struct ErrorBox {
    std::string text;  // as shown: a space, then the box text; empty when cleared
    std::string hint;
    bool hintShown = false;
    Colour colour = kColourWindow;          // background
    Colour textColour = kColourWindowText;  // letters
};
// The box for error code E and system state S. `lookupText` is the result
// of the lookup ErrorLookupFor(E) names (ignored for kNone); an empty error
// text (kText) is shown as UndefinedErrorText.
ErrorBox ErrorBoxFor(int32_t errorCode, int32_t systemState, std::string_view lookupText);
// The box while the pages are frozen: empty, window colours, no hint.
ErrorBox FrozenErrorBox();

// ---- Status lamp ----

enum class LampLight { kRed, kYellow, kGreen };
// Below 0 red, 0 yellow, above 0 green.
LampLight LampOf(int32_t lamp);
struct LampColours {
    Colour red = kRgbSilver;
    Colour yellow = kRgbSilver;
    Colour green = kRgbSilver;
};
// The chosen light in its colour, the two others silver.
LampColours StatusLampColours(int32_t lamp);
// Without a device: red on, yellow and green off.
LampColours DisconnectedLampColours();

// ---- Times, temperatures, device information ----

// Hours (5 digits, zero-filled), ",", hundredths of an hour (2 digits,
// truncated), "h": 00123,45h.
std::string OperatingTimeText(uint32_t seconds);
// Hours (5 digits), ",", thousandths of an hour (3 digits, truncated), "h".
std::string UpTimeText(uint32_t seconds);
// Empty below board revision 6; otherwise tenths of a degree with one
// decimal and the 8-bit (Latin-1) degree sign: "23.5\xB0" "C".
std::string TemperatureText(int boardRevision, int16_t tenths);
// Device type + "-" + high half of the hardware id (four upper-case hex
// digits) + "-" + low half + "\n" + "S/N:" + serial + "\n" + "SW:" + firmware.
std::string DeviceInfoText(std::string_view deviceType, uint32_t hardwareId,
                           std::string_view serialNumber, std::string_view firmwareVersion);

// Whether the connect sequence still waits for the device to finish
// starting: system state 5 or less, error code 1104 or less, and less than
// 1000 ms since the first status request.
bool StillStarting(const StatusView& status, int64_t elapsedMs);

// ---- Status bar ----

inline constexpr std::array<int, 5> kStatusPanelWidths = {40, 60, 220, 40, 50};
inline constexpr std::string_view kStatusBarHint = "T10, T50, T100, T1000, TLoop, tgms/s";
// Panel 0: "Link" or "----".
std::string_view LinkPanelText(bool link);

// The timing display's two forms. Percent form: "3.2%  10.0%  5.0%  1.2% 12ms 25/s";
// millisecond form: "0.321ms 5ms 5ms 12ms 12ms 25/s".
std::string TimingPercentText(const StatusView& status, uint32_t telegramRate);
std::string TimingMillisecondText(const StatusView& status, uint32_t telegramRate);

// Milliseconds the millisecond form stays after a click on panel 2.
inline constexpr int kTimingClickMs = 2500;
// The countdown after one 100 ms tick: unchanged when off (-1); else 100
// less, and -1 once that is 0 or less.
int TimingCountdownAfterTick(int countdownMs);
// Panel 2's timing text, or nullopt when panel 2 is left alone (user level 0
// or below, or a progress display running). User level 1 or a running click
// countdown (0 or more) gives the millisecond form, else the percent form.
std::optional<std::string> TimingDisplay(int userLevel, int countdownMs, bool progressRunning,
                                         const StatusView& status, uint32_t telegramRate);

}  // namespace mzt::shell
