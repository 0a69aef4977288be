/*
 * Runs the device side of the shell. A timer calls Tick, which enters pages, probes the link and
 * refreshes the visible pages, while the connect and disconnect sequences move the view between a
 * connected device and an empty one. Everything the window shows lives in view_; each change is
 * flagged with Changed(), and Publish() pushes it out early where the window must see it before a
 * wait or during a long step. The link state rests on uiConnected_ (what the window shows),
 * changing_ (a sequence is running), lossNoticed_ and linkEpoch_, which moves once per connection
 * made or lost. Page behaviour comes from the hooks set by SetPageHooks: enter and leave are
 * called in pairs, cycle on refresh and clear on disconnect.
 */
#include "shell/Shell.h"

#include <algorithm>

#include "common/ThreadRole.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"
#include "shell/DeviceList.h"
#include "shell/PageTable.h"

namespace mzt::shell {

using namespace mzt::link;

// Plain casts narrow the link's status fields into the view's smaller types, so a value outside
// the target range is cut down, not clamped.
StatusView ToStatusView(const STAT_DATA& s) {
    StatusView v;
    v.errorCode = s.errorCode;
    v.systemState = s.systemState;
    v.lamp = s.lamp;
    v.operatingTime = s.operatingTime;
    v.upTime = s.upTime;
    v.loopTime = static_cast<uint16_t>(s.loopTime);
    v.t1000 = static_cast<uint16_t>(s.t1000);
    v.t100 = static_cast<uint16_t>(s.t100);
    v.t50 = static_cast<uint16_t>(s.t50);
    v.t10 = static_cast<uint16_t>(s.t10);
    v.temperature0 = static_cast<int16_t>(s.temperature0);
    v.temperature1 = static_cast<int16_t>(s.temperature1);
    v.ioCardState = static_cast<uint8_t>(s.IoCardState());
    v.fieldbusState = static_cast<uint8_t>(s.FieldbusState());
    v.sdCardState = static_cast<uint8_t>(s.sdCardState);
    v.commSubState = static_cast<uint8_t>(s.csubState);
    v.dgrtState = static_cast<uint8_t>(s.dgrtState);
    v.limitatorState = static_cast<uint8_t>(s.lmtsState);
    v.multiplexerState = static_cast<uint8_t>(s.lmuxState);
    return v;
}

Shell::Shell(link::Odi& odi, ShellServices& services, Settings settings, int userLevel,
             bool developer)
    : odi_(odi),
      services_(services),
      settings_(std::move(settings)),
      userLevel_(userLevel),
      developer_(developer),
      startUpDelay_(settings_.startUpDelay),
      currentPage_(std::clamp(settings_.currentPage, 0, kPageCount - 1)) {
    view_.activeTab = 0;
    // Panel 1 starts with the user level's name; while progress is being estimated, Panel1 texts
    // from progress_ replace it.
    view_.panels[1] = std::string(UserLevelName(userLevel_));
    // Quitting never waits for more than the read that runs now.
    odi_.SetGiveUpCheck([this] { return quitting_.load(); });
}

Shell::~Shell() {
    // Clearing the check means odi_ no longer holds a lambda that captures this once the shell is
    // gone.
    odi_.SetGiveUpCheck({});
}

// ---------------------------------------------------------------- start/end

void Shell::Start() {
    MZT_DEVICE_SIDE();
    // Start first empties the view through PostDisconnect; DeviceListBuild with open set then
    // opens the device the list selects.
    PostDisconnect();
    ShowPage(kPageSystem, false);
    // The window starts on the system page whatever PrimaryView says: the
    // page entered is always the page shown.
    view_.activeTab = kPageSystem;
    currentPage_ = kPageSystem;
    DeviceListBuild("", true);
    Changed();
}

void Shell::Quit() {
    // Only this method sets these flags. quitting_ makes Tick, PageRefresh and the start-up wait
    // return and is what odi_'s give-up check reads; stop_ is cleared again by the next outermost
    // BusyBegin.
    quitting_ = true;
    stop_ = true;
}

// --------------------------------------------------------------- main cycle

void Shell::SetPageHooks(int page, PageHooks hooks) {
    // Pages outside 0..kPageCount-1 are ignored.
    if (page >= 0 && page < kPageCount) {
        hooks_[page] = std::move(hooks);
    }
}

void Shell::EnterPage(int page) {
    // Enter and leave pair up: the page entered last is left first, also
    // when it is entered again.
    if (lastPage_ >= 0 && hooks_[lastPage_].leave) {
        hooks_[lastPage_].leave();
    }
    // Clearing enterPending_ here means one pending request leads to one enter call.
    lastPage_ = page;
    enterPending_ = false;
    if (hooks_[page].enter) {
        hooks_[page].enter();
    }
}

void Shell::Tick() {
    MZT_DEVICE_SIDE();
    // inTick_ makes a call made from inside a running Tick return at once, so a hook cannot start
    // a nested cycle.
    if (quitting_ || inTick_) {
        return;
    }
    inTick_ = true;
    // The short note counts down once per tick; when it reaches 0, ShowCurrentNote falls back to
    // the open trouble or the lasting note.
    if (noteTicks_ > 0 && --noteTicks_ == 0) {
        ShowCurrentNote();
    }
    // During the start-up delay only the note timer runs: StartUpDelay 5 skips everything else for
    // the first five ticks, the timing countdown included.
    if (startUpDelay_ > 0) {
        --startUpDelay_;
        inTick_ = false;
        return;
    }
    if (cycleEnabled_) {
        // A tab switch, or enterPending_ set by ConnectSequence, enters the page before any
        // refresh of it.
        if (enterPending_ || currentPage_ != lastPage_) {
            EnterPage(currentPage_);
        }
        // A link that answers and has a serial number is probed; otherwise the session is treated
        // as lost and the device list is rebuilt with an open attempt.
        if (odi_.OdiIsResponsive() && !odi_.OdiSerialNo().empty()) {
            LinkLostHandler(LinkProbe());
            const int dialogs = dialogCount_ ? dialogCount_() : 0;
            if (dialogs > 0) {
                // While dialogs are open, one tick in six refreshes: the countdown goes 5 down to
                // 0 over five ticks, and the sixth refreshes and sets it back to 5.
                if (slowCountdown_ > 0) {
                    --slowCountdown_;
                } else {
                    PageRefresh();
                    slowCountdown_ = 5;
                }
            } else if (odi_.Connected()) {
                PageRefresh();
            }
        } else {
            LinkLostHandler(false);
            SetPanel(0, "----");
            DeviceListBuild("", true);
        }
    }
    const int before = timingCountdown_;
    // Changed() is raised only when the countdown's value actually moves.
    timingCountdown_ = TimingCountdownAfterTick(timingCountdown_);
    if (before != timingCountdown_) {
        Changed();
    }
    inTick_ = false;
}

bool Shell::PageVisible(int page) const {
    return page == view_.activeTab || subWindows_.Contains(page);
}

void Shell::RefreshPinStates() {
    // The pins are read before the connection check, and the result is dropped when the read left
    // the link disconnected.
    const PIN_STATE pins = PinState(odi_);
    if (!odi_.Connected()) {
        return;
    }
    // PostConnect and PostDisconnect set the stored states to -1, so the first read after either
    // always resets the masked text and colour.
    if (static_cast<int32_t>(pins.service) != servicePinState_) {
        servicePinState_ = static_cast<int32_t>(pins.service);
        view_.servicePin = "****";
        view_.servicePinColour = kColourWindowText;
        Changed();
    }
    if (static_cast<int32_t>(pins.oem) != oemPinState_) {
        oemPinState_ = static_cast<int32_t>(pins.oem);
        view_.oemPin = "****";
        view_.oemPinColour = kColourWindowText;
        Changed();
    }
}

void Shell::PageRefresh() {
    if (frozen_) {
        return;
    }
    for (int page : kRefreshOrder) {
        // frozen_ is checked again for each page, because a hook or the pin read can take the link
        // down, and DisconnectSequence sets frozen_.
        if (frozen_ || quitting_) {
            return;
        }
        if (!PageVisible(page)) {
            continue;
        }
        if (page == kPageSystem) {
            RefreshPinStates();
            if (frozen_) {
                return;
            }
        }
        if (hooks_[page].cycle) {
            hooks_[page].cycle();
        }
    }
    // The status read and the counter run only after a full pass; every early return skips them.
    StatusRefresh();
    ++refreshCount_;
}

void Shell::ShowPage(int page, bool activate) {
    MZT_DEVICE_SIDE();
    if (page < 0 || page >= kPageCount) {
        return;
    }
    // While the welcome screen is open a page request does nothing but raise Changed().
    if (view_.welcomeOpen) {
        Changed();  // the welcome screen stays in front
        return;
    }
    // Showing a page as a tab takes it back from its sub-window.
    if (subWindows_.Contains(page)) {
        SubWindowClose(page);
    }
    if (activate) {
        view_.activeTab = page;
        currentPage_ = page;
        // Before the device data is read no enter hook runs; Tick enters the page later, because
        // currentPage_ then differs from lastPage_.
        if (deviceDataRead_) {
            EnterPage(page);
        }
        Changed();
    }
}

bool Shell::RequestTab(int page) {
    MZT_DEVICE_SIDE();
    // While busy, a tab change is refused with a key sound, unless the link is frozen.
    if (Busy() && !frozen_) {
        PlaySound(kSndKey);
        return false;
    }
    ShowPage(page, true);
    if (page == kPageSystem && view_.extrasShown && !view_.busy) {
        ++view_.focusIdentify;
        Changed();
    }
    return true;
}

void Shell::PageRefreshAll() {
    MZT_DEVICE_SIDE();
    const int page = view_.activeTab;
    if (page >= 0 && page < kPageCount && hooks_[page].refreshAll) {
        hooks_[page].refreshAll();
    }
    PlaySound(kSndKey);
}

void Shell::SetExpertMode(bool on) {
    expert_ = on;
    if (uiConnected_) {
        // Tabs are recomputed from the stored system data and last status only while connected;
        // otherwise the next ApplyTabs call picks up the flag.
        ApplyTabs(static_cast<int>(sysData_.modelNumber), sysData_.hardwareId, lastStatus_, true);
    }
}

void Shell::SetTourTabs(bool on) {
    tourTabs_ = on;
    if (uiConnected_) {
        ApplyTabs(static_cast<int>(sysData_.modelNumber), sysData_.hardwareId, lastStatus_, true);
    }
}

void Shell::SetWelcomeOpen(bool open) {
    view_.welcomeOpen = open;
    Changed();
}

void Shell::ApplyTabs(int model, uint32_t hardwareId, const STAT_DATA& status, bool connected) {
    // Tour tabs apply only to a connected device; when disconnected, TabsForDevice is always asked
    // with connected false.
    const TabVisibility vis = tourTabs_ && connected
                                  ? TourTabs(model, hardwareId, ToStatusView(status))
                                  : TabsForDevice(model, hardwareId, ToStatusView(status),
                                                  connected, expert_, userLevel_);
    view_.tabShown = vis.shown;
    view_.ethernetPanels = vis.ethernetPanels;
    Changed();
}

void Shell::ShowNote(const std::string& text, bool lasting) {
    if (lasting) {
        // A lasting note stays until replaced; a short one lasts kNoteTicks ticks, and empty text
        // ends it at once.
        lastingNote_ = text;
    } else {
        note_ = text;
        noteTicks_ = text.empty() ? 0 : kNoteTicks;
    }
    ShowCurrentNote();
}

void Shell::NoteOpenTrouble(const std::string& trouble) {
    // The same trouble again is neither logged nor passed on; an empty string clears it, so the
    // same message can be reported again later.
    if (trouble == openTrouble_) {
        return;  // said already
    }
    openTrouble_ = trouble;
    if (!trouble.empty()) {
        LogLine("PortOpen=<" + trouble + ">");
        if (errorOutput_) {
            errorOutput_(trouble);
        }
    }
    ShowCurrentNote();
}

void Shell::ShowCurrentNote() {
    // Order of precedence: a short note while it counts down, then the open trouble, then the
    // lasting note.
    const std::string& shown = noteTicks_ > 0          ? note_
                               : !openTrouble_.empty() ? openTrouble_
                                                       : lastingNote_;
    if (view_.note != shown) {
        view_.note = shown;
        Changed();
    }
}

void Shell::SetPanel(int panel, const std::string& text) {
    // Changed() only on a real change, so calls repeated on every tick cause no redraw.
    if (view_.panels[panel] != text) {
        view_.panels[panel] = text;
        Changed();
    }
}

// -------------------------------------------------------------- sub-windows

void Shell::SubWindowsChanged() {
    view_.subWindows = subWindows_.Entries();
    view_.subWindowBackup = subWindows_.RememberedPages();
    Changed();
}

bool Shell::SubWindowOpen(int page) {
    // Whether the page is currently shown as a tab is passed on, and subWindows_.Open decides
    // whether the page can open.
    const bool shown = page >= 0 && page < kPageCount && view_.tabShown[page];
    if (!subWindows_.Open(page, shown)) {
        return false;
    }
    SubWindowsChanged();
    if (deviceDataRead_ && hooks_[page].enter) {
        hooks_[page].enter();
    }
    return true;
}

void Shell::SubWindowClose(int page) {
    if (subWindows_.Close(page)) {
        SubWindowsChanged();
    }
}

bool Shell::SubWindowOpenByUser() {
    // User levels of 0 or below can never open a sub-window.
    if (userLevel_ <= 0) {
        return false;
    }
    const int active = view_.activeTab;
    const bool opened =
        !Busy() && odi_.Connected() && uiConnected_ && !frozen_ && SubWindowOpen(active);
    if (opened) {
        // After the active page moves into a sub-window, the next shown tab not already in one
        // becomes active, searching forward with wraparound: from 17 it tries 18, 0, 1 and so on.
        // When none qualifies, the active tab stays.
        for (int step = 1; step < kPageCount; ++step) {
            const int next = (active + step) % kPageCount;
            if (view_.tabShown[next] && !subWindows_.Contains(next)) {
                ShowPage(next, true);
                break;
            }
        }
    }
    SoundOkFail(opened);
    return opened;
}

void Shell::SubWindowMoved(int page, ScreenPoint position) {
    subWindows_.Moved(page, position);
    // A move updates the stored entries without raising Changed().
    view_.subWindows = subWindows_.Entries();
}

void Shell::SubWindowsRemember() {
    subWindows_.Remember();
    SubWindowsChanged();
}

void Shell::SubWindowsRestore() {
    const std::vector<int> pages = subWindows_.RememberedPages();
    // Remembered pages are reopened in reverse order, and this stops as soon as the link drops or
    // is frozen.
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        if (!odi_.Connected() || frozen_) {
            break;
        }
        SubWindowOpen(*it);
    }
}

