// The system page's model against the simulated controller, in virtual
// time: clock and time zone, operating mode, nickname, PINs and the device
// actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/Sound.h"
#include "link/CommandsSystem.h"
#include "link/Odi.h"
#include "shell/PageTable.h"
#include "shell/Shell.h"
#include "shell/SystemPageModel.h"
#include "sim/SimClock.h"
#include "sim/SimController.h"
#include "sim/SimNet.h"
#include "sim/SimParameters.h"
#include "sim/SimSystem.h"
#include "sim/SimTransport.h"

#include "sim/SimErrors.h"

#include "shell_rig.h"
#include "tests/support/SimWrites.h"

using namespace mzt;
using shell::SystemPageModel;

namespace {

// Bytes of a BCD clock stamp, written out here rather than by the code
// under test.
std::string Stamp(uint8_t s, uint8_t m, uint8_t h, uint8_t wd, uint8_t d, uint8_t mo, uint8_t y) {
    // The bytes go out exactly as given, so callers pass BCD literals such as 0x23 for hour 23,
    // while the weekday stays a plain small number; the order is seconds, minutes, hours, weekday,
    // day, month, year.
    return std::string{static_cast<char>(s),  static_cast<char>(m), static_cast<char>(h),
                       static_cast<char>(wd), static_cast<char>(d), static_cast<char>(mo),
                       static_cast<char>(y)};
}

// A shell rig with a SystemPageModel plugged in under the system page, a scripted message dialog
// and a fixed PC clock; the shell is started but not yet connected until Connect is called.
struct Rig : shelltest::ShellRig {
    // Built in the constructor after the shell exists, because the model takes the shell by
    // reference.
    std::unique_ptr<SystemPageModel> page;
    // What the message dialog answers (1 Ok, 2 Cancel) and what it was asked.
    int answer = 2;
    // Every text passed to the message dialog, in the order asked.
    std::vector<std::string> questions;
    // Each line the shell hands to its log hook; Logged searches it.
    std::vector<std::string> logLines;
    // Records whether the shell's cycle was running at the moment the dialog was asked; the tests
    // expect false, i.e. the cycle is paused while a question is open.
    bool cycleDuringQuestion = true;
    // The PC's local time seen by the page: Sunday 2026-03-01 00:30:00, just after midnight, so an
    // offset of 60 minutes puts UTC back on Saturday 28 February.
    common::DateTime now{2026, 3, 1, 0, 30, 0};

    // Hooks are set before Start so that the very first connect already runs through the page and
    // its log line handler.
    Rig() {
        shell->SetLogLine([this](const std::string& line) { logLines.push_back(line); });
        shell::SystemPageServices ps;
        // Every question on this page is expected as kind 3 with Ok and Cancel; the error box test
        // uses its own service because it shows information with Ok only.
        ps.message = [this](const std::string& text, int kind, int buttons) {
            EXPECT_EQ(kind, 3);
            EXPECT_EQ(buttons, shell::kMsgButtonOk | shell::kMsgButtonCancel);
            questions.push_back(text);
            cycleDuringQuestion = shell->CycleEnabled();
            return answer;
        };
        // Returns the field at call time, so a test may change now before connecting.
        ps.localNow = [this] { return now; };
        page = std::make_unique<SystemPageModel>(*shell, ps);
        shell->SetPageHooks(shell::kPageSystem, page->Hooks());
        shell->Start();
    }
    // Three ticks of virtual time are enough for the simulated link to come up.
    void Connect() {
        Ticks(3);
        ASSERT_TRUE(shell->UiConnected());
    }
    // The code must exist in the simulated parameter table; Find's result is dereferenced without
    // a check.
    sim::SimParameter& Parm(uint16_t code) { return *device.Parameters().Find(code); }
    // Counts matching entries over the whole device log since the rig was built, or since
    // ClearLog.
    size_t Count(const char* name) const {
        return static_cast<size_t>(std::count_if(device.Log().begin(), device.Log().end(),
                                                 [name](const auto& e) { return e.name == name; }));
    }
    // Walks the log from the back so the newest entry of that name is returned, or nullptr if
    // there is none; the pointer refers into the log itself.
    const sim::SimLogEntry* Last(const char* name) const {
        for (auto it = device.Log().rbegin(); it != device.Log().rend(); ++it) {
            if (it->name == name) {
                return &*it;
            }
        }
        return nullptr;
    }
    // Whole-line match only; a line that merely contains the text does not count.
    bool Logged(const std::string& line) const {
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }
};

}  // namespace

