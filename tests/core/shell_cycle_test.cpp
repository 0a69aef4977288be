// The connection manager and the main cycle over the simulated controller,
// in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "link/Odi.h"
#include "shell/PageTable.h"
#include "shell/Shell.h"
#include "sim/SimClock.h"
#include "sim/SimController.h"
#include "sim/SimSystem.h"
#include "sim/SimTransport.h"

#include "shell_rig.h"

using namespace mzt;
using shell::Shell;

namespace {

// Started at once: these tests install no pages.
struct Rig : shelltest::ShellRig {
    // The Rig forwards the user level and start-up delay to ShellRig and starts the shell right
    // away, since no pages are installed first.
    explicit Rig(int startUpDelay = 0, int userLevel = 0)
        : ShellRig(userLevel, false, startUpDelay) {
        shell->Start();
    }
};

// This is the shared check that a disconnect cleared the panel, the lamps, the device info and the
// error box.
void ExpectDisconnectedView(const shell::ShellView& v) {
    EXPECT_EQ(v.panels[0], "----");
    EXPECT_EQ(v.connectLamp, shell::kRgbRed);
    EXPECT_TRUE(v.deviceInfo.empty());
    EXPECT_TRUE(v.errorBox.text.empty());
    EXPECT_FALSE(v.deviceGroupEnabled);
    EXPECT_EQ(v.statusLamp.red, shell::kRgbRed);
}

}  // namespace

TEST(ShellCycle, StartUpDelayHoldsBackTheFirstLinkActivity) {
    // A start-up delay of 5 means five ticks without link traffic. The sixth tick connects.
    Rig rig(5);
    EXPECT_TRUE(rig.odi.Opened());  // the best device is opened at start
    rig.Ticks(5);
    // Nothing was sent during the delay, although the device was already opened.
    EXPECT_TRUE(rig.device.Log().empty());
    EXPECT_FALSE(rig.shell->UiConnected());
    rig.Ticks(1);
    EXPECT_TRUE(rig.shell->UiConnected());
    // The 00/0000 command was sent at least once on the connecting tick.
    EXPECT_GE(rig.Logged(0x00, 0x0000), 1u);
}

TEST(ShellCycle, ConnectsAfterPlugInAndFillsTheView) {
    Rig rig;
    // The wire is unplugged before the first tick, so the shell never finds the device.
    rig.wire.Unplug();
    rig.Ticks(3);
    EXPECT_FALSE(rig.shell->UiConnected());
    EXPECT_EQ(rig.shell->View().deviceItems.size(), 1u);  // only the not-found item
    ExpectDisconnectedView(rig.shell->View());

    rig.wire.Replug();
    rig.Ticks(3);
    ASSERT_TRUE(rig.shell->UiConnected());
    const shell::ShellView& v = rig.shell->View();
    EXPECT_EQ(v.panels[0], "Link");
    EXPECT_EQ(v.connectLamp, shell::kRgbGreen);
    EXPECT_EQ(v.deviceItems.size(), 2u);
    // The second item names the simulated controller and its serial.
    EXPECT_EQ(v.deviceItems[1], "Kestrane Controller SIM USB:[SIM00001]");
    EXPECT_EQ(v.deviceSelected, 1);
    EXPECT_NE(v.deviceInfo.find("-8008-"), std::string::npos);
    EXPECT_EQ(v.servicePin, "****");  // the page cycle saw the PIN states
    EXPECT_EQ(v.errorBox.text, " -OK-");
    EXPECT_EQ(v.statusLamp.green, shell::kRgbGreen);
    EXPECT_TRUE(v.tabShown[shell::kPageSystem]);
    EXPECT_TRUE(rig.Heard(shell::kSndStart));
    EXPECT_FALSE(rig.Heard(shell::kSndStop));
    EXPECT_EQ(rig.shell->CurrentDevice(), "SIM00001");
}

TEST(ShellCycle, TheConnectingStateReachesTheWindowBeforeTheConnectWait) {
    Rig rig;
    std::vector<shell::Colour> published;
    // Each publish records the connect lamp as the window would show it.
    rig.shell->SetPublish([&] { published.push_back(rig.shell->View().connectLamp); });
    std::vector<shell::Colour> atFirstWait;
    // Only the first wait copies the publish history, capturing what the window showed before that
    // wait.
    rig.services.onWait = [&] {
        if (atFirstWait.empty()) {
            atFirstWait = published;
        }
    };
    ASSERT_TRUE(rig.TickUntilConnected());
    ASSERT_FALSE(atFirstWait.empty());
    // The last lamp published before the first wait was yellow, the connecting state.
    EXPECT_EQ(atFirstWait.back(), shell::kRgbYellow);
    EXPECT_EQ(rig.shell->View().connectLamp, shell::kRgbGreen);
}

