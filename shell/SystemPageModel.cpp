/*
 * Backs the system page. The enter, cycle, refreshAll and clear hooks read three things into
 * view_: the UTC difference, daylight saving and operating mode parameters, and the device clock
 * block. The action methods answer widget events by writing parameters, setting the clock,
 * nickname or PINs, identifying, restarting or resetting to factory settings over the shell's
 * connection. Free helpers convert between PC local time and the device's BCD clock stamp,
 * shifting by the shell's local offset, and they also parse PIN fields. Edited fields turn red on
 * the first keystroke and return to normal colours once Enter or Escape rereads the device value.
 */
#include "shell/SystemPageModel.h"

#include <algorithm>

#include "common/Format.h"
#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "common/ThreadRole.h"
#include "link/CommandsNet.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"
#include "link/ParameterAccess.h"
#include "shell/Dictionary.h"
#include "shell/PageTable.h"

namespace mzt::shell {

namespace {

// DeviceTimeClicked sends the codes 88 through 95, one for each 32-byte block of zeros.
constexpr uint8_t kNvrWriteCode = 88;
constexpr int kNvrBlocks = 8;
constexpr size_t kNvrBlockSize = 32;
// A shorter clock block read is padded with zeros up to this length.
constexpr size_t kClockBlockMinimum = 5;
constexpr uint32_t kOpModeRestartWaitMs = 1500;
constexpr uint32_t kRestartWaitMs = 100;

// An index past the end reads as 0, so short stamps and blocks never read out of bounds.
uint8_t At(std::string_view s, size_t i) {
    return i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
}

// The stamp's weekday byte made to match its date.
std::string WithWeekdayOfDate(std::string stamp) {
    // The stamp layout: byte 3 is the weekday, byte 4 the BCD day (low 6 bits), byte 5 the BCD
    // month (low 5 bits), byte 6 the BCD year minus 2000. A shorter stamp is returned unchanged.
    if (stamp.size() >= 7) {
        const int weekday =
            WeekdayOf(2000 + common::FromBcd(At(stamp, 6)), common::FromBcd(At(stamp, 5) & 0x1F),
                      common::FromBcd(At(stamp, 4) & 0x3F));
        stamp[3] = static_cast<char>(weekday);
    }
    return stamp;
}

}  // namespace

// Returns 0 for Sunday through 6 for Saturday; 1970-01-01 gives 4, a Thursday.
int WeekdayOf(int year, int month, int day) {
    // Days since 1970-01-01 (a Thursday) in the proleptic Gregorian calendar.
    const int y = year - (month <= 2 ? 1 : 0);
    // This is floor division, so negative years fall into the correct 400-year era.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Months are counted from March, so the leap day comes last in the year; 1 March gives day 0.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01, so days counts from the
    // Thursday.
    const long days = static_cast<long>(era) * 146097 + doe - 719468;
    // Adding 11 turns a negative remainder (-6..0) positive and moves Thursday from 0 to 4.
    return static_cast<int>(((days % 7) + 11) % 7);
}

std::string PcTimeText(const common::DateTime& t) {
    const int weekday = WeekdayOf(t.year, t.month, t.day);
    return common::DateTimeText(t, '-', ' ', ':') + " (" +
           std::string(common::WeekdayName(static_cast<uint8_t>(weekday))) + ")";
}

std::string ClockStampForDevice(const common::DateTime& local, int32_t offsetMinutes) {
    // Bytes in device order are seconds, minutes, hours, weekday, day, month and two-digit year,
    // all BCD except the weekday. Any bytes after that stay zero.
    std::string stamp(common::kDeviceStampSize, '\0');
    stamp[0] = static_cast<char>(common::ToBcd(local.second));
    stamp[1] = static_cast<char>(common::ToBcd(local.minute));
    stamp[2] = static_cast<char>(common::ToBcd(local.hour));
    stamp[3] = static_cast<char>(WeekdayOf(local.year, local.month, local.day));
    stamp[4] = static_cast<char>(common::ToBcd(local.day));
    stamp[5] = static_cast<char>(common::ToBcd(local.month));
    stamp[6] = static_cast<char>(common::ToBcd(local.year - 2000));
    // The local offset is subtracted to get device time. The shift can change the date, so the
    // weekday byte is worked out again afterwards.
    stamp = WithWeekdayOfDate(common::ShiftStamp(stamp, -offsetMinutes));
    // Clears the bits outside each field: 7 for seconds and minutes, 6 for hours and day, 3 for
    // the weekday, 5 for the month and all 8 for the year.
    static constexpr uint8_t kMasks[link::kClockStampSize] = {0x7F, 0x7F, 0x3F, 0x07,
                                                              0x3F, 0x1F, 0xFF};
    std::string out(link::kClockStampSize, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>(At(stamp, i) & kMasks[i]);
    }
    return out;
}

std::string LocalStampText(std::string_view stamp, int32_t offsetMinutes) {
    common::StampTextOptions options;
    options.weekday = true;
    // A stamp that is too short, has bit 0x02 of byte 7 set, or has fields that fail validation is
    // shown as it is, with no offset applied.
    if (stamp.size() < common::kDeviceStampSize || (At(stamp, 7) & 0x02) != 0 ||
        !common::StampFieldsValid(stamp)) {
        return common::DeviceStampText(stamp, 0, options);
    }
    const std::string local = WithWeekdayOfDate(common::ShiftStamp(stamp, offsetMinutes));
    return common::DeviceStampText(local, 0, options);
}

// Takes 1 to 5 decimal digits with a value of at most 65535: "00012" gives 12, while "65536", a
// sign or a space is refused. On refusal `pin` is left untouched.
bool ParsePin(std::string_view text, uint16_t& pin) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 0xFFFF) {
        return false;
    }
    pin = static_cast<uint16_t>(value);
    return true;
}

