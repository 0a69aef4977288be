#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/App.h"
#include "app/ui/Screenshots.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/QuitSignals.h"

namespace {

// Whether `args` are refused; says why in one line.
bool RefusedOptions(const QStringList& args, mzt::ui::AppOptions& options, int& status) {
    QString message;
    if (mzt::ui::ParseAppOptions(args, options, message)) {
        return false;
    }
    if (message.startsWith(QLatin1String("Usage"))) {
        std::fputs(message.toLocal8Bit().constData(), stdout);
        status = 0;
    } else {
        std::fprintf(stderr, "mzt: %s. Try 'mzt --help'.\n", message.toLocal8Bit().constData());
        status = 2;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version need no display: answered before Qt starts.
    const std::string early = mzt::ui::EarlyAnswer(std::vector<std::string>(argv, argv + argc));
    if (!early.empty()) {
        std::fputs(early.c_str(), stdout);
        return 0;
    }
    // Without a display Qt would abort with its own message: say it in one line.
    const std::string noDisplay =
        mzt::ui::MissingDisplay(std::vector<std::string>(argv, argv + argc),
                                [](const char* name) { return std::getenv(name); });
    if (!noDisplay.empty()) {
        // A wrong option is wrong on any display: it is said first. (With a
        // display Qt takes its own options out before they are read.)
        QStringList args;
        for (int i = 0; i < argc; ++i) {
            args << QString::fromLocal8Bit(argv[i]);
        }
        mzt::ui::AppOptions unused;
        int status = 0;
        if (RefusedOptions(args, unused, status)) {
            return status;
        }
        std::fprintf(stderr, "%s\n", noDisplay.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MZT"));
    // The launcher (mzt.desktop) and its icon, when installed.
    QGuiApplication::setDesktopFileName(QStringLiteral("mzt"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("mzt")));
    mzt::ui::AppOptions options;
    if (int status = 0; RefusedOptions(QApplication::arguments(), options, status)) {
        return status;
    }
    QString message;
    if (options.screenshots) {
        // A tour of the pages may run beside a working instance.
        options.checkInstance = false;
        if (!mzt::ui::PrepareScreenshotFolder(options.screenshotDir, message)) {
            std::fprintf(stderr, "mzt: %s\n", message.toLocal8Bit().constData());
            return 1;
        }
    }
    mzt::ui::App mzt(options);
    // Nothing touches folders, the log or MZT.ini before this.
    if (!mzt.ClaimInstance()) {
        std::fprintf(stderr, "MZT is already running; its window was brought to the front.\n");
        return 0;
    }
    mzt.Start();
    if (options.screenshots) {
        QStringList written;
        const int rc = mzt::ui::TakeScreenshots(mzt, options.screenshotDir, message, written);
        for (const QString& file : written) {
            std::fprintf(stdout, "%s\n", file.toLocal8Bit().constData());
        }
        if (rc != 0) {
            std::fprintf(stderr, "mzt: %s\n", message.toLocal8Bit().constData());
        }
        mzt.Window()->close();
        mzt.End();
        return rc;
    }
    // A termination request or a closed session ends the program like
    // File -> Exit.
    mzt::ui::QuitSignals quitSignals([&mzt] { mzt.Window()->close(); });
    quitSignals.Install();
    const int rc = QApplication::exec();
    mzt.End();
    return rc;
}