TEST(ShellCycle, PostConnectWaitsForTheDeviceToFinishStarting) {
    Rig rig;
    rig.device.PowerOn(rig.clock.NowMs());  // just restarted: silent, then rising
    rig.Ticks(1);                           // probe during the silent boot phase fails
    EXPECT_FALSE(rig.shell->UiConnected());
    rig.Ticks(1);
    ASSERT_TRUE(rig.shell->UiConnected());
    EXPECT_EQ(rig.shell->LastStatus().systemState, 6);
    // The 00C0/005C command was asked more than twice during start-up, so the post-connect wait
    // repeats it.
    EXPECT_GT(rig.Logged(0xC0, 0x005C), 2u);  // asked again while it started
}

TEST(ShellCycle, PostConnectGivesUpAfterOneSecond) {
    Rig rig;
    // A device that keeps saying it is starting: the wait ends after 1000 ms.
    rig.device.PowerOn(rig.clock.NowMs());
    rig.Ticks(1);
    ASSERT_FALSE(rig.shell->UiConnected());
    // This is virtual time, so the 1000 ms bound below is exact, not a timing race.
    const uint64_t before = rig.clock.NowMs();
    rig.services.onWait = [&] {
        // Hold the device in its start-up: restart it over and over.
        rig.device.PowerOn(rig.clock.NowMs() - sim::SimController::kBootSilentMs);
    };
    rig.Ticks(1);
    EXPECT_TRUE(rig.shell->UiConnected());
    EXPECT_LT(rig.shell->LastStatus().systemState, 6);
    EXPECT_GE(rig.clock.NowMs() - before, 1000u);
    // The lower bound is the one-second give-up. The upper bound allows for the waits around it.
    EXPECT_LT(rig.clock.NowMs() - before, 1400u);
}

TEST(ShellCycle, UnplugDisconnectsAndReplugReconnects) {
    Rig rig;
    rig.Ticks(2);
    ASSERT_TRUE(rig.shell->UiConnected());
    rig.wire.Unplug();
    rig.Ticks(1);
    EXPECT_FALSE(rig.shell->UiConnected());
    // A lost link freezes the shell and clears its device data.
    EXPECT_TRUE(rig.shell->Frozen());
    EXPECT_FALSE(rig.shell->DeviceDataRead());
    ExpectDisconnectedView(rig.shell->View());
    EXPECT_TRUE(rig.Heard(shell::kSndStop));
    EXPECT_FALSE(rig.odi.Opened());
    rig.wire.Replug();
    rig.Ticks(2);
    EXPECT_TRUE(rig.shell->UiConnected());
}

TEST(ShellCycle, SilenceDisconnectsAndKeepsProbingTheOpenDevice) {
    Rig rig;
    rig.Ticks(2);
    ASSERT_TRUE(rig.shell->UiConnected());
    // A silent link has no unplug, so the device stays open while the shell disconnects.
    rig.wire.Faults().silent = true;
    rig.Ticks(1);
    EXPECT_FALSE(rig.shell->UiConnected());
    ExpectDisconnectedView(rig.shell->View());
    rig.Ticks(3);
    EXPECT_TRUE(rig.odi.Opened());  // open, not connected: every tick probes
    EXPECT_FALSE(rig.shell->UiConnected());
    rig.wire.Faults().silent = false;
    rig.Ticks(1);
    EXPECT_TRUE(rig.shell->UiConnected());
}

TEST(ShellCycle, RefusedProbeNeverConnects) {
    Rig rig;
    // With 00/0000 refused, no 06/0000 command may follow. The device stays opened but never
    // connected.
    rig.wire.Faults().Refuse(0x00, 0x0000);
    rig.Ticks(4);
    EXPECT_FALSE(rig.shell->UiConnected());
    EXPECT_FALSE(rig.odi.Connected());
    EXPECT_TRUE(rig.odi.Opened());
    EXPECT_EQ(rig.Logged(0x06, 0x0000), 0u);
}

TEST(ShellCycle, ResetBoxRestartsTheDeviceAndReconnects) {
    Rig rig;
    rig.Ticks(2);
    ASSERT_TRUE(rig.shell->UiConnected());
    // ResetBox sends 0A/0002 and 0A/0003 once each, disconnects at once and releases the busy
    // lock. The ten ticks that follow cover the device's restart.
    rig.shell->ResetBox();
    EXPECT_FALSE(rig.shell->UiConnected());
    EXPECT_EQ(rig.Logged(0x0A, 0x0002), 1u);
    EXPECT_EQ(rig.Logged(0x0A, 0x0003), 1u);
    EXPECT_FALSE(rig.shell->Busy());
    rig.Ticks(10);
    EXPECT_TRUE(rig.shell->UiConnected());
    EXPECT_EQ(rig.shell->LastStatus().systemState, 6);
}

