// The program's two threads on the simulated controller: the window takes
// keys while a transaction waits for the wire, and quitting ends the device
// thread within the transaction it runs, during a long loop, a question or a
// silent device, with MZT.ini written at the end.
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>

#include "app/ui/App.h"
#include "link/CommandsSystem.h"
#include "shell/DialogRules.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/TabStrip.h"
#include "sim/SimTransport.h"
#include "tests/support/ProgramInFolder.h"

#include "device_side.h"

using namespace mzt;

namespace {

// Notes whether a key reached the window and whether `ended` was already
// set when it did.
class KeyWitness : public QObject {
  public:
    KeyWitness(QObject* target, const std::atomic<bool>& ended) : ended_(ended) {
        target->installEventFilter(this);
    }
    bool handled = false;
    bool endedBefore = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F12 && !handled) {
            handled = true;
            endedBefore = ended_.load();
            return true;
        }
        return false;
    }

  private:
    const std::atomic<bool>& ended_;
};

// The program in a fresh folder, with a 2.5 s read time-out.
struct Program : test::ProgramInFolder {
    Program()
        : ProgramInFolder("mzt-thread-test", {{"MZT.ini",
                                               "[Config]\r\nLanguage=1\r\nStartUpDelay=0\r\n"
                                               "TimeOut=2500\r\n"}}),
          app(&App()) {}
    ui::App* app;
    sim::SimTransport* Wire() { return dynamic_cast<sim::SimTransport*>(app->Transport()); }
    QString IniPath() const { return Path("MZT.ini"); }
    bool Connected() {
        return QTest::qWaitFor(
            [this] { return Window()->statusPanel(0)->text() == QStringLiteral("Link"); },
            uitest::kHangMs);
    }
};

}  // namespace

