/*
 * Runs the screenshot tour from the window thread. It waits until the device is connected, then
 * posts setting changes to the device thread through App::Post. For each language and each shown
 * tab it posts a page switch and pumps window events until the page has been refreshed enough and
 * the view has settled, then grabs the window into a PNG. Settled posts a marker and waits for it,
 * which proves that everything posted before it has run. At the end the stored language and the
 * system page are restored.
 */
#include "shell/ui/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QThread>
#include <array>
#include <atomic>
#include <memory>

#include "shell/PageTable.h"
#include "shell/ui/App.h"
#include "shell/ui/MainWindow.h"

namespace mzt::ui {

namespace {

// One word per page, indexed by page number; PageFileWord falls back to "page" for any number
// outside 0 to kPageCount-1.
constexpr std::array<const char*, shell::kPageCount> kPageWords = {
    "system",        "display",       "frequency-inputs", "current-outputs", "limit-value-1",
    "limit-value-2", "limit-value-3", "limit-value-4",    "welcome",         "io-cards",
    "parameters",    "errors",        "fieldbus",         "card-slots",      "sub-module",
    "sd-card",       "integrators",   "limitators",       "multiplexer"};

struct Language {
    int index;
    const char* word;
};
// index is the value handed to loadLanguage; word goes into the file name.
constexpr Language kLanguages[] = {{0, "de"}, {1, "en"}};

constexpr int kConnectMs = 30000;
constexpr int kPageMs = 30000;
// Refreshes a page gets before it is grabbed: the first may only start
// reading, the later ones show values that change.
constexpr uint64_t kRefreshesPerPage = 3;

// Keeps the window's events going until `ready` holds; false at the bound.
template <class F>
bool WaitFor(F ready, int boundMs) {
    QElapsedTimer t;
    t.start();
    // Each poll processes events for at most 10 ms and then sleeps 5 ms, so the window keeps
    // drawing while it waits. The bound is only checked between polls, so it can be overrun by one
    // poll.
    while (!ready()) {
        if (t.elapsed() > boundMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// The device thread ran everything posted before this call.
bool Settled(App& app) {
    // The flag is shared rather than on the stack because the posted lambda may still run after a
    // timeout has made this function return.
    auto done = std::make_shared<std::atomic<bool>>(false);
    app.Post([done] { *done = true; });
    return WaitFor([&] { return done->load(); }, kPageMs);
}

}  // namespace

QString PageFileWord(int page) {
    return page >= 0 && page < shell::kPageCount ? QString::fromLatin1(kPageWords[page])
                                                 : QStringLiteral("page");
}

QString ScreenshotFileName(int page, const QString& language) {
    // The page number is padded to two digits: page 3 with "en" gives
    // "page03-current-outputs-en.png".
    return QStringLiteral("page%1-%2-%3.png")
        .arg(page, 2, 10, QLatin1Char('0'))
        .arg(PageFileWord(page), language);
}

bool PrepareScreenshotFolder(const QString& folder, QString& message) {
    if (folder.isEmpty()) {
        message = QStringLiteral("--screenshots needs a folder");
        return false;
    }
    if (!QDir().mkpath(folder)) {
        message = QStringLiteral("cannot create the screenshot folder ") + folder;
        return false;
    }
    // A probe file is written and then removed, because mkpath also succeeds for a folder that
    // exists but cannot be written to.
    QFile probe(QDir(folder).filePath(QStringLiteral(".mzt-write-test")));
    if (!probe.open(QIODevice::WriteOnly) || probe.write("x", 1) != 1) {
        message = QStringLiteral("cannot write into the screenshot folder ") + folder + ": " +
                  probe.errorString();
        return false;
    }
    probe.close();
    probe.remove();
    return true;
}

int TakeScreenshots(App& app, const QString& folder, QString& message, QStringList& written) {
    MainWindow* window = app.Window();
    shell::Shell* shell = app.Shell();
    auto connected = [&] {
        const shell::ShellView& v = window->views().shell;
        // Connected means a green connect lamp, the extras group shown and nothing busy.
        return v.connectLamp == shell::kRgbGreen && v.extrasShown && !v.busy;
    };
    if (!WaitFor(connected, kConnectMs)) {
        message = QStringLiteral("no device answered within 30 s");
        return 1;
    }
    // The settings belong to the device side.
    auto chosen = std::make_shared<std::atomic<int>>(-1);
    // Reads the stored language before the tour changes it; chosen stays -1 if the lambda has not
    // run by the time it is loaded.
    app.Post([shell, chosen] {
        *chosen = shell->GetSettings().language;
        shell->SetWelcomeOpen(false);
        shell->SetExpertMode(true);
    });
    Settled(app);
    const int language = chosen->load();
    window->setLanguageQuestion(false);
    const QDir dir(folder);
    for (const Language& lang : kLanguages) {
        window->loadLanguage(lang.index);
        Settled(app);
        // Tab visibility is read after the language switch has settled. The system page is grabbed
        // even when its tab flag is off.
        const std::array<bool, shell::kPageCount> shown = window->views().shell.tabShown;
        for (int page = 0; page < shell::kPageCount; ++page) {
            if (!shown[page] && page != shell::kPageSystem) {
                continue;
            }
            // All ones means "not posted yet", and the wait below treats that value as not ready.
            auto shownAt = std::make_shared<std::atomic<uint64_t>>(~uint64_t{0});
            app.Post([shell, page, shownAt] {
                shell->ShowPage(page, true);
                *shownAt = shell->RefreshCount();
            });
            // Live data: the page has been refreshed a few times since it was
            // entered, nothing is running, and the window drew the latest views.
            const bool ready = WaitFor(
                [&] {
                    const uint64_t at = shownAt->load();
                    // For example, if the page was shown at refresh 10, it is ready from refresh
                    // 13 on.
                    if (at == ~uint64_t{0} || shell->RefreshCount() < at + kRefreshesPerPage) {
                        return false;
                    }
                    const shell::ShellView v = window->views().shell;
                    return !v.busy && !v.progressBar && v.activeTab == page;
                },
                kPageMs);
            if (!ready) {
                message = QStringLiteral("page %1 did not settle").arg(page);
                return 1;
            }
            // Settles the device side once more, then processes events before and after sync so
            // that the latest views are applied and painted before the grab.
            Settled(app);
            QCoreApplication::processEvents();
            window->sync();
            QCoreApplication::processEvents();
            const QString path = dir.filePath(ScreenshotFileName(page, QLatin1String(lang.word)));
            if (!window->grab().save(path, "PNG")) {
                message = QStringLiteral("cannot write ") + path;
                return 1;
            }
            written << path;
        }
    }
    // The program leaves as it found the page and the language.
    window->loadLanguage(language < 0 ? 0 : language);
    app.Post([shell, language] {
        shell->MutableSettings().language = language;
        shell->ShowPage(shell::kPageSystem, true);
    });
    Settled(app);
    return 0;
}

}  // namespace mzt::ui