// ---------------------------------------------------------------- clock

TEST(SystemPageClock, StampSentIsUtcWithTheWeekdayOfTheUtcDate) {
    // local is the PC time, offset the minutes east of UTC already including any daylight saving
    // hour, sent the seven bytes expected.
    struct Case {
        const char* name;
        common::DateTime local;
        int32_t offset;
        std::string sent;
    };
    // Traced: 2026-03-01 00:30 with offset 60 gives UTC 2026-02-28 23:30, a Saturday, weekday 6;
    // the weekdays here count Monday as 1, so 2024-02-29 is 4 and 2025-12-31 is 3; -300 moves
    // 23:45:59 forward to 04:45:59 on the 19th.
    const Case cases[] = {
        {"back over midnight and a month end",
         {2026, 3, 1, 0, 30, 0},
         60,
         Stamp(0x00, 0x30, 0x23, 6, 0x28, 0x02, 0x26)},
        {"back over a year end with daylight saving",
         {2026, 1, 1, 0, 30, 15},
         120,
         Stamp(0x15, 0x30, 0x22, 3, 0x31, 0x12, 0x25)},
        {"leap day", {2024, 3, 1, 0, 30, 0}, 60, Stamp(0x00, 0x30, 0x23, 4, 0x29, 0x02, 0x24)},
        {"west of Greenwich, forward a day",
         {2026, 3, 18, 23, 45, 59},
         -300,
         Stamp(0x59, 0x45, 0x04, 4, 0x19, 0x03, 0x26)},
        {"no offset", {2026, 7, 4, 12, 0, 0}, 0, Stamp(0x00, 0x00, 0x12, 6, 0x04, 0x07, 0x26)},
    };
    // The stamp is UTC, i.e. local minus offset, and carries the weekday of that UTC date, not of
    // the local date.
    for (const Case& c : cases) {
        EXPECT_EQ(shell::ClockStampForDevice(c.local, c.offset), c.sent) << c.name;
    }
}

// The read-back stamp is turned into local time by adding the offset, and the weekday shown is the
// local one.
TEST(SystemPageClock, TextsShowLocalTimeWithTheLocalWeekday) {
    EXPECT_EQ(shell::PcTimeText({2026, 3, 1, 0, 30, 5}), "2026-03-01 00:30:05 (SUN)");
    // 23:30 UTC on Saturday is 00:30 on Sunday an hour east.
    const std::string utc = Stamp(0x00, 0x30, 0x23, 6, 0x28, 0x02, 0x26) + '\0';
    EXPECT_EQ(shell::LocalStampText(utc, 60), "2026-03-01 00:30:00 (SUN)");
    EXPECT_EQ(shell::LocalStampText(utc, 0), "2026-02-28 23:30:00 (SAT)");
    // A reply shorter than the stamp gives just "?".
    EXPECT_EQ(shell::LocalStampText(utc.substr(0, 5), 60), "?");
    // Hour byte 0x25 is no valid hour, so the text becomes dashes of the same width as a real
    // date.
    EXPECT_EQ(shell::LocalStampText(Stamp(0, 0, 0x25, 0, 1, 1, 0x26) + '\0', 0),
              "------------------- (---)");
}

