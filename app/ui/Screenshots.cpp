/*
 * Drives a started App through every tab in German and English and saves each page as a PNG file.
 * The window's thread waits with WaitFor, which keeps events flowing; anything that touches shell
 * state is posted to the device thread, and Settled posts a marker to know that the tasks before
 * it have run. The run first waits for a connected device, reads the language and each page's
 * suffix on the device side, then for each language shows each visible page, waits for several
 * refreshes, grows the window to fit and grabs it. At the end the size, language, tabs and page
 * are put back. Values shared with posted tasks live in shared_ptr atomics, so a task that runs
 * after a timed-out wait still writes to live memory.
 */
#include "app/ui/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <array>
#include <atomic>
#include <memory>

#include "app/ui/App.h"
#include "shell/PageTable.h"
#include "shell/Shell.h"
#include "shell/ui/MainWindow.h"

namespace mzt::ui {

namespace {

struct Language {
    int index;
    const char* word;
};
// The index is passed to loadLanguage; the word goes into the file names.
constexpr Language kLanguages[] = {{0, "de"}, {1, "en"}};

// Both bounds are 30 s, in milliseconds.
constexpr int kConnectMs = 30000;
constexpr int kPageMs = 30000;
// Refreshes a page gets before it is grabbed: the first may only start
// reading, the later ones show values that change.
constexpr uint64_t kRefreshesPerPage = 3;

// Keeps the window's events going until `ready` holds; false at the bound.
template <class F>
bool WaitFor(F ready, int boundMs) {
    // The condition is checked before the clock, so a condition that already holds returns true at
    // once. Each round handles events for up to 10 ms, then sleeps 5 ms.
    QElapsedTimer t;
    t.start();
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
    // The flag is shared with the task, so it stays valid even if the wait times out and this
    // function returns before the task runs.
    auto done = std::make_shared<std::atomic<bool>>(false);
    app.Post([done] { *done = true; });
    return WaitFor([&] { return done->load(); }, kPageMs);
}

}  // namespace

// For example, page 3 with word "limits", no needs and language "en" gives "page03-limits-en.png";
// with needs "io" it gives "page03-limits-io-en.png".
QString ScreenshotFileName(int page, const QString& word, const QString& needs,
                           const QString& language) {
    const QString name = needs.isEmpty() ? word : word + QLatin1Char('-') + needs;
    return QStringLiteral("page%1-%2-%3.png")
        .arg(page, 2, 10, QLatin1Char('0'))
        .arg(name, language);
}

bool PrepareScreenshotFolder(const QString& folder, QString& message) {
    if (folder.isEmpty()) {
        message = QStringLiteral("--screenshots needs a folder");
        return false;
    }
    // mkpath also succeeds when the folder exists, so a one-byte probe file is written and removed
    // to prove the folder can be written.
    if (!QDir().mkpath(folder)) {
        message = QStringLiteral("cannot create the screenshot folder ") + folder;
        return false;
    }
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

namespace {

// The window at `base`, grown by what `page` lacks to show whole;
// again after a step, since a wider window may need fewer tab rows.
void FitPage(MainWindow* window, int page, QSize base) {
    // Each page starts from the base size, so growth needed by an earlier page does not carry
    // over; the loop grows the window up to three times.
    window->resize(base);
    QCoreApplication::processEvents();
    QScrollArea* scroller = window->sheetScroller(page);
    if (scroller->widget() == nullptr) {
        return;
    }
    for (int step = 0; step < 3; ++step) {
        const QWidget* content = scroller->widget();
        const QSize needed = content->minimumSizeHint().expandedTo(content->minimumSize());
        // The lack is clamped at zero in each direction, so a page that is only too tall grows the
        // window in height alone.
        const QSize lack = (needed - scroller->viewport()->size()).expandedTo(QSize(0, 0));
        if (lack.isNull()) {
            return;
        }
        window->resize(window->size() + lack);
        QCoreApplication::processEvents();
    }
}

// The window as a picture, with the place of `panel` in it and whether it
// shows whole (`scroller`: the scroll area that holds it, if any).
bool SaveGrab(MainWindow* window, QWidget* panel, const QScrollArea* scroller,
              const QString& path) {
    QImage image = window->grab().toImage();
    // "yes" when there is no scroll area or neither of its scroll bars shows. The panel's place is
    // stored as "x,y,width,height" in window coordinates.
    const bool whole = scroller == nullptr || (!scroller->horizontalScrollBar()->isVisible() &&
                                               !scroller->verticalScrollBar()->isVisible());
    image.setText(QLatin1String(kWholeTextKey),
                  whole ? QStringLiteral("yes") : QStringLiteral("no"));
    const QPoint at = panel->mapTo(window, QPoint(0, 0));
    image.setText(QLatin1String(kPanelTextKey), QStringLiteral("%1,%2,%3,%4")
                                                    .arg(at.x())
                                                    .arg(at.y())
                                                    .arg(panel->width())
                                                    .arg(panel->height()));
    return image.save(path, "PNG");
}

}  // namespace

int TakeScreenshots(App& app, const QString& folder, QString& message, QStringList& written) {
    MainWindow* window = app.Window();
    shell::Shell* shell = app.Shell();
    // Connected means a green connect lamp, the extras shown, and nothing busy.
    auto connected = [&] {
        const shell::ShellView& v = window->views().shell;
        return v.connectLamp == shell::kRgbGreen && v.extrasShown && !v.busy;
    };
    if (!WaitFor(connected, kConnectMs)) {
        message = QStringLiteral("no device answered within 30 s");
        return 1;
    }
    // The settings and the device data belong to the device side.
    auto chosen = std::make_shared<std::atomic<int>>(-1);
    auto needs = std::make_shared<std::array<QString, shell::kPageCount>>();
    app.Post([shell, chosen, needs] {
        *chosen = shell->GetSettings().language;
        shell->SetWelcomeOpen(false);
        shell->SetExpertMode(true);
        shell->SetTourTabs(true);
        const link::SYST_DATA& d = shell->DeviceData();
        for (int page = 0; page < shell::kPageCount; ++page) {
            // Each page's suffix depends on the device's model number, hardware id and last
            // status.
            const std::string_view word =
                shell::PageNeeds(page, static_cast<int>(d.modelNumber), d.hardwareId,
                                 shell::ToStatusView(shell->LastStatus()));
            (*needs)[static_cast<size_t>(page)] =
                QString::fromLatin1(word.data(), static_cast<int>(word.size()));
        }
        // The welcome screen is opened from the menu, whatever the device.
        (*needs)[shell::kPageWelcome].clear();
    });
    // Waits until the task above has filled chosen and needs before they are read.
    Settled(app);
    const int language = chosen->load();
    window->setLanguageQuestion(false);
    const QDir dir(folder);
    const QSize base = window->size();
    for (const Language& lang : kLanguages) {
        window->loadLanguage(lang.index);
        Settled(app);
        // Visible tabs are copied after the language's dictionary has loaded and the device side
        // has settled.
        const std::array<bool, shell::kPageCount> shown = window->views().shell.tabShown;
        for (int page = 0; page < shell::kPageCount; ++page) {
            const QString path = dir.filePath(
                ScreenshotFileName(page, window->pageWord(page),
                                   (*needs)[static_cast<size_t>(page)], QLatin1String(lang.word)));
            if (page == shell::kPageWelcome) {
                // The Info screen, laid over the pages.
                app.Post([shell] { shell->SetWelcomeOpen(true); });
                const bool open = WaitFor(
                    [&] {
                        return window->views().shell.welcomeOpen &&
                               window->welcomeScreen()->isVisible();
                    },
                    kPageMs);
                if (!open) {
                    message = QStringLiteral("the welcome screen did not open");
                    return 1;
                }
                QCoreApplication::processEvents();
                const bool saved = SaveGrab(window, window->welcomeScreen(), nullptr, path);
                app.Post([shell] { shell->SetWelcomeOpen(false); });
                if (!saved ||
                    !WaitFor([&] { return !window->welcomeScreen()->isVisible(); }, kPageMs)) {
                    message = QStringLiteral("cannot write ") + path;
                    return 1;
                }
                written << path;
                continue;
            }
            // Hidden tabs are skipped, except the system page, which is always saved.
            if (!shown[page] && page != shell::kPageSystem) {
                continue;
            }
            // All ones means the posted task has not run yet. Once it records, for example, 40,
            // the page counts as live from refresh 43.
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
            // Lets the device side finish, then draws the latest views, fits the window and grabs
            // it, in that order.
            Settled(app);
            QCoreApplication::processEvents();
            window->sync();
            FitPage(window, page, base);
            QCoreApplication::processEvents();
            if (!SaveGrab(window, window->pagePanel(page), window->sheetScroller(page), path)) {
                message = QStringLiteral("cannot write ") + path;
                return 1;
            }
            written << path;
        }
    }
    // The program leaves as it found the size, the page, the tabs and the
    // language.
    window->resize(base);
    window->loadLanguage(language < 0 ? 0 : language);
    app.Post([shell, language] {
        shell->SetTourTabs(false);
        shell->MutableSettings().language = language;
        shell->ShowPage(shell::kPageSystem, true);
    });
    Settled(app);
    // 0 on success. Every failure above returns 1 with a message, and `written` lists the files
    // saved before it.
    return 0;
}

}  // namespace mzt::ui
