// The limit logic page widgets over their models and the simulated
// controller: the limit edits and choosers of a limit value page, the lamps
// of the limitators page, the multiplexer grid; and in the whole program,
// that entering each of these pages shows content and writes nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "limits/LimitValuePage.h"
#include "limits/LimitatorsPage.h"
#include "limits/MultiplexerPage.h"
#include "limits/ui/LimitValuePageWidget.h"
#include "limits/ui/LimitWidgets.h"
#include "limits/ui/LimitatorsPageWidget.h"
#include "limits/ui/MultiplexerPageWidget.h"
#include "shell/DeviceThread.h"
#include "shell/PageTable.h"
#include "sim/SimLimitators.h"
#include "sim/SimMultiplexer.h"
#include "sim/SimParameters.h"
#include "tests/support/ProgramInFolder.h"
#include "tests/support/SimWrites.h"
#include "tests/ui/device_side.h"

#include "../core/shell_rig.h"

using namespace mzt;

namespace {

// Device commands that change something.
using test::Writes;

// Cycle ticks a page runs before its writes are checked, and their period
// in the whole program (short: the test waits for the ticks, not the time).
constexpr uint64_t kTicks = 20;
constexpr uint32_t kTickMs = 10;

// The widgets with their models; tasks run at once (inline executor).
struct Rig : shelltest::ShellRig {
    shell::InlineExecutor executor;
    std::unique_ptr<limits::LimitValuePage> gw;
    std::unique_ptr<limits::LimitatorsPage> lmts;
    std::unique_ptr<limits::MultiplexerPage> lmux;
    std::unique_ptr<ui::LimitValuePageWidget> gwWidget;
    std::unique_ptr<ui::LimitatorsPageWidget> lmtsWidget;
    std::unique_ptr<ui::MultiplexerPageWidget> lmuxWidget;

    Rig() {
        device.Parameters().Find(limits::kParmOperatingMode)->value = 1;
        device.Limitators().channels[0].src = 0x401A0055;  // Freq_(A/B), three decimals
        gw = std::make_unique<limits::LimitValuePage>(*shell, 0);
        lmts = std::make_unique<limits::LimitatorsPage>(*shell, limits::LimitPageServices{});
        lmux = std::make_unique<limits::MultiplexerPage>(*shell, limits::LimitPageServices{});
        gwWidget = std::make_unique<ui::LimitValuePageWidget>(
            gw->Layout(), [this](std::function<void(limits::LimitValuePage&)> action) {
                executor.Post([this, &action] { action(*gw); });
                gwWidget->draw(gw->View());
            });
        lmtsWidget = std::make_unique<ui::LimitatorsPageWidget>(
            [this](std::function<void(limits::LimitatorsPage&)> action) {
                executor.Post([this, &action] { action(*lmts); });
                lmtsWidget->draw(lmts->View());
            });
        lmuxWidget = std::make_unique<ui::MultiplexerPageWidget>(
            [this](std::function<void(limits::MultiplexerPage&)> action) {
                executor.Post([this, &action] { action(*lmux); });
                lmuxWidget->draw(lmux->View());
            });
        shell->Start();
        TickUntilConnected(3);
    }

    // The limit value page entered and read once, drawn with the device's
    // log cleared just before the drawing.
    void ShowLimitValuePage() {
        gw->Enter();
        gw->Cycle();
        device.ClearLog();
        gwWidget->draw(gw->View());
        gwWidget->show();
    }
};

}  // namespace

class LimitPagesTest : public QObject {
    Q_OBJECT
  private slots:
    void limitEditTurnsRedWhileTypingAndEnterWrites() {
        Rig rig;
        rig.ShowLimitValuePage();
        QCOMPARE(rig.device.Log().size(), size_t{0});  // drawing reads and writes nothing
        QCOMPARE(rig.gwWidget->sourceChooser()->currentText(), QStringLiteral("Freq_(A/B)"));
        QLineEdit* limitA = rig.gwWidget->limitEdit(0);
        limitA->selectAll();
        QTest::keyClicks(limitA, QStringLiteral("1,5"));
        QCOMPARE(limitA->palette().color(QPalette::Base), QColor(255, 0, 0));
        QCOMPARE(Writes(rig.device.Log()), std::vector<std::string>{});
        QTest::keyClick(limitA, Qt::Key_Return);
        QCOMPARE(rig.device.Limitators().channels[0].limitA, 1500);
        QCOMPARE(limitA->text(), QStringLiteral("1.500"));
        QVERIFY(limitA->palette().color(QPalette::Base) != QColor(255, 0, 0));

        // Choosing a type from the chooser writes; drawing it does not.
        rig.device.ClearLog();
        rig.gwWidget->typeChooser()->setCurrentIndex(2);
        QCOMPARE(Writes(rig.device.Log()), std::vector<std::string>{});
        emit rig.gwWidget->typeChooser()->activated(5);
        QCOMPARE(rig.device.Limitators().channels[0].typ, int8_t{4});
        QVERIFY(rig.gwWidget->limitEdit(2)->isEnabled());  // notch: limit B
    }

    // Only a change of its text marks a limit edit unsent: keys that move
    // through it do not.
    void navigationKeysLeaveALimitEditAsItIs() {
        Rig rig;
        rig.ShowLimitValuePage();
        QLineEdit* limitA = rig.gwWidget->limitEdit(0);
        const QString shown = limitA->text();
        for (const auto& [name, key] : uitest::NavigationKeys()) {
            limitA->setFocus();
            QTest::keyClick(limitA, key);
            QVERIFY2(limitA->palette().color(QPalette::Base) != QColor(255, 0, 0), name);
            QCOMPARE(limitA->text(), shown);
        }
        limitA->setFocus();
        QTest::keyClick(limitA, Qt::Key_End);
        QTest::keyClick(limitA, Qt::Key_Backspace);
        QCOMPARE(limitA->palette().color(QPalette::Base), QColor(255, 0, 0));
        QCOMPARE(Writes(rig.device.Log()), std::vector<std::string>{});
    }