// Parameter 3815 is the UTC difference the page shows, 3816 the daylight saving choice.
TEST(SystemPageClock, EnteringSetsTheDeviceClockFromThePcAndShowsLocalTime) {
    Rig rig;
    rig.Parm(3815).value = 60;
    rig.Parm(3816).value = 2;  // automatic, not in force
    rig.Connect();

    // Auto sync is on by default, so connecting sends one stamp: 00:30 local minus 60 minutes is
    // 23:30 on Saturday 28 February.
    const sim::SimLogEntry* set = rig.Last("ClockSet");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Text("stamp"), Stamp(0x00, 0x30, 0x23, 6, 0x28, 0x02, 0x26));
    // Choice 2 is not in force, so no hour is added to the device's 60.
    EXPECT_EQ(rig.shell->LocalOffsetMinutes(), 60);

    // Only the seconds are skipped in the comparison, since virtual time may have moved on between
    // the set and the read.
    rig.Ticks(1);  // the cycle reads the clock back
    const shell::SystemPageView& v = rig.page->View();
    EXPECT_EQ(v.deviceTime.substr(0, 17), "2026-03-01 00:30:");
    EXPECT_EQ(v.deviceTime.substr(19), " (SUN)");
    EXPECT_EQ(v.deviceTimeColour, shell::kColourWindowText);
    EXPECT_EQ(v.pcTime, "2026-03-01 00:30:00 (SUN)");
    // The operating mode comes from parameter 6070, which the simulator starts at 1.
    EXPECT_EQ(v.utcDifference, "60");
    EXPECT_EQ(v.daylightSaving, 2);
    EXPECT_EQ(v.operatingMode, 1);
}

// Choosing 3 writes it to 3816 and, being in force, adds an hour: 60 plus 60 gives an offset of
// 120.
TEST(SystemPageClock, DaylightSavingInForceAddsAnHour) {
    Rig rig;
    rig.Parm(3815).value = 60;
    rig.Parm(3816).value = 0;
    rig.Connect();
    rig.page->DaylightSavingChosen(3);
    EXPECT_EQ(rig.Parm(3816).value, 3);
    EXPECT_EQ(rig.page->View().daylightSaving, 3);
    EXPECT_EQ(rig.shell->LocalOffsetMinutes(), 120);
    rig.page->AutoSyncClicked(true);
    // With 120 minutes, 00:30 local becomes 22:30 UTC, still Saturday the 28th.
    EXPECT_EQ(rig.Last("ClockSet")->Text("stamp"), Stamp(0x00, 0x30, 0x22, 6, 0x28, 0x02, 0x26));
}

// The one stamp from connecting is counted first, so later counts can be compared against it.
TEST(SystemPageClock, WithAutoSyncOffEnteringLeavesTheDeviceClockAlone) {
    Rig rig;
    rig.Connect();
    const size_t sent = rig.Count("ClockSet");
    EXPECT_EQ(sent, 1u);
    rig.page->AutoSyncClicked(false);
    EXPECT_FALSE(rig.page->View().autoSync);
    rig.shell->PageRefreshAll();
    // BlockRead entries show the refresh did reach the device, which makes the unchanged ClockSet
    // count meaningful.
    rig.Ticks(3);
    EXPECT_GT(rig.Count("BlockRead"), 0u);
    EXPECT_EQ(rig.Count("ClockSet"), sent);

    // Switching auto sync back on sends a stamp at once, with the key sound.
    rig.page->AutoSyncClicked(true);
    EXPECT_EQ(rig.Count("ClockSet"), sent + 1);
    EXPECT_TRUE(rig.Heard(common::SND_KEY));
}