class DeviceThreadTest : public QObject {
    Q_OBJECT
  private slots:
    void aKeyIsHandledWhileATransactionWaits() {
        Program p;
        QVERIFY(p.Connected());
        shell::Shell* shell = p.app->Shell();
        sim::SimTransport* wire = p.Wire();
        std::atomic<bool> started{false};
        std::atomic<bool> ended{false};
        // A transaction the silent device never answers: it waits one read
        // time-out (2.5 s) on the device thread.
        p.app->Post([&, shell, wire] {
            wire->Faults().silent = true;
            started = true;
            link::DevProbe(shell->Odi());
            ended = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return started.load(); }, uitest::kHangMs));
        KeyWitness witness(p.Window(), ended);
        QCoreApplication::postEvent(p.Window(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier));
        QVERIFY(QTest::qWaitFor([&] { return witness.handled; }, uitest::kHangMs));
        QVERIFY(!witness.endedBefore);
        QVERIFY(QTest::qWaitFor([&] { return ended.load(); }, uitest::kHangMs));
    }

    void quitEndsTheDeviceThreadAndWritesTheSettings_data() {
        QTest::addColumn<QString>("during");
        QTest::newRow("long loop") << QStringLiteral("loop");
        QTest::newRow("question") << QStringLiteral("question");
        QTest::newRow("silent device") << QStringLiteral("silent");
    }
    void quitEndsTheDeviceThreadAndWritesTheSettings() {
        QFETCH(QString, during);
        Program p;
        QVERIFY(p.Connected());
        shell::Shell* shell = p.app->Shell();
        sim::SimTransport* wire = p.Wire();
        ui::MainWindow* window = p.Window();
        std::atomic<bool> started{false};
        std::atomic<int> steps{0};
        std::atomic<int> answer{-1};
        std::shared_ptr<std::atomic<bool>> closed;
        if (during == QLatin1String("loop")) {
            p.app->Post([&, shell, wire] {
                wire->SetWireModel({0, 16});
                started = true;
                for (int i = 0; i < 2000 && !shell->StopRequested(); ++i) {
                    link::SysStatus(shell->Odi());
                    ++steps;
                }
            });
        } else if (during == QLatin1String("question")) {
            // The question's own wait runs the window's events: the quit
            // comes from there, as soon as the question shows.
            closed = uitest::WhenQuestionShown([window] { window->close(); });
            shell::DialogBridge* questions = p.app->Questions();
            p.app->Post([&, questions] {
                started = true;
                answer = questions->Message("Format the card?", shell::kMsgConfirmation, 11);
            });
        } else {
            p.app->Post([&, shell, wire] {
                wire->Faults().silent = true;
                started = true;
                link::DevProbe(shell->Odi());
            });
        }
        QVERIFY(QTest::qWaitFor([&] { return started.load(); }, uitest::kHangMs));
        QVERIFY(QFile::remove(p.IniPath()));
        if (closed) {
            QVERIFY(QTest::qWaitFor([&] { return closed->load(); }, uitest::kHangMs));
        } else {
            QTest::qWait(100);
            window->close();
        }
        p.app->End();
        QVERIFY(!p.app->DeviceRunning());
        QVERIFY(p.app->Window() == nullptr);
        if (during == QLatin1String("loop")) {
            QVERIFY(steps.load() > 0);
            QVERIFY(steps.load() < 2000);
        }
        if (during == QLatin1String("question")) {
            QCOMPARE(answer.load(), shell::kAnswerCancel);
        }
        QFile ini(p.IniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        QVERIFY(text.contains("PrimaryView=0\r\n"));
        QVERIFY(text.contains("DeviceId=00000000\r\n"));
    }

    // A language or a page chosen just before quitting, while the device
    // thread is held by a slow device and never takes the choice over: the
    // end still writes what the user chose last.
    void theLastChoiceIsWrittenWhenQuittingAtOnce_data() {
        QTest::addColumn<QByteArray>("language");  // at start
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("English") << QByteArray("0") << QStringList{QStringLiteral("BBTN_Lang1")}
                                 << QByteArray("Language=1\r\n");
        QTest::newRow("English, then German")
            << QByteArray("1")
            << QStringList{QStringLiteral("BBTN_Lang1"), QStringLiteral("BBTN_Lang0")}
            << QByteArray("Language=0\r\n");
        QTest::newRow("a tab") << QByteArray("1") << QStringList{QStringLiteral("tab 2")}
                               << QByteArray("PrimaryView=2\r\n");
    }
    void theLastChoiceIsWrittenWhenQuittingAtOnce() {
        QFETCH(QByteArray, language);
        QFETCH(QStringList, clicks);
        QFETCH(QByteArray, written);
        test::ProgramInFolder program("mzt-quick-quit",
                                      {{"MZT.ini", "[Config]\r\nLanguage=" + language +
                                                       "\r\nStartUpDelay=0\r\nTimeOut=2500\r\n"}});
        ui::App* app = &program.App();
        ui::MainWindow* window = program.Window();
        QVERIFY(QTest::qWaitFor(
            [window] { return window->statusPanel(0)->text() == QStringLiteral("Link"); },
            uitest::kHangMs));
        QVERIFY(uitest::Settle(*app));
        shell::Shell* shell = app->Shell();
        auto* wire = dynamic_cast<sim::SimTransport*>(app->Transport());
        std::atomic<bool> started{false};
        // The device falls silent: the device thread waits out a read
        // time-out and runs nothing the window posts meanwhile.
        app->Post([&, shell, wire] {
            wire->Faults().silent = true;
            started = true;
            link::DevProbe(shell->Odi());
        });
        QVERIFY(QTest::qWaitFor([&] { return started.load(); }, uitest::kHangMs));
        for (const QString& click : clicks) {
            if (click.startsWith(QStringLiteral("tab "))) {
                auto* tabs = window->findChild<ui::TabStrip*>(QStringLiteral("PC_Main"));
                QVERIFY(tabs != nullptr);
                const int tab = click.mid(4).toInt();
                QVERIFY(tabs->isTabVisible(tab));
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
            } else {
                auto* button = window->findChild<QPushButton*>(click);
                QVERIFY(button != nullptr);
                QVERIFY(button->isVisible());
                button->click();
            }
        }
        QVERIFY(!app->DeviceIdle());  // the choices wait in the queue
        window->close();
        app->End();
        QFile ini(program.Path("MZT.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        QVERIFY2(text.contains(written), text.constData());
    }
};

QTEST_MAIN(DeviceThreadTest)
#include "DeviceThreadTest.moc"
