// The application shell without its window: the connection manager that
// finds, opens and supervises the device, and the main cycle that runs the
// 100 ms tick, the page hooks, the busy lock and the progress display. The
// window forwards timer ticks and user actions here and draws ShellView.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/Format.h"
#include "link/Catalog.h"
#include "link/Odi.h"
#include "link/ParameterAccess.h"
#include "shell/Progress.h"
#include "shell/Settings.h"
#include "shell/ShellView.h"
#include "shell/SubWindows.h"

namespace mzt::shell {

// What the shell needs from the platform.
class ShellServices {
  public:
    virtual ~ShellServices() = default;
    // Milliseconds of a monotonic clock.
    virtual uint64_t NowMs() = 0;
    // Lets `ms` pass while the window keeps processing its events.
    virtual void WaitMs(uint32_t ms) = 0;
    // Plays a sound by index without waiting for its end (already subject
    // to the PlaySound setting and the sound device rules).
    virtual void PlaySound(int index) = 0;
    // Plays a sound to its end, then refuses further throttled sounds for
    // 100 ms.
    virtual void PlaySoundThrottled(int index) = 0;
};

// Sounds the shell plays.
enum ShellSound : int {
    kSndDoi = 3,
    kSndGluck = 6,
    kSndKey = 8,
    kSndKnister = 9,
    kSndStart = 12,
    kSndStop = 13,
    kSndDida = 19,
};

// The hooks a page plugs in; any may be empty.
struct PageHooks {
    std::function<void()> enter;
    std::function<void()> leave;
    std::function<void()> refreshAll;
    std::function<void()> cycle;
    // Run by the disconnect side: the page forgets what it showed.
    std::function<void()> clear;
};

// Where the device clock's local offset comes from: the last values of the
// UTC difference (parameter 3815) and the daylight saving mode (3816) read
// from the device. Every formatter of device time stamps takes its offset
// from here; a value not read yet counts as 0.
struct DeviceTimeZone {
    std::optional<int32_t> utcDifference;
    std::optional<int32_t> daylightSaving;

    int32_t OffsetMinutes() const {
        return common::StampOffsetMinutes(utcDifference, daylightSaving);
    }
};

class Shell {
  public:
    Shell(link::Odi& odi, ShellServices& services, Settings settings, int userLevel,
          bool developer);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    ShellView& View() { return view_; }
    const ShellView& View() const { return view_; }
    const Settings& GetSettings() const { return settings_; }
    Settings& MutableSettings() { return settings_; }
    // What the window chose and the device side may not have taken over
    // yet (any thread).
    WindowChoices& Choices() { return choices_; }
    link::Odi& Odi() { return odi_; }
    ShellServices& Services() { return services_; }
    int UserLevel() const { return userLevel_; }
    bool Developer() const { return developer_; }
    // Access level that writes carry: 3 from user level 3 on, else 1.
    uint16_t AccessLevel() const { return pages::AccessLevelWord(userLevel_); }

    // ---- start and end ----
    // Clears the device display and opens the best device.
    void Start();
    // Quitting is final: page loops and waits stop, the tick does nothing.
    // Quit and RequestStop may be called from any thread; everything else
    // runs on the thread that owns the link.
    void Quit();
    bool Quitting() const { return quitting_.load(); }
    // The stop flag that running page loops test between items.
    bool StopRequested() const { return stop_.load() || quitting_.load(); }
    void RequestStop() { stop_ = true; }

    // Hands the window a copy of what it shows now. Runs after every action
    // and tick anyway; long operations call it between their steps.
    void SetPublish(std::function<void()> publish) { publish_ = std::move(publish); }
    void Publish() {
        if (publish_) {
            publish_();
        }
    }

    // ---- main cycle ----
    void Tick();
    void SetPageHooks(int page, PageHooks hooks);
    void ShowPage(int page, bool activate);
    // A tab chosen by the user; false when the busy lock refused it.
    bool RequestTab(int page);
    void PageRefreshAll();
    int CurrentPage() const { return currentPage_; }
    // Page refreshes run so far (any thread may read it).
    uint64_t RefreshCount() const { return refreshCount_.load(); }
    void SetCycleEnabled(bool on) { cycleEnabled_ = on; }
    bool CycleEnabled() const { return cycleEnabled_; }
    // Number of open message and input dialogs (slows the refresh).
    void SetDialogCount(std::function<int()> count) { dialogCount_ = std::move(count); }
    void SetExpertMode(bool on);
    bool ExpertMode() const { return expert_; }
    // The screenshot tour: the tabs of TourTabs instead of the usual ones.
    void SetTourTabs(bool on);
    void SetWelcomeOpen(bool open);