// Auto sync is turned off before connecting, so the connect itself sends no stamp and the invalid
// clock stays visible.
TEST(SystemPageClock, InvalidClockShowsRedUntilTheLabelClickSetsIt) {
    Rig rig;
    rig.page->AutoSyncClicked(false);
    rig.device.Net().neverSynchronised = true;  // flags 0xC0
    rig.device.Net().nvrLost = true;
    // A non-zero fill lets the test see afterwards that every byte was cleared.
    rig.device.Net().nvr.fill(0x55);
    rig.Connect();
    rig.Ticks(1);
    EXPECT_EQ(rig.page->View().deviceTimeColour, shell::kRgbRed);

    // One click both sets the clock and, because the NVR is flagged lost, clears it: 8 blocks of
    // 32 bytes, codes 88 to 95, cover 256 bytes.
    rig.page->DeviceTimeClicked();
    EXPECT_EQ(rig.Count("ClockSet"), 1u);
    // The lost NVR is cleared in eight blocks of 32 zero bytes.
    std::vector<int64_t> codes;
    for (const auto& e : rig.device.Log()) {
        if (e.name == "NetNvr") {
            codes.push_back(e.Value("code"));
            EXPECT_EQ(e.Text("data"), std::string(32, '\0'));
        }
    }
    EXPECT_EQ(codes, (std::vector<int64_t>{88, 89, 90, 91, 92, 93, 94, 95}));
    EXPECT_TRUE(std::all_of(rig.device.Net().nvr.begin(), rig.device.Net().nvr.end(),
                            [](uint8_t b) { return b == 0; }));
    // The whole clearing is done within the click, so the shell is no longer busy afterwards.
    EXPECT_FALSE(rig.shell->Busy());
    rig.Ticks(1);
    EXPECT_EQ(rig.page->View().deviceTimeColour, shell::kColourWindowText);

    // With the NVR intact a click only sets the clock.
    rig.page->DeviceTimeClicked();
    // The count stays at eight from the first click: no NVR writes this time, only a second
    // ClockSet.
    EXPECT_EQ(rig.Count("NetNvr"), 8u);
    EXPECT_EQ(rig.Count("ClockSet"), 2u);
}

// ------------------------------------------------------- UTC difference

TEST(SystemPageUtcDifference, EnterWritesAndShowsWhatTheDeviceHolds) {
    // typed is the text entered, held the value the device has afterwards, sound the single sound
    // played, note the shell's note text.
    struct Case {
        const char* typed;
        int32_t held;
        int sound;
        const char* note = "";
    };
    // Every refusal note ends with this range text.
    const char* const kRange = "enter a whole number in -720..840";
    const Case cases[] = {
        {"60", 60, common::SND_DIDA},
        {" -120 ", -120, common::SND_DIDA},
        // Above the maximum: the minimum is sent, and the note says so.
        {"9999", -720, common::SND_DIDA, "Above the maximum 840: sent the minimum -720"},
        // Refused: nothing is written, never 0, never wrapped (4294967356
        // would be 60), never left to the device to limit.
        {"-1000", 30, common::SND_GLUCK, "Out of range: "},
        {"abc", 30, common::SND_GLUCK, "Not a number: "},
        {"12x", 30, common::SND_GLUCK, "Not a number: "},
        {"", 30, common::SND_GLUCK, "Empty, nothing sent: "},
        {"4294967356", 30, common::SND_GLUCK, "Out of range: "},
        {"4294967297", 30, common::SND_GLUCK, "Out of range: "},
        {"-2147483649", 30, common::SND_GLUCK, "Out of range: "},
    };
    // 4294967297 would be 1 if cut to 32 bits and -2147483649 lies just below the 32-bit minimum;
    // both are refused like any other out-of-range number.
    for (const Case& c : cases) {
        // A fresh rig per case, so each starts with the device at 30 and an empty log.
        Rig rig;
        rig.Parm(3815).value = 30;
        rig.Connect();
        // Typing marks the field red as pending; after Enter it goes back to the window colour
        // whether the input was taken or refused.
        rig.page->UtcDifferenceTyped();
        EXPECT_EQ(rig.page->View().utcDifferenceColour, shell::kRgbRed);
        // Cleared so that only the sound of the Enter itself is compared.
        rig.services.sounds.clear();
        rig.page->UtcDifferenceEnter(c.typed);
        EXPECT_EQ(rig.Parm(3815).value, c.held) << c.typed;
        EXPECT_EQ(rig.page->View().utcDifference, std::to_string(c.held)) << c.typed;
        EXPECT_EQ(rig.page->View().utcDifferenceColour, shell::kColourWindow);
        EXPECT_EQ(rig.services.sounds, std::vector<int>{c.sound}) << c.typed;
        EXPECT_EQ(rig.shell->TimeZone().utcDifference, c.held);
        // Every accepted case differs from 30, so exactly one ParmWrite means the input was taken
        // and none means it was refused.
        EXPECT_EQ(rig.Count("ParmWrite"), c.held == 30 ? 0u : 1u) << c.typed;
        const std::string note = rig.shell->View().note;
        if (c.sound == common::SND_GLUCK) {
            EXPECT_EQ(note, std::string(c.note) + kRange) << c.typed;
        } else {
            EXPECT_EQ(note, c.note) << c.typed;
        }
    }
}

