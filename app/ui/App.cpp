/*
 * Parses the command line, answers --help and --version before any window exists, names a missing
 * display, and runs the program from start to end. ClaimInstance uses a per-user local socket
 * name: a second start asks the first to come to the front and stops. Start builds, in order, the
 * work folders, the log, the settings, the dictionary, the transport (simulated or real), the
 * link, the device thread, the dialog bridge, the shell and the main window, then starts the
 * device thread. From then on the device thread owns the shell, and questions from the device side
 * are queued onto the window's thread through the bridge. End runs at most once, from a caller or
 * from the destructor: it stops the device thread, saves the settings and takes the window down.
 */
#include "app/ui/App.h"

#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "app/ui/WindowPages.h"
#include "common/EscapeText.h"
#include "common/SystemInfo.h"
#include "common/TaggedFile.h"
#include "common/ui/QtSoundSink.h"
#include "link/RemoteAddress.h"
#include "link/transports/TransportFactory.h"
#include "shell/BuildInfo.h"
#include "shell/DialogRules.h"
#include "shell/Dictionary.h"
#include "shell/InstallPaths.h"
#include "shell/Log.h"
#include "shell/StartUp.h"
#include "shell/ui/AccessPrompt.h"
#include "shell/ui/Dialogs.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/QtShellServices.h"
#include "shell/ui/myInp.h"
#include "shell/ui/myMsg.h"
#include "sim/SimAnnouncer.h"
#include "sim/SimClock.h"
#include "sim/SimController.h"
#include "sim/SimNet.h"
#include "sim/SimParameters.h"
#include "sim/SimTransport.h"
#include "snapshot/ui/SnapshotDialogs.h"

namespace mzt::ui {

namespace fs = std::filesystem;

namespace {
// The parameter number handed with kDemoWanderMs to SetWander on the simulated controller in
// Start; the two are used only there.
constexpr uint16_t kDemoWanderParameter = 3020;
constexpr uint64_t kDemoWanderMs = 15000;
}  // namespace

// Reads from index 1 and skips the program name. Both "--opt VALUE" and "--opt=VALUE" are
// accepted. It stops at the first bad option with false and a message. --port adds to the list
// each time, while a later --ca or --screenshots replaces an earlier one.
bool ParseAppOptions(const QStringList& args, AppOptions& options, QString& message) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--simulate")) {
            options.simulate = true;
        } else if (a == QLatin1String("--expert")) {
            options.expert = true;
        } else if (a == QLatin1String("--port") || a.startsWith(QLatin1String("--port="))) {
            QString port;
            if (a == QLatin1String("--port")) {
                // The next argument is taken as the value even when it starts with a dash, so
                // "--port --simulate" uses "--simulate" as the path; only a missing or empty next
                // argument is refused.
                if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                    message = QStringLiteral("--port needs a device path");
                    return false;
                }
                port = args[++i];
            } else {
                // Drops the 7 characters of "--port=", so "--port=/dev/ttyS1" gives "/dev/ttyS1".
                port = a.mid(7);
            }
            // A network port is checked whole here; a path is used as it is.
            std::string error;
            const std::string text = port.toStdString();
            // Only text that IsRemotePortText recognises is parsed as an address here; the
            // parser's error follows "--port " in the message.
            if (link::IsRemotePortText(text) && !link::ParseRemoteAddress(text, error)) {
                message = QStringLiteral("--port ") + QString::fromStdString(error);
                return false;
            }
            options.ports << port;
        } else if (a == QLatin1String("--ca") || a.startsWith(QLatin1String("--ca="))) {
            if (a == QLatin1String("--ca")) {
                if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                    message = QStringLiteral("--ca needs a certificate file");
                    return false;
                }
                options.caFile = args[++i];
            } else {
                // Drops the 5 characters of "--ca=".
                options.caFile = a.mid(5);
            }
            // A certificate file that cannot be read stops the program here, before any connection
            // is tried.
            if (!QFileInfo(options.caFile).isReadable()) {
                message = QStringLiteral("--ca: cannot read ") + options.caFile;
                return false;
            }
        } else if (a == QLatin1String("--screenshots")) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                message = QStringLiteral("--screenshots needs a folder");
                return false;
            }
            options.screenshots = true;
            options.screenshotDir = args[++i];
        } else if (a.startsWith(QLatin1String("--screenshots="))) {
            options.screenshots = true;
            options.screenshotDir = a.mid(14);
            if (options.screenshotDir.isEmpty()) {
                message = QStringLiteral("--screenshots needs a folder");
                return false;
            }
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // --help also returns false, so the caller shows the usage text as the message instead
            // of starting.
            message = QString::fromStdString(AppUsage());
            return false;
        } else if (a.startsWith(QLatin1String("-platform")) || a.startsWith(QLatin1String("-"))) {
            // Qt's own options were taken by QApplication; anything else is unknown.
            message = QStringLiteral("unknown option '") + a + QLatin1Char('\'');
            return false;
        }
    }
    // Arguments without a leading dash match no branch and are passed over without effect.
    return true;
}