// A masked field holds only the PIN, so the edit is taken whole. An unmasked field shows a state
// text, so only what was inserted counts: the state "not set" edited to "not 1234set" gives head 4
// and tail 3, so the PIN is "1234". The result is always masked.
PinField PinFieldEdited(const PinField& before, std::string_view edited) {
    if (before.masked) {
        return {std::string(edited), true};
    }
    if (edited == before.text) {
        return before;
    }
    // What is left of the state text around the edit is not part of the PIN.
    const std::string_view state = before.text;
    size_t head = 0;
    while (head < state.size() && head < edited.size() && state[head] == edited[head]) {
        ++head;
    }
    size_t tail = 0;
    // The tail is bounded by what remains after the head, so the prefix and suffix never overlap
    // and the subtraction cannot wrap.
    while (tail < state.size() - head && tail < edited.size() - head &&
           state[state.size() - 1 - tail] == edited[edited.size() - 1 - tail]) {
        ++tail;
    }
    return {std::string(edited.substr(head, edited.size() - head - tail)), true};
}

SystemPageModel::SystemPageModel(Shell& shell, SystemPageServices services)
    : shell_(shell), services_(std::move(services)) {
    // Without a supplied clock source the page uses common::LocalNow.
    if (!services_.localNow) {
        services_.localNow = common::LocalNow;
    }
}

// The lambdas capture this, so the model must outlive the hooks.
PageHooks SystemPageModel::Hooks() {
    PageHooks hooks;
    hooks.enter = [this] { Enter(); };
    hooks.cycle = [this] { Cycle(); };
    hooks.refreshAll = [this] { RefreshAll(); };
    hooks.clear = [this] { Clear(); };
    return hooks;
}

// ---------------------------------------------------------------- hooks

void SystemPageModel::Enter() {
    // Entering drops any red edit marker on the UTC field, rereads the parameters and reads the
    // clock with syncing allowed.
    view_.utcDifferenceColour = kColourWindow;
    LoadSettings();
    ClockDisplay(true);
    Changed();
}

void SystemPageModel::Cycle() {
    // The periodic cycle reads the clock with syncing off, so it never sets the device clock.
    ClockDisplay(false);
}

void SystemPageModel::RefreshAll() {
    shell_.WaitForDeviceAndApplyTabs();
    Enter();
}