// Escape re-reads the device rather than restoring the value shown when typing began.
TEST(SystemPageUtcDifference, EscapeShowsTheDeviceValueAndSendsNothing) {
    Rig rig;
    rig.Parm(3815).value = 60;
    rig.Connect();
    rig.page->UtcDifferenceTyped();
    rig.Parm(3815).value = 45;  // changed on the device meanwhile
    rig.page->UtcDifferenceEscape();
    EXPECT_EQ(rig.page->View().utcDifference, "45");
    EXPECT_EQ(rig.page->View().utcDifferenceColour, shell::kColourWindow);
    EXPECT_EQ(rig.Count("ParmWrite"), 0u);
}

// ------------------------------------------------------ operating mode

TEST(SystemPageOperatingMode, DeclinedRestartKeepsTheDeviceValue) {
    // Answer 2 is Cancel: the question is asked with the cycle paused, the cycle runs again
    // afterwards, and nothing is written or restarted.
    Rig rig;
    rig.Connect();
    rig.answer = 2;
    rig.page->OperatingModeClicked(3);
    ASSERT_EQ(rig.questions.size(), 1u);
    EXPECT_EQ(rig.questions[0], "RDV Device must be restarted!");
    EXPECT_FALSE(rig.cycleDuringQuestion);
    EXPECT_TRUE(rig.shell->CycleEnabled());
    EXPECT_EQ(rig.page->View().operatingMode, 1);
    EXPECT_EQ(rig.Parm(6070).value, 1);
    EXPECT_EQ(rig.Count("ParmWrite"), 0u);
    EXPECT_EQ(rig.Count("PreRestart"), 0u);
    EXPECT_TRUE(rig.shell->UiConnected());
}

// Changing the mode writes 6070 and sets both fixed values to -1 where they can hold it; 3601's
// range -100..-2 cannot, so it gets -100.
TEST(SystemPageOperatingMode, AcceptedChangeRestartsAndReconnects) {
    Rig rig;
    rig.Parm(3600).value = 500;
    // A fixed value that cannot hold -1 gets its minimum instead.
    rig.Parm(3601).minimum = -100;
    rig.Parm(3601).maximum = -2;
    rig.Parm(3601).value = -50;
    rig.Connect();
    // Answer 1 is Ok.
    rig.answer = 1;
    rig.page->OperatingModeClicked(2);

    EXPECT_EQ(rig.Parm(6070).value, 2);
    EXPECT_EQ(rig.Parm(3600).value, -1);
    EXPECT_EQ(rig.Parm(3601).value, -100);
    EXPECT_EQ(rig.Count("PreRestart"), 1u);
    EXPECT_EQ(rig.Count("CtlReset"), 1u);
    // After the reset the link is down until the device comes back.
    EXPECT_FALSE(rig.shell->UiConnected());

    // Ten ticks are enough for the simulated restart and reconnect.
    rig.Ticks(10);
    ASSERT_TRUE(rig.shell->UiConnected());
    EXPECT_EQ(rig.page->View().operatingMode, 2);
    EXPECT_TRUE(rig.shell->CycleEnabled());
}

// ------------------------------------------------------ nickname, PINs