void Shell::SubWindowsCloseAll() {
    subWindows_.CloseAll();
    SubWindowsChanged();
}

void Shell::SetLastDataFile(const std::string& path) {
    MZT_DEVICE_SIDE();
    if (view_.lastDataFile != path) {
        view_.lastDataFile = path;
        Changed();
    }
}

// ------------------------------------------------------- busy and progress

void Shell::BusyBegin() {
    MZT_DEVICE_SIDE();
    // Only the outermost BusyBegin clears stop_ and panel 4 and marks the view busy; nested pairs
    // only count.
    if (++busyNesting_ == 1) {
        stop_ = false;
        SetPanel(4, "");
        view_.busy = true;
        Changed();
    }
}

void Shell::BusyEnd() {
    MZT_DEVICE_SIDE();
    // A BusyEnd without a matching BusyBegin is ignored once the count is 0.
    if (busyNesting_ > 0 && --busyNesting_ == 0) {
        view_.busy = false;
        Changed();
    }
}

void Shell::ProgressBegin(const std::string& title, int64_t maximum) {
    MZT_DEVICE_SIDE();
    // The view changes only when Begin returns true; it gets the current panel 1 text and the
    // estimation setting.
    if (progress_.Begin(title, maximum, static_cast<int64_t>(services_.NowMs()),
                        settings_.processEstimation, view_.panels[1])) {
        view_.progressBar = true;
        view_.progressMax = maximum;
        view_.progressPos = 0;
        view_.panels[2] = progress_.Panel2();
        view_.panels[3] = progress_.Panel3();
        if (progress_.Estimating()) {
            view_.panels[1] = progress_.Panel1();
        }
        Changed();
    }
}