TEST(ShellCycle, LinkLossDuringTheConnectSequenceIsNotLost) {
    Rig rig;
    // Probe, system data, then the link drops in the start-up wait.
    rig.wire.Faults().linkDropAfter = 3;
    rig.Ticks(1);
    EXPECT_FALSE(rig.shell->UiConnected());
    EXPECT_TRUE(rig.shell->Frozen());
    ExpectDisconnectedView(rig.shell->View());
    EXPECT_FALSE(rig.shell->DeviceDataRead());
    // The aborted connect must still release its busy lock, or later actions would be refused.
    EXPECT_FALSE(rig.shell->Busy());
}

TEST(ShellCycle, QuitInTheMiddleOfAWaitStopsEverything) {
    Rig rig;
    // Every wait calls Quit, so the first wait of the connect sequence quits.
    rig.services.onWait = [&] { rig.shell->Quit(); };
    rig.Ticks(1);  // connect side: quits in its 100 ms wait
    EXPECT_TRUE(rig.shell->Quitting());
    EXPECT_TRUE(rig.shell->StopRequested());
    const size_t before = rig.device.Log().size();
    rig.Ticks(5);
    EXPECT_EQ(rig.device.Log().size(), before);  // the tick does nothing any more
    rig.shell->BusyBegin();
    EXPECT_TRUE(rig.shell->StopRequested());  // quitting stays final
    rig.shell->BusyEnd();
}

TEST(ShellCycle, PageHooksRunOnEnterLeaveAndCycle) {
    Rig rig;
    std::vector<std::string> calls;
    // Hooks for pages 0 and 10 capture the page by value and the call list by reference.
    for (int page : {0, 10}) {
        shell::PageHooks hooks;
        hooks.enter = [&calls, page] { calls.push_back("enter" + std::to_string(page)); };
        hooks.leave = [&calls, page] { calls.push_back("leave" + std::to_string(page)); };
        hooks.cycle = [&calls, page] { calls.push_back("cycle" + std::to_string(page)); };
        hooks.refreshAll = [&calls, page] { calls.push_back("all" + std::to_string(page)); };
        rig.shell->SetPageHooks(page, hooks);
    }
    rig.Ticks(2);
    ASSERT_TRUE(rig.shell->UiConnected());
    // The calls made by the connect sequence are dropped, so only the tab change is checked.
    calls.clear();
    EXPECT_TRUE(rig.shell->RequestTab(10));
    rig.Ticks(1);
    rig.shell->PageRefreshAll();
    // The tab change leaves the old page, then enters the new one. The next tick cycles it, and
    // refreshAll runs only on the explicit call.
    EXPECT_EQ(calls, (std::vector<std::string>{"leave0", "enter10", "cycle10", "all10"}));
    EXPECT_TRUE(rig.Heard(shell::kSndKey));

    // The busy lock refuses a tab change while connected.
    rig.shell->BusyBegin();
    rig.services.sounds.clear();
    EXPECT_FALSE(rig.shell->RequestTab(0));
    EXPECT_EQ(rig.shell->CurrentPage(), 10);
    EXPECT_TRUE(rig.Heard(shell::kSndKey));
    rig.shell->BusyEnd();
}

TEST(ShellCycle, EnterAndLeaveHooksPairUpFromAnyStartPage) {
    // PrimaryView names the page of the last run; the window starts on the
    // system page whatever it says, and only the page shown is entered.
    for (int primary : {0, 10, 17}) {
        SCOPED_TRACE(primary);
        // The shell is rebuilt before Start, so every page's hooks are installed before any page
        // is entered.
        shelltest::ShellRig rig;
        shell::Settings settings;
        settings.startUpDelay = 0;
        settings.currentPage = primary;
        rig.shell = std::make_unique<Shell>(rig.odi, rig.services, settings, 0, false);
        std::vector<std::pair<char, int>> calls;  // ('e'nter or 'l'eave, page)
        for (int page = 0; page < shell::kPageCount; ++page) {
            shell::PageHooks hooks;
            // Each enter hook checks that its page is the tab being shown.
            hooks.enter = [&rig, &calls, page] {
                calls.emplace_back('e', page);
                EXPECT_EQ(rig.shell->View().activeTab, page) << "entered a page not shown";
            };
            hooks.leave = [&calls, page] { calls.emplace_back('l', page); };
            rig.shell->SetPageHooks(page, hooks);
        }
        rig.shell->Start();
        rig.Ticks(1);
        ASSERT_TRUE(rig.TickUntilConnected());
        EXPECT_TRUE(rig.shell->RequestTab(10));
        rig.Ticks(1);
        // Choosing page 10 again leaves and enters it once more. That gives two enters of 10, then
        // a leave on the re-choice and one on unplug, matching the counts of two below.
        EXPECT_TRUE(rig.shell->RequestTab(10));  // chosen again
        rig.Ticks(1);
        rig.wire.Unplug();  // the connect sequence shows page 0 again
        rig.Ticks(2);
        rig.wire.Replug();
        ASSERT_TRUE(rig.TickUntilConnected());
        EXPECT_TRUE(rig.shell->RequestTab(17));
        rig.Ticks(1);
        EXPECT_TRUE(rig.shell->RequestTab(0));
        rig.Ticks(1);

        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), std::make_pair('e', 0));
        // A value of -1 means no page is entered at present.
        int entered = -1;
        for (const auto& [what, page] : calls) {
            if (what == 'e') {
                EXPECT_EQ(entered, -1)
                    << "page " << page << " entered while " << entered << " was not left";
                entered = page;
            } else {
                EXPECT_EQ(entered, page) << "page " << page << " left without being entered";
                entered = -1;
            }
        }
        // The run ends with page 0 entered and not left.
        EXPECT_EQ(entered, 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::make_pair('e', 10)), 2);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::make_pair('l', 10)), 2);
    }
}