// The README path is looked up next to the running executable; an empty result means this copy has
// none installed.
std::string AppUsage() {
    const std::string readme = shell::ReadmePath(shell::ExecutablePath());
    return "Usage: mzt [--simulate] [--expert] [--port PATH] [--ca FILE] [--screenshots DIR]\n"
           "       mzt --help | --version\n"
           "  --simulate   use the simulated controller\n"
           "  --expert     show the \"Expert mode\" check box on the system page for this\n"
           "               run (ticked, it shows the SD card, sub-module, card slots,\n"
           "               I/O cards, parameters, limitators and multiplexer pages);\n"
           "               a file named MZT.developer in the working folder does the\n"
           "               same for every run\n"
           "  --port PATH  use the serial port PATH (for example /dev/ttyUSB0), or a\n"
           "               serial server on the network: tcp://HOST:PORT (raw),\n"
           "               rfc2217://HOST:PORT (telnet COM port control) or\n"
           "               tls://HOST:PORT (raw inside TLS); may be given more than once\n"
           "  --ca FILE    check tls:// servers against the certificates in FILE\n"
           "               instead of the system's trust store\n"
           "  --screenshots DIR\n"
           "               render every page of the controller and the welcome screen\n"
           "               in both languages to PNG files in DIR, then quit (usually\n"
           "               with --simulate)\n"
           "  --version    print the program name, version and git commit\n"
           "  --help       show this text\n"
           "MZT keeps MZT.ini, its log and its files in the working folder. One copy\n"
           "runs per user; a second start brings the first to the front.\n"
           "Keys: F2 refresh, F9 COM log, F10 APL log, Shift+F9 diagnostics dump,\n"
           "Ctrl+F9 delete the log, F4 open the last data file, Ctrl+O find a\n"
           "parameter (on the parameters page); see mzt(1).\n"
           "README: " +
           (readme.empty() ? std::string("not installed with this copy") : readme) + "\n";
}

// The environment is read through the `environment` function rather than from getenv directly, so
// the caller chooses the lookup. A variable that is set but empty counts as unset.
std::string MissingDisplay(const std::vector<std::string>& args,
                           const std::function<const char*(const char*)>& environment) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = environment(name);
        if (value != nullptr && *value != '\0') {
            return {};
        }
    }
    for (const std::string& a : args) {
        // rfind at position 0 is a prefix test: it matches "-platform=offscreen" but not
        // "x-platform=".
        if (a == "-platform" || a.rfind("-platform=", 0) == 0) {
            return {};
        }
    }
    return "mzt: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
           "start it in a desktop session, or with QT_QPA_PLATFORM=offscreen for --screenshots";
}

// The first --help, -h or --version wins, and every later argument is ignored. Only spaced values
// are skipped; an "=" form is a single argument already.
std::string EarlyAnswer(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            return AppUsage();
        }
        if (a == "--version") {
            return shell::VersionLine("mzt") + "\n";
        }
        if (a == "--port" || a == "--screenshots" || a == "--ca") {
            // Skips the value, so "--screenshots --version" names a folder and does not print the
            // version.
            ++i;  // a path, never an option
        }
    }
    return {};
}

// The default key ends in the numeric user id, so each user on one machine has a separate
// instance.
App::App(AppOptions options) : options_(std::move(options)) {
    if (options_.instanceName.isEmpty()) {
        options_.instanceName = QStringLiteral("MyVarnik2006App-") +
                                QString::number(static_cast<qulonglong>(::getuid()));
    }
}

// End keeps its own ended_ flag, so an explicit End before destruction makes this call do nothing.
App::~App() {
    End();
}