void Shell::ProgressStep(int64_t position) {
    MZT_DEVICE_SIDE();
    if (!progress_.Running()) {
        return;
    }
    const bool panel1 = progress_.Step(position, static_cast<int64_t>(services_.NowMs()));
    // Only the outermost progress level moves the bar, and it publishes on every step so the
    // window follows a long operation.
    if (progress_.Nesting() == 1) {
        view_.progressPos = progress_.BarPosition();
        view_.panels[3] = progress_.Panel3();
        if (panel1) {
            view_.panels[1] = progress_.Panel1();
        }
        Changed();
        Publish();
    }
}

void Shell::ProgressEnd() {
    MZT_DEVICE_SIDE();
    // Estimating is read before End, whose result decides whether panel 1 gets its text back.
    const bool estimating = progress_.Estimating();
    if (progress_.End()) {
        if (estimating) {
            view_.panels[1] = progress_.Panel1();
        }
        view_.panels[2].clear();
        view_.panels[3].clear();
        // The bar is set to full before it is hidden.
        view_.progressPos = view_.progressMax;
        view_.progressBar = false;
        Changed();
    }
}

// ------------------------------------------------------- connection manager

void Shell::DeviceListBuild(const std::string& keep, bool open) {
    MZT_DEVICE_SIDE();
    std::vector<BridgeDevice> bridges;
    const uint32_t count = odi_.GetFTDeviceCount();
    for (uint32_t i = 0; i < count; ++i) {
        bridges.push_back({odi_.GetFTDeviceDescription(i), odi_.GetFTDeviceSerialNo(i)});
    }
    // The open device stays listed while its driver answers for it; a device
    // that has gone (a serial port whose path was removed) leaves the list.
    const std::string openSerial =
        odi_.Opened() && odi_.OdiIsResponsive() ? odi_.OdiSerialNo() : std::string();
    // The qualified name calls the free function of the same name, not this member.
    const DeviceListResult list =
        shell::DeviceListBuild(bridges, keep, openSerial, settings_.deviceId, notFoundText_);
    if (view_.deviceItems != list.items) {
        view_.deviceItems = list.items;
        Changed();
    }
    // With open set, the device at the list's open position is opened; otherwise only the
    // selection is updated.
    if (open) {
        DeviceOpenSelected(list.OpenPosition());
    } else if (view_.deviceSelected != list.SelectedItem()) {
        view_.deviceSelected = list.SelectedItem();
        Changed();
    }
}