void SystemPageModel::Clear() {
    SystemPageView cleared;
    // The auto-sync checkbox survives a clear, and the bumped revision marks the view as changed.
    // Clearing nvrLost_ keeps DeviceTimeClicked from zeroing the blocks.
    cleared.autoSync = view_.autoSync;
    cleared.revision = view_.revision + 1;
    view_ = cleared;
    nvrLost_ = false;
}

// ---------------------------------------------------------------- steps

int32_t SystemPageModel::ReadValue(uint16_t number) {
    const link::Reply<link::PARM_DATA> read = link::ParmRead(shell_.Odi(), number);
    // The value is returned even when the read fails; the shell's time zone is updated only from
    // successful reads.
    const int32_t value = read.value;
    if (read.Ok()) {
        if (number == kParmUtcDifference) {
            shell_.TimeZone().utcDifference = value;
        } else if (number == kParmDaylightSaving) {
            shell_.TimeZone().daylightSaving = value;
        }
    }
    return value;
}

void SystemPageModel::ShowUtcDifference(int32_t value) {
    view_.utcDifference = std::to_string(value);
    Changed();
}

void SystemPageModel::SetOperatingModeChoice(int32_t value) {
    // A value outside the choice list selects the nearest end of the list.
    view_.operatingMode = std::clamp<int32_t>(value, 0, kOperatingModeItems - 1);
    Changed();
}

void SystemPageModel::LoadSettings() {
    ShowUtcDifference(ReadValue(kParmUtcDifference));
    view_.daylightSaving =
        std::clamp<int32_t>(ReadValue(kParmDaylightSaving), 0, kDaylightSavingItems - 1);
    SetOperatingModeChoice(ReadValue(kParmOperatingMode));
}

void SystemPageModel::ClockDisplay(bool autoSync) {
    link::Odi& odi = shell_.Odi();
    std::string block = link::BlockRead(odi, kClockBlock);
    if (block.size() < kClockBlockMinimum) {
        block.resize(kClockBlockMinimum, '\0');
    }
    const bool connected = odi.Connected();
    const uint8_t flags = At(block, kClockFlagsAt);
    // The start is clamped to the block size, so a short block gives an empty stamp instead of
    // throwing.
    const std::string_view stamp = std::string_view(block).substr(
        std::min(kClockStampAt, block.size()), common::kDeviceStampSize);
    view_.deviceTime = LocalStampText(stamp, shell_.LocalOffsetMinutes());
    view_.deviceTimeColour = (flags & kClockInvalidBit) != 0 ? kRgbRed : kColourWindowText;
    // Bit 0 of byte 1 is kept for DeviceTimeClicked, which zeroes the non-volatile blocks when it
    // is set.
    nvrLost_ = (At(block, 1) & 0x01) != 0;
    view_.pcTime = PcTimeText(services_.localNow());
    Changed();
    // Syncing needs all three conditions: the Enter path, the checkbox and a live connection.
    if (autoSync && view_.autoSync && connected) {
        SetDeviceClock();
    }
}

void SystemPageModel::SetDeviceClock() {
    MZT_DEVICE_SIDE();
    // The device clock shown is read again on the next refresh.
    (void)link::ClockSet(shell_.Odi(),
                         ClockStampForDevice(services_.localNow(), shell_.LocalOffsetMinutes()));
}

void SystemPageModel::WriteQuietly(uint16_t number, int32_t value) {
    // The shared write (read the range, a value above it becomes the
    // minimum) without its sounds.
    pages::ParameterAccess(shell_.Odi(), shell_.UserLevel()).WriteParameter(number, value);
}

int SystemPageModel::Ask(uint32_t textNumber, std::string_view fallback) {
    if (!services_.message) {
        // Without a message service nothing is asked and the answer is 0.
        return 0;
    }
    return services_.message(DictText(textNumber, fallback), kMsgConfirmation,
                             kMsgButtonOk | kMsgButtonCancel);
}

// ---------------------------------------------------------------- actions

void SystemPageModel::AutoSyncClicked(bool checked) {
    view_.autoSync = checked;
    Changed();
    // Checking the box syncs the clock at once; unchecking it only stops later syncs.
    if (checked) {
        SetDeviceClock();
        shell_.PlaySound(common::SND_KEY);
    }
}