// A successful connection within 500 ms means another instance is listening: it is sent "front\n"
// and this start gives way. UserAccessOption limits the socket to the current user.
bool App::ClaimInstance() {
    if (!options_.checkInstance) {
        return true;
    }
    QLocalSocket probe;
    probe.connectToServer(options_.instanceName);
    if (probe.waitForConnected(500)) {
        probe.write("front\n");
        probe.waitForBytesWritten(500);
        probe.disconnectFromServer();
        return false;
    }
    instanceServer_ = std::make_unique<QLocalServer>();
    instanceServer_->setSocketOptions(QLocalServer::UserAccessOption);
    // Listening fails when a server name from an earlier run is still registered. It is removed
    // and the listen is tried once more. If that also fails, the program runs without a guard, and
    // later starts will not find it.
    if (!instanceServer_->listen(options_.instanceName)) {
        // A server left behind by a crashed run: take its place.
        QLocalServer::removeServer(options_.instanceName);
        if (!instanceServer_->listen(options_.instanceName)) {
            instanceServer_.reset();  // carry on as the only instance
            return true;
        }
    }
    // The bytes sent are never read: any connection at all brings this window forward.
    connect(instanceServer_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = instanceServer_->nextPendingConnection()) {
            s->deleteLater();
        }
        BringToFront();
    });
    return true;
}

// showNormal comes first so that a minimised window is restored before it is raised and activated.
void App::BringToFront() {
    if (window_) {
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
    }
}

void App::LogLine(const std::string& line) {
    shell::LogLine(line);
}