void Shell::DeviceOpenSelected(int position) {
    MZT_DEVICE_SIDE();
    const OpenTarget target = DeviceOpenTarget(view_.deviceItems, position);
    if (view_.deviceSelected != target.item) {
        view_.deviceSelected = target.item;
        Changed();
    }
    // Every open starts from a closed link that has been initialised again with the timeout and
    // tolerance from the settings.
    odi_.OdiClose();
    odi_.OdiInit(static_cast<uint32_t>(settings_.timeOutMs));
    odi_.OdiSetHeaderTries(settings_.tolerance);
    odi_.OdiOpen(target.serial);
    NoteOpenTrouble(odi_.OdiOpenTrouble());
    // currentDevice_ stays empty when the opened device does not answer.
    currentDevice_ = odi_.OdiIsResponsive() ? odi_.OdiSerialNo() : std::string();
}

bool Shell::LinkProbe() {
    MZT_DEVICE_SIDE();
    if (!odi_.Opened()) {
        return false;
    }
    // An already connected link counts as up without any traffic.
    if (odi_.Connected()) {
        return true;
    }
    // The link is marked connected for the duration of DevProbe, and marked disconnected again
    // when the probe finds nothing or drops the link.
    odi_.SetConnected(true);
    if (DevProbe(odi_) > 0 && odi_.Connected()) {
        return true;
    }
    odi_.SetConnected(false);
    return false;
}