    void lampsAndNumbersSelectAChannel() {
        Rig rig;
        rig.lmts->SetUp();
        rig.lmts->Cycle();
        rig.lmtsWidget->draw(rig.lmts->View());
        rig.lmtsWidget->show();
        QVERIFY(rig.lmtsWidget->lamp(15)->isVisible());
        QCOMPARE(rig.lmtsWidget->lamp(0)->outline(), 3);
        QTest::mouseClick(rig.lmtsWidget->numberLabel(2), Qt::LeftButton);
        QCOMPARE(rig.lmtsWidget->lamp(2)->outline(), 3);
        QCOMPARE(rig.lmtsWidget->lamp(0)->outline(), 1);
        QCOMPARE(rig.lmtsWidget->labelText()->text(), QStringLiteral("Rpm window A"));
        QCOMPARE(rig.lmtsWidget->typeChooser()->currentText(), QStringLiteral("Band"));
    }

    void gridShowsTheMatrixAndDoubleClickCyclesTheType() {
        Rig rig;
        rig.lmux->SetUp();
        rig.lmux->Cycle();
        rig.lmuxWidget->draw(rig.lmux->View());
        QTableWidget* grid = rig.lmuxWidget->grid();
        // GW4's channel: H-dominant, priority 1, relay 7.
        QCOMPARE(grid->item(limits::kRowFirstRelay + 7, limits::kColFirstChannel + 3)->text(),
                 QStringLiteral("H01"));
        QCOMPARE(grid->item(limits::kRowLmt, limits::kColCnt)->background().color(),
                 QColor(240, 240, 240));
        // No relay overridden: relay rows are grey on the window colour.
        QCOMPARE(grid->item(limits::kRowFirstRelay, limits::kColFirstChannel)->foreground().color(),
                 QColor(128, 128, 128));
        emit grid->cellDoubleClicked(limits::kRowTyp, limits::kColFirstChannel + 3);
        QCOMPARE(rig.device.Multiplexer().channels[3].typ, int16_t{0});
        QCOMPARE(grid->item(limits::kRowTyp, limits::kColFirstChannel + 3)->text(),
                 QStringLiteral("--"));
    }

    // The whole program on the simulated controller: each page shows its
    // content, and entering it and 20 ticks write nothing. With
    // MZT_SHOT_DIR set, each page is saved there as a picture.
    void enteringEachPageShowsItAndWritesNothing() {
        for (const int language : {1, 0}) {
            const QByteArray ini = "[Config]\r\nLanguage=" + QByteArray::number(language) + "\r\n";
            test::ProgramInFolder program("limit-pages", {{"MZT.ini", ini}}, -1,
                                          [](ui::AppOptions& o) { o.tickIntervalMs = kTickMs; });
            ui::App& app = program.App();
            QVERIFY(uitest::Settle(app));
            QTRY_VERIFY_WITH_TIMEOUT(
                uitest::OnDevice(app, [&] { return app.Shell()->UiConnected(); }), uitest::kHangMs);
            uitest::OnDevice(app, [&] {
                app.Shell()->SetExpertMode(true);
                return true;
            });
            for (int page : {4, 5, 6, 7, 17, 18}) {
                const QString name = QStringLiteral("page %1, language %2").arg(page).arg(language);
                const uint64_t shownAt = uitest::OnDevice(app, [&] {
                    program.Device().ClearLog();
                    app.Shell()->ShowPage(page, true);
                    return app.Shell()->RefreshCount();
                });
                QTRY_VERIFY_WITH_TIMEOUT(app.Shell()->RefreshCount() >= shownAt + kTicks,
                                         uitest::kHangMs);
                QVERIFY(uitest::Settle(app));
                const std::vector<std::string> writes =
                    uitest::OnDevice(app, [&] { return Writes(program.Device().Log()); });
                QVERIFY2(writes.empty(), qPrintable(name));
                const size_t reads = uitest::OnDevice(app, [&] {
                    size_t n = 0;
                    for (const sim::SimLogEntry& e : program.Device().Log()) {
                        n += e.name == "LmtsRead" ? 1 : 0;
                    }
                    return n;
                });
                QVERIFY2(reads >= 10, qPrintable(name));
                ui::MainWindow* w = program.Window();
                QVERIFY2(w->pagePanel(page)->isVisible(), qPrintable(name));
                if (page >= 4 && page <= 7) {
                    ui::LimitValuePageWidget* gw = w->pageWidget<ui::LimitValuePageWidget>(page);
                    QVERIFY(gw->sourceChooser()->count() > 0);
                    QVERIFY(!gw->valueLabel()->text().isEmpty());
                } else if (page == 17) {
                    QVERIFY(w->pageWidget<ui::LimitatorsPageWidget>()->sourceChooser()->count() >
                            2);
                } else {
                    QCOMPARE(w->pageWidget<ui::MultiplexerPageWidget>()->grid()->item(0, 2)->text(),
                             QStringLiteral("L1"));
                }
                const QByteArray shots = qgetenv("MZT_SHOT_DIR");
                if (!shots.isEmpty()) {
                    w->grab().save(
                        QDir(QString::fromLocal8Bit(shots))
                            .filePath(QStringLiteral("page%1_lang%2.png").arg(page).arg(language)));
                }
            }
        }
    }
};

QTEST_MAIN(LimitPagesTest)
#include "LimitPagesTest.moc"
