// A question asked for one connection never answers for another: a value
// dialog that is open while the simulator (mzt-sim on a pseudo-terminal) is
// stopped and started again closes with the lost link, and what was typed
// into it reaches neither the device it was asked for nor the next one.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <memory>

#include "app/ui/App.h"
#include "link/CommandsTables.h"
#include "pages/ui/IoCardsPageWidget.h"
#include "shell/PageTable.h"
#include "shell/ui/Dialogs.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/myInp.h"
#include "tests/support/SimProcess.h"

#include "device_side.h"

using namespace mzt;

namespace {

// The fixed value parameter of card slot 2, which its conv field edits.
constexpr uint16_t kSlot2FixedValue = 3602;

std::optional<int32_t> ReadValue(ui::App& app, uint16_t number) {
    return uitest::OnDevice(app, [&app, number]() -> std::optional<int32_t> {
        const link::Reply<link::PARM_DATA> p = link::ParmRead(app.Shell()->Odi(), number);
        if (!p.Ok() || p.code != number) {
            return std::nullopt;
        }
        return p.value;
    });
}

}  // namespace

class DialogLinkTest : public QObject {
    Q_OBJECT
  private slots:
    void aValueDialogOpenAcrossASimulatorRestartWritesNothing() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        {
            QFile ini(dir.filePath(QStringLiteral("MZT.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(
                "[Config]\r\nLanguage=1\r\nStartUpDelay=0\r\n"
                "[TcpIp]\r\nEnable=0\r\nTarget=127.0.0.1\r\n");
        }
        const std::string link = dir.filePath(QStringLiteral("kestrane")).toStdString();
        auto sim = std::make_unique<test::SimProcess>();
        QVERIFY(sim->Start(MZT_SIM_PROGRAM, {"--link", link}));

        ui::AppOptions options;
        options.ports << QString::fromStdString(link);
        options.instanceName = QStringLiteral("mzt-dialog-link-") +
                               QString::number(QCoreApplication::applicationPid());
        ui::App app(options);
        QVERIFY(app.ClaimInstance());
        app.Start();
        ui::MainWindow* w = app.Window();
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"),
                                  uitest::kHangMs);
        const std::optional<int32_t> before = ReadValue(app, kSlot2FixedValue);
        QVERIFY(before.has_value());
        QVERIFY(*before != 1234);
        uitest::OnDevice(app, [&app] {
            app.Shell()->ShowPage(shell::kPageIoCards, true);
            return true;
        });
        QVERIFY(uitest::Settle(app));
        QLabel* conv = w->pageWidget<ui::IoCardsPageWidget>()->panel(2).conv;
        QTRY_VERIFY_WITH_TIMEOUT(conv->isEnabled(), uitest::kHangMs);

        // The dialog's own wait runs the window's events: the test acts from
        // a timer. Once the dialog shows, a value is typed (not confirmed)
        // and the simulator restarted. The dialog must close by itself; a
        // dialog still open once the new simulator is connected is
        // confirmed, as a user would.
        std::atomic<bool> typed{false};
        std::atomic<bool> closedByItself{false};
        std::atomic<bool> confirmed{false};
        std::atomic<bool> done{false};
        QElapsedTimer since;
        auto* timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [&] {
            ui::TFRM_Inp* dialog = ui::InputDialog();
            const bool shown = dialog != nullptr && dialog->isVisible();
            if (!typed) {
                if (shown) {
                    dialog->Field()->setText(QStringLiteral("1234"));
                    typed = true;
                    sim->Stop();
                    sim = std::make_unique<test::SimProcess>();
                    sim->Start(MZT_SIM_PROGRAM, {"--link", link});
                    since.start();
                }
                return;
            }
            if (!shown) {
                closedByItself = !confirmed;
                done = true;
            } else if (!confirmed && ((w->statusPanel(0)->text() == QStringLiteral("Link") &&
                                       since.elapsed() > 1500) ||
                                      since.elapsed() > uitest::kHangMs / 2)) {
                confirmed = true;
                dialog->OkButton()->click();
            }
        });
        timer->start();
        QTest::mouseClick(conv, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), uitest::kHangMs);
        timer->stop();
        QVERIFY(typed.load());
        QVERIFY(closedByItself.load());

        // Connected to the new simulator, which holds its own value.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"),
                                  uitest::kHangMs);
        QVERIFY(uitest::Settle(app));
        QCOMPARE(ReadValue(app, kSlot2FixedValue), before);

        w->close();
        app.End();
        sim->Stop();
        QDir::setCurrent(QDir::tempPath());
    }
};

QTEST_MAIN(DialogLinkTest)
#include "DialogLinkTest.moc"