void SystemPageModel::ErrorBoxClicked() {
    shell_.PlaySound(common::SND_KEY);
    const ErrorBox& box = shell_.View().errorBox;
    // The hint is shown only when the box shows one and it is not empty.
    if (box.hintShown && !box.hint.empty() && services_.message) {
        services_.message(box.hint, kMsgInformation, kMsgButtonOk);
    }
}

void SystemPageModel::DeviceTimeClicked() {
    MZT_DEVICE_SIDE();
    SetDeviceClock();
    if (nvrLost_ && shell_.Odi().Connected()) {
        // The module lost its non-volatile memory: start it afresh.
        const BusyScope busy(shell_);
        const std::string zeros(kNvrBlockSize, '\0');
        // The loop stops early if the connection drops partway through.
        for (int i = 0; i < kNvrBlocks && shell_.Odi().Connected(); ++i) {
            link::NetNvr(shell_.Odi(), static_cast<uint8_t>(kNvrWriteCode + i), zeros);
        }
        nvrLost_ = false;
    }
    shell_.PlaySound(common::SND_KEY);
}

void SystemPageModel::UtcDifferenceTyped() {
    // Only the first keystroke marks the view as changed.
    if (view_.utcDifferenceColour != kRgbRed) {
        view_.utcDifferenceColour = kRgbRed;
        Changed();
    }
}

void SystemPageModel::UtcDifferenceEnter(std::string_view text) {
    // An empty field, text that is no whole number or a value below the
    // parameter's minimum sends nothing; above its maximum the minimum goes
    // out. The note says which.
    pages::ParameterAccess access(shell_.Odi(), shell_.UserLevel(),
                                  [this](int sound) { shell_.PlaySound(sound); });
    const pages::TypedWrite written =
        access.WriteTypedParameter(kParmUtcDifference, text, common::NumberField{});
    if (!written.note.empty()) {
        shell_.ShowNote(written.note);
    }
    // Rereading after the write makes the field show what the device accepted.
    ShowUtcDifference(ReadValue(kParmUtcDifference));
    view_.utcDifferenceColour = kColourWindow;
    Changed();
}

void SystemPageModel::UtcDifferenceEscape() {
    ShowUtcDifference(ReadValue(kParmUtcDifference));
    view_.utcDifferenceColour = kColourWindow;
    Changed();
}

void SystemPageModel::DaylightSavingChosen(int index) {
    const int32_t value = std::clamp(index, 0, kDaylightSavingItems - 1);
    // The index is clamped before it is written; LoadSettings then rereads all three parameters.
    link::ParmWrite(shell_.Odi(), kParmDaylightSaving, shell_.AccessLevel(), value);
    LoadSettings();
}

void SystemPageModel::OperatingModeClicked(int index) {
    MZT_DEVICE_SIDE();
    // Only the user's clicks come here: the widget sets the choice with its
    // signals blocked, so a programmatic change needs no guard.
    const CycleHold hold(shell_);
    const int answer = Ask(0x00100020, "RDV Device must be restarted!");
    // On OK with a live connection the sequence is: write the mode, set both fixed values to -1
    // without sounds, prepare the restart, wait 1500 ms and reset. Otherwise the choice goes back
    // to the device's value.
    if (answer == kMsgAnswerOk && shell_.Odi().Connected()) {
        link::Odi& odi = shell_.Odi();
        link::ParmWrite(odi, kParmOperatingMode, shell_.AccessLevel(), index);
        WriteQuietly(kParmFixedValueA, -1);
        WriteQuietly(kParmFixedValueB, -1);
        // The device restarts: its answer, if any, tells nothing more.
        (void)link::PreRestart(odi);
        shell_.Services().WaitMs(kOpModeRestartWaitMs);
        shell_.ResetBox();
    } else {
        SetOperatingModeChoice(ReadValue(kParmOperatingMode));
    }
}

void SystemPageModel::NicknameTyped() {
    if (view_.nicknameColour != kRgbRed) {
        view_.nicknameColour = kRgbRed;
        Changed();
    }
}

