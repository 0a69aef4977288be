// The system page (logical page 0) without its widgets: the device clock
// and its time zone settings, the operating mode, nickname and PINs, and the
// identify, restart and factory default actions. The widget forwards the
// user's actions here and draws SystemPageView; the device part that the
// connection manager fills (device information, PIN texts, status) stays in
// ShellView.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "shell/Colours.h"
#include "shell/DialogRules.h"
#include "shell/Shell.h"

namespace mzt::shell {

inline constexpr uint16_t kParmUtcDifference = 3815;
inline constexpr uint16_t kParmDaylightSaving = 3816;
inline constexpr uint16_t kParmOperatingMode = 6070;
inline constexpr uint16_t kParmFixedValueA = 3600;
inline constexpr uint16_t kParmFixedValueB = 3601;

// Status block of the communication sub-module, which carries its clock.
inline constexpr uint16_t kClockBlock = 16;
inline constexpr size_t kClockFlagsAt = 17;
inline constexpr size_t kClockStampAt = 19;
inline constexpr uint8_t kClockInvalidBit = 0x40;

inline constexpr int kDaylightSavingItems = 4;
inline constexpr int kOperatingModeItems = 4;
inline constexpr uint16_t kIdentifyMs = 4000;

// Message dialog buttons as ShowMessageDialog takes them (kinds in DialogRules.h).
inline constexpr int kMsgButtonOk = 4;
inline constexpr int kMsgButtonCancel = 8;
inline constexpr int kMsgAnswerOk = 1;

inline constexpr std::string_view kFacDefTimeoutLine = "FacDef timeout error";

// Weekday of a civil date, 0 = Sunday.
int WeekdayOf(int year, int month, int day);
// "YYYY-MM-DD HH:MM:SS (WED)".
std::string PcTimeText(const common::DateTime& local);
// The seven ClockSet bytes for the PC's local time: moved back by the local
// offset to UTC, BCD except the weekday, which is the weekday of the UTC
// date. A time outside the years 2000..2099 is sent unshifted.
std::string ClockStampForDevice(const common::DateTime& local, int32_t offsetMinutes);
// The device's UTC clock stamp as local time with the local weekday.
std::string LocalStampText(std::string_view stamp, int32_t offsetMinutes);
// A PIN as typed: a plain decimal number 0..65535; false for anything else.
bool ParsePin(std::string_view text, uint16_t& pin);
// The note for a PIN that is refused.
inline constexpr std::string_view kPinHint = "Not a PIN: enter digits only, 0..65535";

// A PIN field. It shows the device's PIN state ("????", "****") in clear
// until the user changes that text, whatever way the change comes (keys,
// pasting, middle click, the context menu, dropping). From then on it holds
// only what the user put in, masked, and that is what Enter sends.
struct PinField {
    std::string text;
    bool masked = false;
};
// The field after the user's edit left `edited` as its whole text.
PinField PinFieldEdited(const PinField& before, std::string_view edited);

struct SystemPageView {
    // Time and date.
    std::string deviceTime;
    Colour deviceTimeColour = kColourWindowText;
    std::string pcTime;
    bool autoSync = true;  // CBX_RDV0AutoSync, checked at program start
    int daylightSaving = 0;
    std::string utcDifference;
    Colour utcDifferenceColour = kColourWindow;
    // Operating mode.
    int operatingMode = 0;
    // Text colours of the fields being typed into.
    Colour nicknameColour = kColourWindowText;

    uint64_t revision = 0;
};

// What the page needs besides the shell: the message dialog and the PC's
// local time. Both may be replaced by tests.
struct SystemPageServices {
    // Text (8-bit, "\r" for a line break), kind and buttons; the answer.
    std::function<int(const std::string& text, int kind, int buttons)> message;
    std::function<common::DateTime()> localNow = common::LocalNow;
};

class SystemPageModel {
  public:
    SystemPageModel(Shell& shell, SystemPageServices services);

    const SystemPageView& View() const { return view_; }
    // The hooks of page 0, to hand to Shell::SetPageHooks.
    PageHooks Hooks();

    // ---- hooks ----
    void Enter();
    void Cycle();
    void RefreshAll();
    void Clear();

    // ---- steps ----
    void LoadSettings();
    void ClockDisplay(bool autoSync);
    // Sends the PC's time as UTC to the device clock.
    void SetDeviceClock();

    // ---- the user's actions ----
    void AutoSyncClicked(bool checked);
    void DeviceTimeClicked();
    // The error box of the top bar clicked: a key click, then its hint (the
    // current system error in words) as information, when it has one.
    void ErrorBoxClicked();
    void UtcDifferenceTyped();
    void UtcDifferenceEnter(std::string_view text);
    void UtcDifferenceEscape();
    void DaylightSavingChosen(int index);
    void OperatingModeClicked(int index);
    void NicknameTyped();
    void NicknameEnter(std::string_view text);
    // `which`: 1 service PIN, 2 OEM PIN.
    void PinTyped(int which);
    void PinEnter(int which, std::string_view text);
    void Identify();
    void Restart();
    void FactoryDefault();
    void ExpertModeClicked(bool on);

  private:
    int32_t ReadValue(uint16_t number);
    void ShowUtcDifference(int32_t value);
    void SetOperatingModeChoice(int32_t value);
    // Writes `value` the way WriteParameter does, without a sound.
    void WriteQuietly(uint16_t number, int32_t value);
    int Ask(uint32_t textNumber, std::string_view fallback);
    void Changed() { ++view_.revision; }

    Shell& shell_;
    SystemPageServices services_;
    SystemPageView view_;
    bool nvrLost_ = false;
};

}  // namespace mzt::shell
