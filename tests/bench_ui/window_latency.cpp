// Input latency of the real window on the simulated controller: a helper
// thread posts key events to the main window at a steady pace and the window
// thread notes when each one is delivered. Prints the 50th and 99th
// percentile and the maximum for four states: connected and idle, attached
// but silent with TimeOut=2500, a 2,000-transaction loop on a link with a
// 16 ms turnaround, and the Parameters page building its tree on that link.
//
// A timed program, not a test: it prints figures and never fails on them.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "app/ui/App.h"
#include "link/CommandsSystem.h"
#include "pages/ParametersPage.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "sim/SimTransport.h"

using namespace mzt;

namespace {

constexpr int kPostEveryMs = 5;
constexpr int kLoopTransactions = 2000;
constexpr uint32_t kSlowTurnaroundMs = 16;

using Clock = std::chrono::steady_clock;

// Posts key presses from its own thread and collects their delivery times.
class KeyProbe : public QObject {
  public:
    explicit KeyProbe(QObject* target) : target_(target) { target_->installEventFilter(this); }
    ~KeyProbe() override {
        Stop();
        target_->removeEventFilter(this);
    }

    void Start() {
        running_ = true;
        poster_ = std::thread([this] {
            while (running_) {
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    posted_.push_back(Clock::now());
                }
                QCoreApplication::postEvent(
                    target_, new QKeyEvent(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier));
                std::this_thread::sleep_for(std::chrono::milliseconds(kPostEveryMs));
            }
        });
    }
    void Stop() {
        running_ = false;
        if (poster_.joinable()) {
            poster_.join();
        }
    }
    std::vector<double> Latencies() const { return latencies_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F12) {
            const Clock::time_point now = Clock::now();
            Clock::time_point sent;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (posted_.empty()) {
                    return true;
                }
                sent = posted_.front();
                posted_.pop_front();
            }
            latencies_.push_back(std::chrono::duration<double, std::milli>(now - sent).count());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QObject* target_;
    std::atomic<bool> running_{false};
    std::thread poster_;
    std::mutex mutex_;
    std::deque<Clock::time_point> posted_;
    std::vector<double> latencies_;
};

// Keeps the window's event loop running for `ms`, or until `done`.
void RunFor(int ms, const std::function<bool()>& done = {}) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(done && done())) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

void Report(const char* state, const std::vector<double>& v) {
    const double max = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    std::printf("window latency  %-28s samples=%5zu  p50=%8.2f ms  p99=%8.2f ms  max=%8.2f ms\n",
                state, v.size(), Percentile(v, 0.50), Percentile(v, 0.99), max);
    std::fflush(stdout);
}

// One program run in a fresh working folder.
struct Run {
    QTemporaryDir dir;
    std::unique_ptr<ui::App> app;

    explicit Run(const char* extraIni) {
        QDir::setCurrent(dir.path());
        QFile ini(dir.filePath(QStringLiteral("MZT.ini")));
        if (ini.open(QIODevice::WriteOnly)) {
            ini.write("[Config]\r\nLanguage=1\r\nStartUpDelay=0\r\n");
            ini.write("[TcpIp]\r\nTarget=127.0.0.1\r\n");
            ini.write(extraIni);
        }
        ini.close();
        ui::AppOptions options;
        options.simulate = true;
        options.checkInstance = false;
        app = std::make_unique<ui::App>(options);
        app->Start();
    }
    ~Run() {
        app->Window()->close();
        app->End();
        app.reset();
        QDir::setCurrent(QDir::tempPath());
    }
    ui::MainWindow* Window() { return app->Window(); }
    sim::SimTransport& Wire() { return *dynamic_cast<sim::SimTransport*>(app->Transport()); }
    bool ShowsLink() { return Window()->statusPanel(0)->text() == QStringLiteral("Link"); }
    bool WaitConnected() {
        RunFor(10000, [this] { return ShowsLink(); });
        RunFor(300);
        return ShowsLink();
    }
};