uint64_t Shell::WatchLink() {
    // A loss is counted once per connection; callers compare the returned epoch with one they got
    // earlier.
    if (uiConnected_ && !lossNoticed_ && !odi_.OdiIsResponsive()) {
        lossNoticed_ = true;
        ++linkEpoch_;
    }
    return linkEpoch_;
}

void Shell::LinkLostHandler(bool connected) {
    if (!connected && uiConnected_ && !lossNoticed_) {
        // The link this connection stood on is gone, whatever comes next.
        lossNoticed_ = true;
        ++linkEpoch_;
    }
    if (changing_) {
        // A change is running; a loss meanwhile is remembered, not dropped.
        if (!connected) {
            lostWhileChanging_ = true;
        }
        return;
    }
    // lostWhileChanging_ is cleared first, so only a loss during this ConnectSide undoes it.
    if (connected && !uiConnected_) {
        odi_.SetConnected(true);
        lostWhileChanging_ = false;
        ConnectSide();
        if (lostWhileChanging_ || !odi_.Connected()) {
            // The link failed while the connect side ran: take it down again
            // so the window never shows a connected device with empty data.
            lostWhileChanging_ = false;
            DisconnectSide();
            odi_.SetConnected(false);
        }
    } else if (!connected && uiConnected_) {
        DisconnectSide();
        odi_.SetConnected(false);
    }
}