    // ---- sub-windows (above user level 0) ----
    // Where their positions are kept and the desktop they must lie on.
    void SetSubWindowStore(SubWindowPositions* store) { subWindows_.SetStore(store); }
    void SetSubWindowDesktop(std::optional<ScreenRect> desktop) { subWindows_.SetDesktop(desktop); }
    // Takes a page into a sub-window and runs its enter hook; false when
    // refused (see SubWindowTable::Open).
    bool SubWindowOpen(int page);
    // Puts the page back onto its tab sheet, storing the window's position.
    void SubWindowClose(int page);
    // The user double-clicked the tab row: the active page goes into a
    // sub-window (above user level 0, connected, no busy lock) and the next
    // visible tab whose page is on its sheet becomes active. SND_DOI when
    // opened, SND_GLUCK when refused; nothing at all at user level 0.
    bool SubWindowOpenByUser();
    void SubWindowMoved(int page, ScreenPoint position);
    void SubWindowsRemember();
    // Opens the remembered pages again, from the last to the first, while
    // connected and the pages are not frozen.
    void SubWindowsRestore();
    void SubWindowsCloseAll();
    const SubWindowTable& SubWindows() const { return subWindows_; }

    // The file "Open last file" opens. Pages set it when they write a file;
    // switching a log sets it to the log file. The window reads it in the
    // published view.
    void SetLastDataFile(const std::string& path);
    const std::string& LastDataFile() const { return view_.lastDataFile; }

    // ---- busy lock and progress ----
    void BusyBegin();
    void BusyEnd();
    bool Busy() const { return busyNesting_ > 0; }
    void ProgressBegin(const std::string& title, int64_t maximum);
    void ProgressStep(int64_t position);
    void ProgressEnd();

    // A page's text in status bar panel 0..4.
    void ShowPanelText(int panel, const std::string& text) {
        if (panel >= 0 && panel < 5) {
            SetPanel(panel, text);
        }
    }

    // A note for the user beside the status bar's panels: why a typed value
    // was refused or changed, that settings are not saved. A note fades
    // after kNoteTicks main-cycle ticks; a lasting one stays and shows
    // again whenever no other note does.
    void ShowNote(const std::string& text, bool lasting = false);
    static constexpr int kNoteTicks = 100;
    // Why the port could not be opened at the last attempt (the link's
    // words, Odi::OdiOpenTrouble); empty when nothing stood in the way. A
    // new reason is said once: in the log, on the error output and as a
    // note that stays (before the lasting one) until the reason goes.
    const std::string& OpenTrouble() const { return openTrouble_; }
    // Where messages for the user go besides the window (standard error);
    // empty: nowhere.
    void SetErrorOutput(std::function<void(const std::string&)> out) {
        errorOutput_ = std::move(out);
    }

    // ---- sounds ----
    void PlaySound(int index) { services_.PlaySound(index); }
    void PlaySoundThrottled(int index) { services_.PlaySoundThrottled(index); }
    void SoundResult(bool ok) { PlaySound(ok ? kSndDida : kSndKey); }
    void SoundWriteResult(bool ok) { PlaySound(ok ? kSndDida : kSndGluck); }
    void SoundOkFail(bool ok) { PlaySound(ok ? kSndDoi : kSndGluck); }

    // ---- connection manager ----
    void DeviceListBuild(const std::string& keep, bool open);
    void DeviceOpenSelected(int position);
    bool LinkProbe();
    void LinkLostHandler(bool connected);
    void ReadSysData();
    // Waits for the device to finish starting, fits the tabs to it and
    // fills the system page's device part again.
    void PostConnect();
    // The device state wait and the tab update of PostConnect alone.
    void WaitForDeviceAndApplyTabs();
    void ResetBox();
    void StatusRefresh();
    // The user opened the device selector / chose an item.
    void DeviceSelectorOpened();
    void DeviceChosen(int item);
    // A click on the status bar.
    void StatusBarClicked(int panel);

    // Counts the links: it moves on whenever a connection begins or is
    // lost. Also notices a link whose device has gone while the main cycle
    // is held (no transaction would find out). Device thread.
    uint64_t WatchLink();