TEST(SystemPageDevice, NicknameEnterRenamesTheDevice) {
    // The nickname goes to the device identity and to the shell's title view; its colour returns
    // to window text, unlike the UTC field's window colour.
    Rig rig;
    rig.Connect();
    rig.page->NicknameTyped();
    EXPECT_EQ(rig.page->View().nicknameColour, shell::kRgbRed);
    rig.page->NicknameEnter("Pump 3");
    EXPECT_EQ(rig.device.System().identity.nickname, "Pump 3");
    EXPECT_EQ(rig.shell->View().nickname, "Pump 3");
    EXPECT_EQ(rig.page->View().nicknameColour, shell::kColourWindowText);
    EXPECT_EQ(rig.services.sounds.back(), common::SND_DIDA);
}

// Only plain decimal digits within 0..65535 are sent: a sign, a leading space, a letter, an empty
// field or a number too large for 32 bits are all refused.
TEST(SystemPageDevice, PinEnterSendsOnlyPlainNumbersInRange) {
    struct Case {
        const char* typed;
        bool sent;
    };
    const Case cases[] = {
        {"4711", true}, {"0", true}, {"65535", true}, {"65536", false}, {"-1", false},
        {"12a", false}, {"", false}, {" 12", false},  {"+5", false},    {"99999999999", false},
    };
    // Both PIN kinds run through the same cases.
    for (int which : {link::kPinService, link::kPinOem}) {
        for (const Case& c : cases) {
            Rig rig;
            rig.Connect();
            // One more tick so the cycle has filled the PIN fields before typing starts.
            rig.Ticks(1);
            rig.page->PinTyped(which);
            // A reference to the live view, so the reads after Ticks see its updates.
            const shell::ShellView& v = rig.shell->View();
            EXPECT_EQ(which == link::kPinOem ? v.oemPinColour : v.servicePinColour, shell::kRgbRed);
            rig.services.sounds.clear();
            rig.page->PinEnter(which, c.typed);
            EXPECT_EQ(rig.Count("PinSet"), c.sent ? 1u : 0u) << c.typed;
            if (!c.sent) {
                EXPECT_EQ(rig.services.sounds, std::vector<int>{common::SND_GLUCK}) << c.typed;
                EXPECT_EQ(v.note, "Not a PIN: enter digits only, 0..65535") << c.typed;
                continue;
            }
            EXPECT_EQ(rig.Last("PinSet")->Value("which"), which);
            EXPECT_EQ(rig.services.sounds.back(), common::SND_DIDA);
            // Sending "0" is accepted, but the device then reports that PIN as not set.
            const bool set = std::string(c.typed) != "0";
            const sim::SimSystem& sys = rig.device.System();
            EXPECT_EQ(which == link::kPinOem ? sys.oemPinSet : sys.servicePinSet, set) << c.typed;
            // Filled again as after a connect, then the cycle shows the new state.
            EXPECT_EQ(v.servicePin, "????");
            EXPECT_EQ(v.oemPin, "????");
            rig.Ticks(1);
            EXPECT_EQ(v.servicePin, "****");
            EXPECT_EQ(v.oemPin, "****");
            EXPECT_EQ(which == link::kPinOem ? v.oemPinColour : v.servicePinColour,
                      shell::kColourWindowText);
        }
    }
}

TEST(SystemPageDevice, PinFieldMasksWhateverWayTextEnters) {
    // The field shows the state text in clear until the user changes it by
    // any means; from then on it holds only what the user put in, masked.
    struct Case {
        const char* what;
        shell::PinField before;
        const char* edited;  // the field's whole text after the edit
        shell::PinField after;
    };
    const Case cases[] = {
        {"typed after the state text", {"****", false}, "****4", {"4", true}},
        {"pasted over the selected state text", {"????", false}, "4711", {"4711", true}},
        {"pasted in the middle", {"????", false}, "??4711??", {"4711", true}},
        {"pasted at the start", {"****", false}, "4711****", {"4711", true}},
        {"a character of the state text deleted", {"****", false}, "***", {"", true}},
        {"the state text unchanged", {"????", false}, "????", {"????", false}},
        {"no state text yet", {"", false}, "12", {"12", true}},
        {"typing on in a masked field", {"47", true}, "471", {"471", true}},
        {"a masked field may hold the state's characters", {"4", true}, "4**", {"4**", true}},
    };
    for (const Case& c : cases) {
        // A pure function of the field before and the whole text after an edit; no device is
        // involved.
        const shell::PinField got = shell::PinFieldEdited(c.before, c.edited);
        EXPECT_EQ(got.text, c.after.text) << c.what;
        EXPECT_EQ(got.masked, c.after.masked) << c.what;
    }
}