std::vector<double> Measure(QObject* target, int ms, const std::function<bool()>& done = {}) {
    KeyProbe probe(target);
    probe.Start();
    RunFor(ms, done);
    probe.Stop();
    RunFor(50);  // deliver what is still queued
    return probe.Latencies();
}

void Idle() {
    Run run("");
    if (!run.WaitConnected()) {
        std::printf("window latency  connected, idle: no connection\n");
        return;
    }
    Report("connected, idle", Measure(run.Window(), 2000));
}

void Silent() {
    Run run("TimeOut=2500\r\n");
    if (!run.WaitConnected()) {
        std::printf("window latency  attached, silent: no connection\n");
        return;
    }
    sim::SimTransport* wire = &run.Wire();
    run.app->Post([wire] { wire->Faults().silent = true; });
    Report("attached, silent, 2500 ms", Measure(run.Window(), 6000));
}

void Loop() {
    Run run("");
    if (!run.WaitConnected()) {
        std::printf("window latency  transaction loop: no connection\n");
        return;
    }
    sim::SimTransport* wire = &run.Wire();
    shell::Shell& shell = *run.app->Shell();
    std::atomic<int> done{0};
    std::atomic<bool> finished{false};
    KeyProbe probe(run.Window());
    probe.Start();
    // A page loop as the read-outs run it on the device thread: busy lock,
    // progress, one transaction per step, the stop flag tested between steps.
    run.app->Post([&, wire] {
        wire->SetWireModel({0, kSlowTurnaroundMs});
        shell.BusyBegin();
        shell.ProgressBegin("Loop", kLoopTransactions);
        for (int i = 0; i < kLoopTransactions && !shell.StopRequested() && shell.Odi().Connected();
             ++i) {
            shell.ProgressStep(i);
            link::SysStatus(shell.Odi());
            ++done;
        }
        shell.ProgressEnd();
        shell.BusyEnd();
        finished = true;
    });
    // Measured for 3 s, then the stop flag ends the loop.
    QTimer::singleShot(3000, [&] { shell.RequestStop(); });
    RunFor(60000, [&] { return finished.load(); });
    probe.Stop();
    RunFor(50);
    Report("2000-transaction loop, 16 ms", probe.Latencies());
    std::printf("                (%d transactions in the measured time)\n", done.load());
}

void TreeBuild() {
    Run run("");
    if (!run.WaitConnected()) {
        std::printf("window latency  tree build: no connection\n");
        return;
    }
    sim::SimTransport* wire = &run.Wire();
    shell::Shell* shell = run.app->Shell();
    pages::ParametersPage* model = run.Window()->pageModel<pages::ParametersPage>();
    run.app->Post([wire, shell] {
        wire->SetWireModel({0, kSlowTurnaroundMs});
        shell->SetExpertMode(true);
        shell->RequestTab(shell::kPageParm);
    });
    int builds = 0;
    uint64_t clearedTree = 0;
    KeyProbe probe(run.Window());
    probe.Start();
    QElapsedTimer t;
    t.start();
    // Builds the tree again and again: each time it is done, it is thrown
    // away and the next cycle builds it anew.
    while (t.elapsed() < 4000) {
        RunFor(5);
        const pages::ParametersView v = run.Window()->pageView<pages::ParametersPage>();
        if (!v.tree->children.empty() && !v.building && v.treeRevision != clearedTree) {
            clearedTree = v.treeRevision;
            ++builds;
            run.app->Post([model] { model->Clear(); });
        }
    }
    probe.Stop();
    RunFor(50);
    Report("parameter tree build, 16 ms", probe.Latencies());
    std::printf("                (%d tree builds finished in the measured time)\n", builds);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The offscreen platform's notes would bury the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
    });
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MZT"));
    Idle();
    Silent();
    Loop();
    TreeBuild();
    return 0;
}