void Shell::ConnectSide() {
    // changing_ spans the whole sequence, so LinkLostHandler calls made from inside it only record
    // a loss; uiConnected_ becomes true only at the end.
    changing_ = true;
    ++linkEpoch_;
    // Resetting lossNoticed_ lets the next loss of this connection move the epoch again.
    lossNoticed_ = false;
    SetPanel(0, "Link");
    ConnectSequence();
    PlaySound(kSndStart);
    wasConnected_ = true;
    view_.extrasShown = true;
    view_.restartShown = true;
    ++view_.focusIdentify;
    uiConnected_ = true;
    changing_ = false;
    Changed();
}

void Shell::DisconnectSide() {
    changing_ = true;
    // The epoch moves here only when the loss was not counted already, so one disconnect moves it
    // once.
    if (!lossNoticed_) {
        ++linkEpoch_;
    }
    view_.extrasShown = false;
    view_.restartShown = false;
    SetPanel(0, "----");
    DisconnectSequence();
    PostDisconnect();
    // wasConnected_ is never reset, so there is no stop sound before the first connection.
    if (wasConnected_) {
        PlaySound(kSndStop);
    }
    uiConnected_ = false;
    changing_ = false;
    Changed();
}

void Shell::ConnectSequence() {
    odi_.OdiLog("Connect_(BEGIN)");
    odi_.OdiPurge();
    view_.activeTab = kPageSystem;
    currentPage_ = kPageSystem;
    view_.parmTabEnabled = true;
    // The system data is cleared so nothing of a previous device is shown while it is read again.
    sysData_ = SYST_DATA{};
    view_.connectLamp = kRgbYellow;
    Changed();
    Publish();  // the connecting state reaches the window before the wait
    services_.WaitMs(100);
    ReadSysData();
    view_.connectLamp = kRgbGreen;
    // frozen_ is cleared before PostConnect, whose StatusRefresh would otherwise show the frozen
    // box; slowCountdown_ 0 makes the first refresh with dialogs open happen at once.
    frozen_ = false;
    slowCountdown_ = 0;
    odi_.OdiLog("Connect_(CUSTOM)");
    PostConnect();
    // When ShowPage enters the page, EnterPage clears enterPending_; when the welcome screen makes
    // ShowPage return early, the flag makes the next Tick enter the system page.
    enterPending_ = true;
    ShowPage(kPageSystem, true);
    SubWindowsRestore();
    odi_.OdiLog("Connect_(END)");
    Changed();
}

void Shell::ReadSysData() {
    MZT_DEVICE_SIDE();
    odi_.OdiLog("ReadSysData_(BEGIN)");
    sysData_ = SysRead(odi_);
    odi_.OdiLog("ReadSysData_(END)");
}