void App::Start() {
    folders_ = shell::FoldersOf(QDir::currentPath().toStdString());
    // Errors go into ec and are not checked, so a folder that cannot be made only shows later,
    // when it is used.
    std::error_code ec;
    for (const std::string* folder :
         {&folders_.temp, &folders_.data, &folders_.logger, &folders_.config, &folders_.events,
          &folders_.reports, &folders_.fbus}) {
        fs::create_directories(*folder, ec);
    }
    // The log gets its path before the first LogLine below, so every start-up line lands in the
    // work folder's log.
    shell::CleanTempFolder(folders_.temp);
    shell::TheLog().SetPath(folders_.logFile);
    shell::LogDelete();

    soundSink_ = std::make_unique<common::QtSoundSink>();
    sounds_ = std::make_unique<common::SoundBoard>(*soundSink_);
    // The file name is appended to base with no separator added, so base must end with one for the
    // file to lie inside the folder.
    const bool developer = options_.expert || fs::exists(folders_.base + "MZT.developer", ec);

    // The date logged as the build date is the modification date of the executable file.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QDate built = program.lastModified().date();
    LogLine(shell::VersionLogLine(shell::BuildVersion(), built.year(), built.month(), built.day()));
    const QDateTime now = QDateTime::currentDateTime();
    LogLine("Now=<" + now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString() + ">");
    LogLine("Usr=<" + common::UserName(std::getenv("USER")) + ">");
    // Seconds since the epoch, kept to the low 32 bits and written as 8 upper-case hex digits with
    // zero padding; for example 0x1A2B becomes "00001A2B".
    LogLine("TimeId=<" +
            QStringLiteral("%1")
                .arg(static_cast<qulonglong>(now.toSecsSinceEpoch()) & 0xFFFFFFFFu, 8, 16,
                     QLatin1Char('0'))
                .toUpper()
                .toStdString() +
            ">");
    LogLine("OperatingSystem=<" + common::SystemDescription() + ">");
    LogLine("Processors=<" + std::to_string(std::thread::hardware_concurrency()) + ">");

    ini_ = std::make_unique<shell::IniFile>(folders_.iniPath);
    shell::Settings settings = shell::LoadSettings(*ini_);
    // The cast to 64 bits comes before the multiply, so large kB limits do not overflow int; for
    // example 2048 kB becomes 2097152 bytes.
    shell::TheLog().SetLimit(static_cast<uint64_t>(settings.logLimitKb) * 1024);
    // Needs ini_, which is why it follows the IniFile's creation.
    const std::string unsaved = UnsavedSettingsNote();
    // A negative userLevel in the options means the build's own level.
    const int level = options_.userLevel >= 0 ? options_.userLevel : shell::kUserLevel;
    shell::Dictionary::Setup dictSetup;
    dictSetup.baseFolder = folders_.base;
    dictSetup.installedFolder = shell::InstalledDictionaryFolder(shell::ExecutablePath());
    dictSetup.ini = ini_.get();
    dictSetup.developer = developer;
    dictSetup.dictionaryEdit = settings.dictionaryEdit;
    dictSetup.log = [](const std::string& line) { shell::LogLine(line); };
    // Captions can arrive before window_ exists later in this method; until then they are dropped.
    dictSetup.apply = [this](uint32_t number, const std::string& display) {
        if (window_) {
            window_->applyCaption(number, display);
        }
    };
    shell::DictInstall(shell::Dictionary(dictSetup));
    LogLine("UserLevel=<" + std::to_string(level) + "/" + std::string(shell::UserLevelName(level)) +
            ">");

    std::vector<std::string> ports;
    for (const QString& port : options_.ports) {
        ports.push_back(port.toStdString());
    }
    // Refused ports do not stop start-up: each is logged and printed, and the link goes on with
    // what the choice keeps.
    const shell::LinkChoice choice =
        shell::ChooseLink(settings, options_.simulate, ports, options_.caFile.toStdString());
    for (const std::string& why : choice.refused) {
        LogLine("PortRefused=<" + why + ">");
        std::cerr << "mzt: [Config] Port " << why << "\n";
    }
    if (choice.simulate) {
        // Clock, controller and transport are made in this order because each one takes a
        // reference to the one before it.
        simClock_ = std::make_unique<sim::RealClock>();
        simDevice_ = std::make_unique<sim::SimController>(*simClock_);
        transport_ = std::make_unique<sim::SimTransport>(*simDevice_, *simClock_);
        // The demo device's contrast changes now and then, as at its keys.
        simDevice_->Parameters().SetWander(kDemoWanderParameter, kDemoWanderMs);
        // Its network is simulated too, on loopback: the discovery finds the
        // site's devices there and never reaches a real network.
        simSite_ = std::make_unique<sim::SimAnnouncer>();
        // A result of 0 means no simulated site runs; otherwise the controller's broadcast port is
        // moved to the site's port so discovery stays on loopback.
        const uint16_t sitePort = sim::StartSimSite(*simSite_, simDevice_->Net().BroadcastPort());
        if (sitePort != 0) {
            simDevice_->Net().SetBroadcastPort(sitePort);
            LogLine("SimulatedSite=<" + std::string(sim::kSimSiteQueryAddress) + ":" +
                    std::to_string(sitePort) + ">");
        } else {
            LogLine("SimulatedSite=<none>");
        }
    } else {
        link::TtyOptions tty;
        tty.baud = choice.baud;
        tty.explicitPorts = choice.ports;
        link::RemoteOptions remote;
        remote.caFile = choice.caFile;
        transport_ = link::MakeTransport(choice.kind, tty, remote);
        // A kind that yields no transport falls back to automatic choice with the same serial and
        // remote options.
        if (!transport_) {
            transport_ = link::MakeTransport("auto", tty, remote);
        }
    }
    // Odi keeps a raw pointer to the transport. transport_ is declared before odi_, so it is
    // destroyed after odi_ and outlives it.
    odi_ = std::make_unique<link::Odi>(transport_.get());
    odi_->SetComLog(false);
    if (!choice.simulate) {
        // An 8N1 frame is 10 bits per byte, so 9600 baud gives 960 bytes per second.
        odi_->SetLineRate(choice.baud / 10);  // 8N1
    }
    odi_->SetLogSink([this](const std::string& line) { LogLine(line); });
    odi_->SetWarningSink([this](const std::string& line) {
        LogLine(line);
        std::cerr << "mzt: " << line << "\n";
    });

    sounds_->SetSoundOn(settings.playSound);
    // The device thread: the 100 ms tick, the window's tasks, and after each
    // of them the views handed to the window.
    shell::DeviceThread::Setup deviceSetup;
    // Both lambdas use shell_, which is created further down; the thread only starts at the end of
    // Start, so shell_ exists by the first tick.
    deviceSetup.tick = [this] { shell_->Tick(); };
    deviceSetup.afterTask = [this] { shell_->Publish(); };
    device_ = std::make_unique<shell::DeviceThread>(std::move(deviceSetup));
    // Questions of the device side are shown by the window thread.
    questions_ = std::make_unique<shell::DialogBridge>(
        *device_,
        [this](shell::DialogRequest request, std::function<void(shell::DialogReply)> reply) {
            // Runs on window_'s thread through a queued call, while the device side waits for
            // `reply`.
            QMetaObject::invokeMethod(
                window_.get(),
                [this, request = std::move(request), reply = std::move(reply)] {
                    shell::DialogReply answer;
                    // A question can open while another one is still showing; only the outermost
                    // clears the flag, so the link watch below still sees a dialog as open.
                    const bool outer = !bridgeDialogOpen_;
                    bridgeDialogOpen_ = true;
                    if (request.kind == shell::DialogRequest::Kind::kMessage) {
                        answer.answer =
                            ShowMessageDialog(request.text, request.messageKind, request.buttons);
                    } else {
                        std::string text = request.input;
                        answer.confirmed =
                            InputText(request.title, request.text, text,
                                      request.masked ? InputMode::kMasked : InputMode::kPlain);
                        if (answer.confirmed) {
                            answer.text = std::move(text);
                        }
                    }
                    if (outer) {
                        bridgeDialogOpen_ = false;
                    }
                    // If shutdown began while the dialog was open, whatever the user chose is
                    // replaced by Cancel.
                    if (shell::TheDialogGate().ShuttingDown()) {
                        answer = shell::DialogReply{};  // quitting answers Cancel
                        answer.answer = shell::kAnswerCancel;
                    }
                    reply(std::move(answer));
                },
                Qt::QueuedConnection);
        });
    // A question closes with the link it was asked on.
    questions_->SetLinkWatch([this] { return shell_->WatchLink(); },
                             [this] {
                                 QMetaObject::invokeMethod(
                                     window_.get(),
                                     [this] {
                                         if (bridgeDialogOpen_) {
                                             DialogsDismiss();
                                         }
                                     },
                                     Qt::QueuedConnection);
                             });
    services_ = std::make_unique<QtShellServices>(*sounds_, *device_);
    const bool chooseLanguage = settings.LanguageNotChosen();
    // The shell takes the link, the services, the loaded settings, the level and the developer
    // switch; chooseLanguage is read before this from the same settings.
    shell_ = std::make_unique<shell::Shell>(*odi_, *services_, settings, level, developer);
    shell_->SetLogLine([this](const std::string& line) { LogLine(line); });
    // Why a port cannot be opened goes to the terminal as well, once.
    shell_->SetErrorOutput([](const std::string& text) {
        std::fprintf(stderr, "mzt: %s\n", common::EscapeControlBytes(text).c_str());
    });
    // Any unsaved-settings note found earlier is handed to the shell here, with true as ShowNote's
    // second argument.
    if (!unsaved.empty()) {
        shell_->ShowNote(unsaved, true);
    }
    // Sub-window positions are kept in the same MZT.ini file as the settings.
    subWindowPositions_ = std::make_unique<shell::IniSubWindowPositions>(folders_.iniPath);
    shell_->SetSubWindowStore(subWindowPositions_.get());
    odi_->SetLinkLostHandler([this](bool connected) { shell_->LinkLostHandler(connected); });

    shell::SystemPageServices systemServices;
    // Every page's message and input calls go through questions_, so a page running on the device
    // side has its question asked on the window's thread and waits for the answer.
    systemServices.message = [this](const std::string& text, int kind, int buttons) {
        return questions_->Message(text, kind, buttons);
    };
    WindowPageServices pageServices;
    pageServices.message = systemServices.message;
    ethernet::CSubServices& csubServices = pageServices.csub;
    csubServices.message = systemServices.message;
    csubServices.input = [this](const std::string& title, const std::string& prompt,
                                std::string& text) {
        return questions_->Input(title, prompt, text, false);
    };
    csubServices.configFolder = folders_.config;
    // In demo mode, without a running site, the discovery target is empty so nothing is sent; the
    // settings' target is used only on a real link.
    if (choice.simulate) {
        // Demo mode speaks to the simulated site only, whatever the
        // settings name; without a site nothing is sent.
        csubServices.listenAddress = sim::kSimSiteToolAddress;
        csubServices.discoveryTarget =
            simSite_ && simSite_->Port() != 0 ? sim::kSimSiteQueryAddress : "";
    } else {
        csubServices.discoveryTarget = settings.discoveryTarget;
    }
    // The key is built from the settings' scramble key and its delta.
    csubServices.scrambleKey =
        ethernet::ScrambleKeyOf(settings.scrambleKey, settings.scrambleDelta);
    // The pages' `written` run on the device side, which owns the last data
    // file.
    csubServices.written = [this](const std::string& path) { shell_->SetLastDataFile(path); };
    limits::LimitPageServices& limitServices = pageServices.limits;
    limitServices.message = [this](const std::string& text, int kind, int buttons) {
        return questions_->Message(text, kind, buttons);
    };
    limitServices.input = [this](const std::string& caption, const std::string& prompt,
                                 std::string& text) {
        return questions_->Input(caption, prompt, text, false);
    };
    // Runs on the device side, which owns the device data.
    limitServices.newConfigFile = [this](std::string_view prefix) {
        const link::SYST_DATA& d = shell_->DeviceData();
        const common::DeviceNameParts parts{d.deviceType, d.serialNumber, d.nickname};
        return common::OutputFileName(prefix, folders_.config, ".txt", parts, common::LocalNow());
    };
    limitServices.written = [this](const std::string& path) { shell_->SetLastDataFile(path); };
    sdcard::SdCardServices& cardServices = pageServices.sdCard;
    cardServices.message = [this](const std::string& text, int kind, int buttons) {
        return questions_->Message(text, kind, buttons);
    };
    // The access word is asked through the bridge as well, using the shell.
    cardServices.accessWord = [this] { return AskAccessWord(*shell_, *questions_); };
    cardServices.eventsFolder = folders_.events;
    cardServices.loggerFolder = folders_.logger;
    cardServices.dataFolder = folders_.data;
    cardServices.logFile = folders_.logFile;
    cardServices.written = [this](const std::string& path) { shell_->SetLastDataFile(path); };
    pages::IntegratorsServices& integratorServices = pageServices.integrators;
    integratorServices.message = [this](const std::string& text, int kind, int buttons) {
        return questions_->Message(text, kind, buttons);
    };
    integratorServices.input = [this](const std::string& title, const std::string& prompt,
                                      std::string& text) {
        return questions_->Input(title, prompt, text, false);
    };
    // The window is made only after all service bundles are filled; systemServices is moved into
    // it, and the page services go in through WindowPages.
    window_ = std::make_unique<MainWindow>(*shell_, *device_, std::move(systemServices),
                                           WindowPages(pageServices));
    shell::SnapshotServices snapshotServices;
    snapshotServices.folder = folders_.config;
    snapshotServices.tool = shell::VersionLine("mzt");
    snapshotServices.key = ethernet::ReadScrambleKey(*ini_);
    snapshotServices.message = [this](const std::string& text, int kind, int buttons) {
        return questions_->Message(text, kind, buttons);
    };
    // The File menu's snapshot entries, with their dictionary captions.
    snapshots_ = new SnapshotMenu(
        window_.get(), window_->fileMenu(), window_->quitAction(), *shell_,
        [this](std::function<void()> task) { Post(std::move(task)); }, std::move(snapshotServices));
    // Each entry from kSave to kLoad gets caption number kFirstCaption plus its entry value.
    for (int entry = SnapshotMenu::kSave; entry <= SnapshotMenu::kLoad; ++entry) {
        window_->setMenuCaption(SnapshotMenu::kFirstCaption + static_cast<uint32_t>(entry),
                                snapshots_->action(static_cast<SnapshotMenu::Entry>(entry)));
    }
    window_->addPublisher([menu = snapshots_] { menu->publish(); });
    shell_->SetPublish([this] { window_->publish(); });
    // Before the services wait, the shell publishes its views, so the window shows the latest
    // state during the wait.
    services_->SetBeforeWait([this] { shell_->Publish(); });
    window_->setDumpInfo([this] {
        shell::DiagDumpInfo info;
        info.tempFolder = folders_.temp;
        info.dataFolder = folders_.data;
        info.loggerFolder = folders_.logger;
        info.eventFolder = folders_.events;
        info.reportFolder = folders_.reports;
        return info;
    });
    // A new run asks questions again, even after an earlier run in this
    // process ended (tests, the benchmark).
    shell::TheDialogGate().Reset();
    DialogsCreate(window_.get());
    DialogsSetSoundPlayer([this](int index) { sounds_->PlaySound(index); });
    DialogsSetUserLevel(level);
    // The count adds the bridge's open questions to the shell's own dialogs.
    shell_->SetDialogCount([this] { return questions_->OpenCount() + shell::DialogsOpenCount(); });
    // Without a chosen language the first dictionary is loaded (which stores
    // it) and the welcome screen asks.
    window_->setLanguageQuestion(chooseLanguage);
    // Dictionary 0 is loaded when no language has been chosen yet.
    window_->loadLanguage(chooseLanguage ? 0 : settings.language);
    connect(window_.get(), &MainWindow::quitRequested, this, [] { QCoreApplication::quit(); });
    // With no primary screen the window keeps Qt's default position; otherwise WindowOrigin works
    // out each axis from the saved coordinate, the window size and the free desk size.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        window_->move(shell::WindowOrigin(settings.windowX, window_->width(), desk.width()),
                      shell::WindowOrigin(settings.windowY, window_->height(), desk.height()));
    }
    window_->show();
    // The device thread has not started yet: the welcome screen is drawn
    // before the first tick.
    if (chooseLanguage) {
        // Set before the first Publish, so the first frame drawn already shows the welcome screen.
        shell_->SetWelcomeOpen(true);
    }
    shell_->Publish();
    window_->sync();
    // Queued before the device thread starts, and ticks start only after the thread does.
    Post([this] { shell_->Start(); });
    device_->Start();
    device_->StartTicks();
}