// ------------------------------------------------------ device actions

TEST(SystemPageActions, IdentifyAndRestart) {
    // Identify asks the device to signal for 4000 ms and plays the key sound.
    Rig rig;
    rig.Connect();
    rig.page->Identify();
    ASSERT_NE(rig.Last("CtlIdentify"), nullptr);
    EXPECT_EQ(rig.Last("CtlIdentify")->Value("durationMs"), 4000);
    EXPECT_EQ(rig.services.sounds.back(), common::SND_KEY);

    // Restart sends PreRestart then CtlReset and drops the link; it comes back within ten ticks.
    rig.page->Restart();
    EXPECT_EQ(rig.Count("PreRestart"), 1u);
    EXPECT_EQ(rig.Count("CtlReset"), 1u);
    EXPECT_FALSE(rig.shell->UiConnected());
    rig.Ticks(10);
    EXPECT_TRUE(rig.shell->UiConnected());
}

// 3815 starts at 0 so the restored default of 60 shows that the defaults were applied.
TEST(SystemPageActions, FactoryDefaultAnsweredRestoresAndRestarts) {
    Rig rig;
    rig.Parm(3815).value = 0;
    rig.Connect();
    rig.answer = 1;
    rig.services.sounds.clear();
    rig.page->FactoryDefault();

    ASSERT_EQ(rig.questions.size(), 1u);
    // The two lines of the question are separated by a carriage return.
    EXPECT_EQ(rig.questions[0], "Reset to factory settings?\rAll settings will be lost!");
    EXPECT_FALSE(rig.cycleDuringQuestion);
    EXPECT_EQ(rig.Parm(3815).value, 60);
    EXPECT_EQ(rig.Count("SysMaintenance"), 1u);
    EXPECT_EQ(rig.Count("CtlFactoryDefault"), 1u);
    // The device restarts by itself after storing the defaults.
    EXPECT_FALSE(rig.shell->UiConnected());
    // The warning sound comes before the question, the success sound last.
    EXPECT_EQ(rig.services.sounds.front(), common::SND_MEEPMEEP);
    EXPECT_EQ(rig.services.sounds.back(), common::SND_DIDA);
    EXPECT_FALSE(rig.Logged("FacDef timeout error"));
    EXPECT_FALSE(rig.shell->Busy());
    EXPECT_TRUE(rig.shell->CycleEnabled());
    // Storing defaults and restarting takes longer than a plain restart, hence thirty ticks.
    rig.Ticks(30);
    EXPECT_TRUE(rig.shell->UiConnected());
}

TEST(SystemPageActions, FactoryDefaultTimedOutReportsAFailure) {
    Rig rig;
    rig.Connect();
    // The device now takes 60 s to store the defaults, longer than the page waits, so the action
    // ends in the timeout log line and the failure sound.
    rig.device.System().factoryDefaultMs = 60000;
    rig.answer = 1;
    rig.services.sounds.clear();
    rig.page->FactoryDefault();

    EXPECT_TRUE(rig.Logged("FacDef timeout error"));
    EXPECT_EQ(rig.services.sounds.back(), common::SND_GLUCK);
    EXPECT_FALSE(rig.Heard(common::SND_DIDA));
    // On timeout no restart is sent; the link is down, yet the shell is neither busy nor paused.
    EXPECT_EQ(rig.Count("PreRestart"), 0u);
    EXPECT_EQ(rig.Count("CtlReset"), 0u);
    EXPECT_FALSE(rig.shell->UiConnected());
    EXPECT_FALSE(rig.shell->Busy());
    EXPECT_TRUE(rig.shell->CycleEnabled());
}