void Shell::PostConnect() {
    MZT_DEVICE_SIDE();
    // The view is busy for the whole post-connect read.
    const BusyScope busy(*this);
    odi_.OdiResetStatistics();
    WaitForDeviceAndApplyTabs();
    // -1 makes the first RefreshPinStates update both pin fields.
    servicePinState_ = -1;
    oemPinState_ = -1;
    StatusRefresh();
    view_.deviceInfo = DeviceInfoText(sysData_.deviceType, sysData_.hardwareId,
                                      sysData_.serialNumber, sysData_.firmwareVersion);
    view_.nickname = sysData_.nickname;
    view_.servicePin = "????";
    view_.oemPin = "????";
    view_.deviceGroupEnabled = true;
    view_.deviceGroupsShown = true;
    view_.errorBox = ErrorBox{};
    view_.errorBoxEnabled = true;
    // This is set only after all the reads, so ShowPage and SubWindowOpen call enter hooks only
    // from here on.
    deviceDataRead_ = true;
    Changed();
}

void Shell::WaitForDeviceAndApplyTabs() {
    MZT_DEVICE_SIDE();
    const uint64_t first = services_.NowMs();
    STAT_DATA status = SysStatus(odi_);
    // Status is polled every 20 ms while StillStarting reports the device is still starting, given
    // the elapsed milliseconds; a disconnect or quit ends the loop, and the last status sets the
    // tabs either way.
    while (odi_.Connected() && !quitting_ &&
           StillStarting(ToStatusView(status), static_cast<int64_t>(services_.NowMs() - first))) {
        // Give the device a moment between the requests.
        services_.WaitMs(20);
        status = SysStatus(odi_);
    }
    lastStatus_ = status;
    ApplyTabs(static_cast<int>(sysData_.modelNumber), sysData_.hardwareId, status, true);
}

void Shell::DisconnectSequence() {
    odi_.OdiLog("Disconnect_(BEGIN)");
    sysData_ = SYST_DATA{};
    deviceDataRead_ = false;
    // frozen_ stops page refresh and status reads; the open sub-windows are remembered for
    // SubWindowsRestore at the next connect.
    frozen_ = true;
    SubWindowsRemember();
    view_.connectLamp = kRgbRed;
    ShowPage(kPageSystem, false);
    // The tab is set directly, which also works while the welcome screen would make ShowPage
    // return early.
    view_.activeTab = kPageSystem;
    currentPage_ = kPageSystem;
    view_.parmTabEnabled = false;
    odi_.OdiLog("Disconnect_(END)");
    Changed();
}

void Shell::PostDisconnect() {
    // Model 0, hardware id 0 and an empty status give the tabs for no device.
    ApplyTabs(0, 0, STAT_DATA{}, false);
    view_.statusLamp = DisconnectedLampColours();
    for (PageHooks& hooks : hooks_) {
        // Each page's clear hook empties the data it shows.
        if (hooks.clear) {
            hooks.clear();
        }
    }
    SetPanel(2, "");
    servicePinState_ = -1;
    oemPinState_ = -1;
    timeZone_ = DeviceTimeZone{};
    view_.tabState.fill(kTabNormal);
    StatusRefresh();
    view_.errorBoxEnabled = false;
    view_.deviceInfo.clear();
    view_.operatingTime.clear();
    view_.upTime.clear();
    view_.temperature0.clear();
    view_.temperature1.clear();
    view_.servicePin.clear();
    view_.oemPin.clear();
    view_.servicePinColour = kColourWindowText;
    view_.oemPinColour = kColourWindowText;
    view_.deviceGroupEnabled = false;
    view_.deviceGroupsShown = false;
    odi_.OdiResetStatistics();
    Changed();
}

void Shell::ResetBox() {
    MZT_DEVICE_SIDE();
    const BusyScope busy(*this);
    odi_.OdiLog("RESET_BOX");
    // The link is dropped below whatever the device answered: it restarts.
    (void)CtlPrepare(odi_);
    odi_.OdiLog("Reset");
    (void)CtlReset(odi_);
    odi_.OdiLog("CONTINUE");
    odi_.OdiLinkLost();
}