    bool UiConnected() const { return uiConnected_; }
    bool Frozen() const { return frozen_; }
    bool DeviceDataRead() const { return deviceDataRead_; }
    const link::SYST_DATA& DeviceData() const { return sysData_; }
    const link::STAT_DATA& LastStatus() const { return lastStatus_; }
    const std::string& CurrentDevice() const { return currentDevice_; }
    DeviceTimeZone& TimeZone() { return timeZone_; }
    int32_t LocalOffsetMinutes() const { return timeZone_.OffsetMinutes(); }
    int TimingCountdown() const { return timingCountdown_; }
    int StartUpDelay() const { return startUpDelay_; }

    // Texts from the dictionary that the shell shows; "- not found -" until set.
    void SetNotFoundText(std::string text) { notFoundText_ = std::move(text); }
    // Where log lines go (the log file); empty: nowhere.
    void SetLogLine(std::function<void(const std::string&)> log) { logLine_ = std::move(log); }
    void LogLine(const std::string& line) {
        if (logLine_) {
            logLine_(line);
        }
    }

  private:
    void ConnectSide();
    void DisconnectSide();
    void ConnectSequence();
    void DisconnectSequence();
    void PostDisconnect();
    void PageRefresh();
    void RefreshPinStates();
    bool PageVisible(int page) const;
    void ApplyTabs(int model, uint32_t hardwareId, const link::STAT_DATA& status, bool connected);
    void SetPanel(int panel, const std::string& text);
    void ShowCurrentNote();
    void NoteOpenTrouble(const std::string& trouble);
    void EnterPage(int page);
    void Changed() { ++view_.revision; }
    void SubWindowsChanged();

    link::Odi& odi_;
    ShellServices& services_;
    Settings settings_;
    WindowChoices choices_;
    int userLevel_;
    bool developer_;
    bool expert_ = false;
    bool tourTabs_ = false;
    ShellView view_;

    std::array<PageHooks, kPageCount> hooks_{};
    std::function<int()> dialogCount_;
    SubWindowTable subWindows_;
    std::function<void(const std::string&)> logLine_;
    std::function<void(const std::string&)> errorOutput_;
    std::function<void()> publish_;
    std::string notFoundText_ = "- not found -";

    // Main cycle.
    int startUpDelay_;
    bool cycleEnabled_ = true;
    int currentPage_;
    // The page whose enter hook ran last and whose leave hook is still due.
    int lastPage_ = -1;
    // The next tick enters the current page even when it is the last page.
    bool enterPending_ = false;
    int slowCountdown_ = 0;
    int busyNesting_ = 0;
    ProgressDisplay progress_;
    int timingCountdown_ = -1;
    std::string note_;
    std::string lastingNote_;
    std::string openTrouble_;
    int noteTicks_ = 0;
    std::atomic<bool> quitting_{false};
    std::atomic<bool> stop_{false};
    bool inTick_ = false;
    std::atomic<uint64_t> refreshCount_{0};

    // Connection manager.
    uint64_t linkEpoch_ = 0;
    bool lossNoticed_ = false;  // WatchLink counted the loss of this link
    std::string currentDevice_;
    bool uiConnected_ = false;
    bool wasConnected_ = false;
    bool frozen_ = true;
    bool deviceDataRead_ = false;
    bool changing_ = false;
    bool lostWhileChanging_ = false;
    link::SYST_DATA sysData_;
    link::STAT_DATA lastStatus_;
    DeviceTimeZone timeZone_;
    int32_t servicePinState_ = -1;
    int32_t oemPinState_ = -1;
};

// The shell's view of a status record.
StatusView ToStatusView(const link::STAT_DATA& status);

// The busy lock (Shell::BusyBegin) for as long as it lives.
class BusyScope {
  public:
    explicit BusyScope(Shell& shell) : shell_(shell) { shell_.BusyBegin(); }
    ~BusyScope() { shell_.BusyEnd(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    Shell& shell_;
};

// The main cycle's work held off (the cycle-enabled flag cleared) for as long
// as it lives; afterwards the flag is what it was before.
class CycleHold {
  public:
    explicit CycleHold(Shell& shell) : shell_(shell), was_(shell.CycleEnabled()) {
        shell_.SetCycleEnabled(false);
    }
    ~CycleHold() { shell_.SetCycleEnabled(was_); }
    CycleHold(const CycleHold&) = delete;
    CycleHold& operator=(const CycleHold&) = delete;

  private:
    Shell& shell_;
    bool was_;
};

}  // namespace mzt::shell