TEST(ShellCycle, DialogsSlowTheRefreshToEverySixthTick) {
    Rig rig;
    int cycles = 0;
    shell::PageHooks hooks;
    hooks.cycle = [&cycles] { ++cycles; };
    rig.shell->SetPageHooks(0, hooks);
    rig.Ticks(2);
    ASSERT_TRUE(rig.shell->UiConnected());
    int dialogs = 1;
    // One open dialog slows the page cycle down.
    rig.shell->SetDialogCount([&dialogs] { return dialogs; });
    cycles = 0;
    // Twelve ticks with a dialog give two cycles, one every sixth tick. Without dialogs, each tick
    // cycles.
    rig.Ticks(12);
    EXPECT_EQ(cycles, 2);
    dialogs = 0;
    cycles = 0;
    rig.Ticks(3);
    EXPECT_EQ(cycles, 3);
}

TEST(ShellCycle, StatusBarClicksAndTimingDisplay) {
    // User level 2 shows the timing panel as a percentage.
    Rig rig(0, 2);
    rig.Ticks(2);
    ASSERT_TRUE(rig.shell->UiConnected());
    EXPECT_NE(rig.shell->View().panels[2].find('%'), std::string::npos);  // level 2: percent
    rig.shell->StatusBarClicked(2);
    rig.Ticks(1);
    EXPECT_EQ(rig.shell->View().panels[2].find('%'), std::string::npos);  // milliseconds now
    EXPECT_NE(rig.shell->View().panels[2].find("ms"), std::string::npos);
    // Twenty-five ticks pass before the panel turns back to percent.
    rig.Ticks(25);
    EXPECT_NE(rig.shell->View().panels[2].find('%'), std::string::npos);  // back after 2.5 s
    rig.shell->StatusBarClicked(0);
    EXPECT_EQ(rig.Logged(0x06, 0x0005), 1u);  // timing reset sent
}

TEST(ShellCycle, ChoosingItemZeroDisconnectsForOneTick) {
    Rig rig;
    rig.Ticks(2);
    ASSERT_TRUE(rig.shell->UiConnected());
    // Item 0 is the not-found item. Choosing it closes the device and disconnects at once.
    rig.shell->DeviceChosen(0);
    EXPECT_FALSE(rig.shell->UiConnected());
    EXPECT_FALSE(rig.odi.Opened());
    EXPECT_EQ(rig.shell->View().deviceSelected, 0);
    // One tick reopens the device, and a second tick connects.
    rig.Ticks(1);  // the tick opens the best device again
    EXPECT_TRUE(rig.odi.Opened());
    rig.Ticks(1);
    EXPECT_TRUE(rig.shell->UiConnected());
}

TEST(ShellCycle, AShortStatusAnswerShowsNothingAsRead) {
    Rig rig;
    ASSERT_TRUE(rig.TickUntilConnected());
    rig.Ticks(2);
    ASSERT_FALSE(rig.shell->View().operatingTime.empty());
    ASSERT_EQ(rig.shell->View().errorBox.text, " -OK-");

    // One byte of the status record missing: an all-zero status would read
    // as error 0 with zero times; nothing of it is shown instead.
    rig.wire.Faults().CutShort(0xC0, 0x005C);
    rig.Ticks(2);
    const shell::ShellView& v = rig.shell->View();
    EXPECT_TRUE(rig.shell->UiConnected());
    EXPECT_TRUE(v.operatingTime.empty());
    EXPECT_TRUE(v.upTime.empty());
    EXPECT_TRUE(v.errorBox.text.empty());

    // With full answers again, the times and the error box return within two ticks.
    rig.wire.Faults().cutShort.clear();
    rig.Ticks(2);
    EXPECT_FALSE(rig.shell->View().operatingTime.empty());
    EXPECT_EQ(rig.shell->View().errorBox.text, " -OK-");
}