TEST(SystemPageActions, FactoryDefaultCancelledSendsNothing) {
    // Only answer 1 goes ahead; Cancel, a closed dialog and any other value all count as no.
    for (const int answer : {2, 0, 3}) {  // Cancel, closed, any other
        SCOPED_TRACE(answer);
        Rig rig;
        rig.Connect();
        rig.answer = answer;
        rig.services.sounds.clear();
        // Cleared so that Writes lists only what the action itself sent.
        rig.device.ClearLog();
        rig.page->FactoryDefault();
        EXPECT_EQ(mzt::test::Writes(rig.device.Log()), std::vector<std::string>{});
        EXPECT_FALSE(rig.device.System().maintenance);
        // The warning sound plays before the question, the key sound after it is declined.
        EXPECT_EQ(rig.services.sounds, (std::vector<int>{common::SND_MEEPMEEP, common::SND_KEY}));
        EXPECT_TRUE(rig.shell->UiConnected());
    }
}

// Unplugging the wire drops the link within two ticks; the local offset returns to 0 and the
// page's device fields are emptied.
TEST(SystemPageLifecycle, DisconnectClearsThePageAndTheTimeZone) {
    Rig rig;
    rig.Parm(3815).value = 90;
    rig.Connect();
    rig.Ticks(1);
    EXPECT_EQ(rig.shell->LocalOffsetMinutes(), 90);
    EXPECT_FALSE(rig.page->View().deviceTime.empty());
    rig.wire.Unplug();
    rig.Ticks(2);
    EXPECT_FALSE(rig.shell->UiConnected());
    EXPECT_EQ(rig.shell->LocalOffsetMinutes(), 0);
    EXPECT_TRUE(rig.page->View().deviceTime.empty());
    EXPECT_TRUE(rig.page->View().utcDifference.empty());
}

// ------------------------------------------------------------ error box

TEST(SystemPageErrorBox, ClickShowsTheHintAsInformationWhenThereIsOne) {
    // A plain shell rig with its own message service, started only later, so the first click
    // happens before any connection.
    shelltest::ShellRig rig;
    struct Shown {
        std::string text;
        int kind, buttons;
    };
    std::vector<Shown> shown;
    shell::SystemPageServices ps;
    // Always answers Ok; the test looks only at what was shown.
    ps.message = [&shown](const std::string& text, int kind, int buttons) {
        shown.push_back({text, kind, buttons});
        return shell::kMsgAnswerOk;
    };
    SystemPageModel page(*rig.shell, ps);
    rig.shell->SetPageHooks(shell::kPageSystem, page.Hooks());
    // Not connected yet: the box has no hint, a click only sounds.
    ASSERT_TRUE(rig.shell->View().errorBox.hint.empty());
    page.ErrorBoxClicked();
    EXPECT_EQ(rig.LastSound(), common::SND_KEY);
    EXPECT_TRUE(shown.empty());

    rig.shell->Start();
    ASSERT_TRUE(rig.TickUntilConnected(3));
    // Raise reports whether the simulated device accepted the error code.
    ASSERT_TRUE(rig.device.Errors().Raise(2010));
    // Two ticks let the cycle read the error and fill the box with its hint.
    rig.Ticks(2);
    const shell::ErrorBox box = rig.shell->View().errorBox;
    ASSERT_TRUE(box.hintShown);
    ASSERT_FALSE(box.hint.empty());
    rig.services.sounds.clear();
    page.ErrorBoxClicked();
    // With a hint, one click plays the key sound once and shows the hint as information with only
    // an Ok button.
    EXPECT_EQ(rig.services.sounds, std::vector<int>{common::SND_KEY});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, box.hint);
    EXPECT_EQ(shown[0].kind, shell::kMsgInformation);
    EXPECT_EQ(shown[0].buttons, shell::kMsgButtonOk);
}