void Shell::StatusRefresh() {
    MZT_DEVICE_SIDE();
    // The frozen state shows FrozenErrorBox and blanks the times and temperatures.
    auto showFrozen = [this] {
        view_.errorBox = FrozenErrorBox();
        view_.operatingTime.clear();
        view_.upTime.clear();
        view_.temperature0.clear();
        view_.temperature1.clear();
        Changed();
    };
    if (frozen_) {
        showFrozen();
        return;
    }
    const Reply<STAT_DATA> status = SysStatus(odi_);
    // frozen_ is checked again after the read, since the read itself can lead to a disconnect.
    if (frozen_ || !odi_.Connected() || status.read.Short()) {
        // The read failed and the link went down meanwhile, or the answer
        // was too short to be a status: nothing of it is shown.
        showFrozen();
        return;
    }
    lastStatus_ = status;
    const StatusView sv = ToStatusView(status);

    std::array<uint16_t, 16> slotWords{};
    // Block 3 is read only when the IO card state needs slot words; otherwise they stay zero.
    if (NeedsSlotWords(sv.ioCardState)) {
        slotWords = SlotWordsOfBlock(BlockRead(odi_, 3));
    }
    const Bytes block18 = BlockRead(odi_, 18);
    // The connection is checked once after both block reads.
    if (!odi_.Connected()) {
        showFrozen();
        return;
    }
    const TabStates states = StatusTabStates(sv, slotWords, block18);
    for (int page = 0; page < kPageCount; ++page) {
        // A page with no state in the result keeps its current tab state.
        if (states[page] && view_.tabState[page] != *states[page]) {
            view_.tabState[page] = *states[page];
            Changed();
        }
    }

    view_.statusLamp = StatusLampColours(sv.lamp);

    // Panel 2 is set only when TimingDisplay returns text; otherwise it keeps what it had.
    if (const auto timing = TimingDisplay(userLevel_, timingCountdown_, progress_.Running(), sv,
                                          odi_.OdiTelegramRate())) {
        SetPanel(2, *timing);
    }

    std::string lookup;
    // ErrorLookupFor picks the source of the error label: the text request, the error table's
    // label, or none.
    switch (ErrorLookupFor(sv.errorCode)) {
        case ErrorLookup::kText:
            lookup = ErroText(odi_, static_cast<uint16_t>(sv.errorCode));
            break;
        case ErrorLookup::kTable:
            lookup = ErroRead(odi_, static_cast<uint16_t>(sv.errorCode)).label;
            break;
        case ErrorLookup::kNone:
            break;
    }
    if (!odi_.Connected()) {
        showFrozen();
        return;
    }
    view_.errorBox = ErrorBoxFor(sv.errorCode, sv.systemState, lookup);
    view_.operatingTime = OperatingTimeText(sv.operatingTime);
    view_.upTime = UpTimeText(sv.upTime);
    const int revision = static_cast<int>(sysData_.boardRevision);
    view_.temperature0 = TemperatureText(revision, sv.temperature0);
    view_.temperature1 = TemperatureText(revision, sv.temperature1);
    Changed();
}

void Shell::DeviceSelectorOpened() {
    MZT_DEVICE_SIDE();
    // Item 0 and indices outside the list keep nothing.
    const int item = view_.deviceSelected;
    const std::string keep = item > 0 && item < static_cast<int>(view_.deviceItems.size())
                                 ? view_.deviceItems[item]
                                 : "";
    DeviceListBuild(keep, false);
}

void Shell::DeviceChosen(int item) {
    MZT_DEVICE_SIDE();
    // The old connection is taken down before the chosen device opens.
    LinkLostHandler(false);
    SetPanel(0, "----");
    // Window items are one ahead of list positions: item 3 opens position 2.
    DeviceOpenSelected(item - 1);
}

void Shell::StatusBarClicked(int panel) {
    MZT_DEVICE_SIDE();
    if (!uiConnected_) {
        return;
    }
    if (panel == 2) {
        // A click on panel 2 starts the timing countdown; a click on any other panel resets the
        // device's timing and the link statistics.
        timingCountdown_ = kTimingClickMs;
    } else {
        // The timing shown is read again on the next status read.
        (void)SysResetTiming(odi_);
        odi_.OdiResetStatistics();
    }
    PlaySoundThrottled(kSndKey);
    Changed();
}

}  // namespace mzt::shell
