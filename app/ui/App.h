// The program: single-instance guard, start-up in the working folder,
// transport choice, the shell and its window, and the end.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Sound.h"
#include "link/Odi.h"
#include "shell/DeviceThread.h"
#include "shell/DialogBridge.h"
#include "shell/IniFile.h"
#include "shell/Settings.h"
#include "shell/Shell.h"

namespace mzt::sim {
class SimAnnouncer;
class SimController;
class SimClock;
}  // namespace mzt::sim

namespace mzt::common {
class QtSoundSink;
}

namespace mzt::ui {

class MainWindow;
class SnapshotMenu;
class QtShellServices;

struct AppOptions {
    bool simulate = false;  // --simulate
    QStringList ports;      // --port PATH or URL (may be given more than once)
    QString caFile;         // --ca FILE: the certificates tls:// servers are checked against
    QString instanceName;   // single-instance key; default from the user name
    bool checkInstance = true;
    // The user level the program runs at; only tests choose another one
    // than the build's.
    int userLevel = -1;
    // --screenshots DIR: render every page to PNG files in DIR, then quit.
    QString screenshotDir;
    bool screenshots = false;
    // --expert: the developer switch for this run, as a file MZT.developer
    // in the working folder sets it.
    bool expert = false;
};

// Parses the program's options; false with a message for bad ones (and with
// the usage text for --help).
bool ParseAppOptions(const QStringList& args, AppOptions& options, QString& message);

// What the program answers before anything else is made (no window, no
// display, no device): the usage text for --help or -h, the version line for
// --version, whichever comes first; empty when neither is asked for.
// `args` holds the program name first.
std::string EarlyAnswer(const std::vector<std::string>& args);

// The usage text of --help; it names where the README of this copy is.
std::string AppUsage();

// Why the window cannot open: a one-line message when neither an X11 nor a
// Wayland display nor a Qt platform is named (by `environment` lookups or a
// -platform option in `args`); empty when one is.
std::string MissingDisplay(const std::vector<std::string>& args,
                           const std::function<const char*(const char*)>& environment);

class App : public QObject {
    Q_OBJECT
  public:
    explicit App(AppOptions options);
    ~App() override;

    // The single-instance guard, run before anything touches folders: false
    // when another instance runs (it was asked to come to the front).
    bool ClaimInstance();
    // Start-up in the current working folder; shows the window and starts
    // the device thread, which owns the link, the shell and the pages.
    void Start();
    // End: stops the device thread after its running transaction (raising
    // the stop flag first), writes MZT.ini back, closes the device, deletes
    // the log at level 0. No thread of the program outlives this.
    void End();

    // Runs `task` on the device thread.
    void Post(std::function<void()> task);
    // The device thread: nothing queued and nothing running.
    bool DeviceIdle() const { return device_ && device_->Idle(); }
    bool DeviceRunning() const { return device_ && device_->Running(); }
    shell::DialogBridge* Questions() const { return questions_.get(); }

    MainWindow* Window() const { return window_.get(); }
    // The File menu's snapshot entries.
    SnapshotMenu* Snapshots() const { return snapshots_; }
    shell::Shell* Shell() const { return shell_.get(); }
    sim::SimController* Simulator() const { return simDevice_.get(); }
    link::Transport* Transport() const { return transport_.get(); }

  private:
    void LogLine(const std::string& line);
    void BringToFront();
    // Reports, once, a work folder or an MZT.ini that cannot take the
    // settings (log; stderr for the folder) and gives the note for the
    // status bar; empty when the settings can be saved.
    std::string UnsavedSettingsNote();

    AppOptions options_;
    std::unique_ptr<QLocalServer> instanceServer_;
    shell::Folders folders_;
    std::unique_ptr<shell::IniFile> ini_;
    std::unique_ptr<shell::IniSubWindowPositions> subWindowPositions_;
    std::unique_ptr<common::QtSoundSink> soundSink_;
    std::unique_ptr<common::SoundBoard> sounds_;
    std::unique_ptr<sim::SimClock> simClock_;
    std::unique_ptr<sim::SimController> simDevice_;
    // The simulated site's Ethernet devices, on loopback (demo mode only).
    std::unique_ptr<sim::SimAnnouncer> simSite_;
    std::unique_ptr<link::Transport> transport_;
    std::unique_ptr<link::Odi> odi_;
    std::unique_ptr<shell::DeviceThread> device_;
    std::unique_ptr<shell::DialogBridge> questions_;
    std::unique_ptr<QtShellServices> services_;
    std::unique_ptr<shell::Shell> shell_;
    std::unique_ptr<MainWindow> window_;
    SnapshotMenu* snapshots_ = nullptr;  // the window's
    bool ended_ = false;
    // Window thread: a question of the device side is on the screen.
    bool bridgeDialogOpen_ = false;
};

}  // namespace mzt::ui
