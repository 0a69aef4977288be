// The program started on the simulated controller in a fresh working folder
// that holds the given files, for the widget tests. Ends the program and
// leaves the folder when destroyed.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "app/ui/App.h"
#include "shell/ui/MainWindow.h"
#include "sim/SimController.h"

namespace mzt::test {

class ProgramInFolder {
  public:
    static constexpr const char* kLoopbackDiscovery = "\r\n[TcpIp]\r\nTarget=127.0.0.1\r\n";

    // `files`: name in the working folder and its bytes, e.g. MZT.ini.
    // An MZT.ini that names no discovery target gets a loopback one, so that
    // no run of a test sends past this machine. `userLevel` -1: the build's.
    // `configure` changes the program's options before it starts.
    explicit ProgramInFolder(const char* name,
                             std::initializer_list<std::pair<const char*, QByteArray>> files = {},
                             int userLevel = -1,
                             const std::function<void(ui::AppOptions&)>& configure = {}) {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path()));
        for (const auto& [file, bytes] : files) {
            QFile out(dir_.filePath(QString::fromLatin1(file)));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            if (QByteArray(file) == "MZT.ini" && !bytes.contains("[TcpIp]")) {
                out.write(kLoopbackDiscovery);
            }
        }
        ui::AppOptions options;
        options.simulate = true;
        options.userLevel = userLevel;
        options.instanceName = QString::fromLatin1(name) + QLatin1Char('-') +
                               QString::number(QCoreApplication::applicationPid());
        if (configure) {
            configure(options);
        }
        app_ = std::make_unique<ui::App>(options);
        QVERIFY(app_->ClaimInstance());
        app_->Start();
    }
    ~ProgramInFolder() {
        if (app_ && app_->Window() != nullptr) {
            app_->Window()->close();
        }
        if (app_) {
            app_->End();
        }
        QDir::setCurrent(QDir::tempPath());
    }
    ProgramInFolder(const ProgramInFolder&) = delete;
    ProgramInFolder& operator=(const ProgramInFolder&) = delete;

    ui::App& App() const { return *app_; }
    ui::MainWindow* Window() const { return app_->Window(); }
    sim::SimController& Device() const { return *app_->Simulator(); }
    QString Path(const char* file) const { return dir_.filePath(QString::fromLatin1(file)); }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<ui::App> app_;
};

}  // namespace mzt::test