void SystemPageModel::NicknameEnter(std::string_view text) {
    MZT_DEVICE_SIDE();
    // The system data read next shows the name the device holds.
    (void)link::SysSetNickName(shell_.Odi(), text);
    // ReadSysData followed by PostConnect refreshes what the shell shows from the device.
    shell_.ReadSysData();
    shell_.PostConnect();
    view_.nicknameColour = kColourWindowText;
    Changed();
    shell_.PlaySound(common::SND_DIDA);
}

void SystemPageModel::PinTyped(int which) {
    ShellView& v = shell_.View();
    // Any value other than the OEM PIN selects the service PIN's colour. The colour lives in the
    // shell's view, so that view's revision is bumped directly.
    Colour& colour = which == link::kPinOem ? v.oemPinColour : v.servicePinColour;
    if (colour != kRgbRed) {
        colour = kRgbRed;
        ++v.revision;
    }
}

void SystemPageModel::PinEnter(int which, std::string_view text) {
    MZT_DEVICE_SIDE();
    uint16_t pin = 0;
    // An unknown PIN kind or unparsable text gives the error sound and the hint, and nothing is
    // sent.
    if ((which != link::kPinService && which != link::kPinOem) || !ParsePin(text, pin)) {
        shell_.PlaySound(common::SND_GLUCK);
        // What was typed is a secret: the note only names what is taken.
        shell_.ShowNote(std::string(kPinHint));
        return;
    }
    // The PIN state read next shows what the device holds.
    (void)link::PinSet(shell_.Odi(), static_cast<uint16_t>(which), pin);
    // The local copy of the PIN is cleared once it has been sent.
    pin = 0;
    shell_.ReadSysData();
    shell_.PostConnect();
    shell_.PlaySound(common::SND_DIDA);
}

void SystemPageModel::Identify() {
    MZT_DEVICE_SIDE();
    // The device flashes its display or does not; the page ends with the key
    // sound either way.
    (void)link::CtlIdentify(shell_.Odi(), kIdentifyMs);
    shell_.PlaySound(common::SND_KEY);
}

void SystemPageModel::Restart() {
    MZT_DEVICE_SIDE();
    // The device restarts: its answer, if any, tells nothing more.
    (void)link::PreRestart(shell_.Odi());
    // Only 100 ms here, against 1500 ms after a change of operating mode.
    shell_.Services().WaitMs(kRestartWaitMs);
    shell_.ResetBox();
}

void SystemPageModel::FactoryDefault() {
    MZT_DEVICE_SIDE();
    const BusyScope busy(shell_);
    const CycleHold hold(shell_);
    // The warning sound plays before the question is asked.
    shell_.PlaySound(common::SND_MEEPMEEP);
    link::Odi& odi = shell_.Odi();
    const int answer = Ask(0x00180020, "Reset to factory settings?\rAll settings will be lost!");
    if (answer == kMsgAnswerOk && odi.Connected()) {
        // Only whether the device stays connected through the reset decides
        // the outcome here.
        (void)link::CtlPrepare(odi);
        (void)link::SysMaintenance(odi, true);
        // The sequence is prepare, maintenance on, a zero wait, then the reset itself.
        shell_.Services().WaitMs(0);
        (void)link::CtlFactoryDefault(odi);
        // A connection lost during the reset is logged and gets the error sound; otherwise the
        // device is restarted as in Restart.
        if (!odi.Connected()) {
            shell_.LogLine(std::string(kFacDefTimeoutLine));
            shell_.PlaySound(common::SND_GLUCK);
        } else {
            (void)link::PreRestart(odi);
            shell_.Services().WaitMs(kRestartWaitMs);
            shell_.ResetBox();
            shell_.PlaySound(common::SND_DIDA);
        }
    } else {
        shell_.PlaySound(common::SND_KEY);
    }
}

void SystemPageModel::ExpertModeClicked(bool on) {
    shell_.SetExpertMode(on);
    // Every page is refreshed so that each one picks up the new mode.
    shell_.PageRefreshAll();
}

}  // namespace mzt::shell