// Checks the work folder for write and search rights first. If that fails, a longer line goes to
// stderr and the log and a shorter note is returned. Otherwise MZT.ini's own save block, if any,
// is logged and returned.
std::string App::UnsavedSettingsNote() {
    // Said once at start: a folder or a file that cannot take the settings.
    if (::access(folders_.base.c_str(), W_OK | X_OK) != 0) {
        const std::string line =
            "The work folder " + folders_.base + " cannot be written: settings are not saved";
        std::fprintf(stderr, "mzt: %s\n", line.c_str());
        LogLine("WorkFolder=<" + folders_.base + "> not writable, settings are not saved");
        return "Work folder cannot be written: settings are not saved";
    }
    const shell::IniSaveBlock block = ini_->SaveBlocked();
    if (block != shell::IniSaveBlock::kNone) {
        const std::string why(shell::IniSaveBlockText(block));
        LogLine("Settings=<MZT.ini " + why + "> not saved");
        return "Settings are not saved: MZT.ini is " + why;
    }
    return {};
}

// Before Start has made the device thread, a posted task is dropped without running.
void App::Post(std::function<void()> task) {
    if (device_) {
        device_->Post(std::move(task));
    }
}

// Does nothing when already ended or when Start never made the shell.
void App::End() {
    if (ended_ || !shell_) {
        return;
    }
    ended_ = true;
    // The running loop stops between two transactions, a question waiting
    // for its answer gets Cancel; the thread ends after the transaction that
    // runs now (at most one read time-out).
    shell_->Quit();
    DialogsShutdown();
    device_->Stop();
    // The device thread has ended: the shell is this thread's now. The
    // sub-windows close with the places they have now.
    if (window_) {
        // Positions are handed to the shell before the sub-windows close, so the places saved are
        // the ones on screen now.
        for (const auto& [page, at] : window_->subWindowPositions()) {
            shell_->SubWindowMoved(page, {at.x(), at.y()});
        }
    }
    shell_->SubWindowsCloseAll();
    shell::Settings settings = shell_->GetSettings();
    // The window's last choices, also those the device thread never took.
    settings.currentPage = shell_->Choices().PendingPage().value_or(shell_->CurrentPage());
    if (const std::optional<int> language = shell_->Choices().Language()) {
        settings.language = *language;
    }
    if (window_) {
        settings.windowX = window_->x();
        settings.windowY = window_->y();
    }
    // The settings are written before the link closes and before the window goes, since the
    // window's position is read above.
    shell::WriteBackSettings(*ini_, settings);
    odi_->OdiClose();
    // At user level 0 or below, the log is deleted at the end of the run.
    if (shell_->UserLevel() <= 0) {
        shell::LogDelete();
    }
    // The dialogs were created on the window, so they are torn down before it.
    DialogsDestroy();
    window_.reset();
    // The instance name is released last; until then a new start still only brings this one
    // forward.
    instanceServer_.reset();
}

}  // namespace mzt::ui
