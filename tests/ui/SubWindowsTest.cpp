// Sub-windows in the running program: a double click on the tab row takes
// the active page into a tool window, closing it puts the page back.
#include <QLabel>
#include <QtTest>

#include "pages/ui/CurrentOutputsPageWidget.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/SubWindow.h"
#include "shell/ui/SystemPage.h"
#include "shell/ui/TabStrip.h"
#include "tests/support/ProgramInFolder.h"

#include "device_side.h"

using namespace mzt;

namespace {

// German chosen, so that no welcome screen lies over the tabs.
const QByteArray kIni = "[Config]\r\nLanguage=0\r\nStartUpDelay=0\r\n";

bool ShowTab(ui::App& app, int page) {
    return uitest::OnDevice(app, [&app, page] { return app.Shell()->RequestTab(page); });
}

}  // namespace

class SubWindowsTest : public QObject {
    Q_OBJECT
  private slots:
    void doubleClickTakesThePageOutAndClosingPutsItBack() {
        test::ProgramInFolder program("mzt-test-subwin", {{"MZT.ini", kIni}}, 1);
        ui::MainWindow* w = program.Window();
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QVERIFY(ShowTab(program.App(), shell::kPageCurrentOutputs));
        QVERIFY(uitest::Settle(program.App()));
        QWidget* page = w->pageWidget<ui::CurrentOutputsPageWidget>();
        QVERIFY(w->pagePanel(shell::kPageCurrentOutputs)->isAncestorOf(page));

        QTest::mouseDClick(w->tabs(), Qt::LeftButton, {},
                           w->tabs()->tabRect(shell::kPageCurrentOutputs).center());
        QVERIFY(uitest::Settle(program.App()));
        QTRY_VERIFY_WITH_TIMEOUT(w->subWindow(shell::kPageCurrentOutputs) != nullptr, 5000);
        ui::SubWindow* sub = w->subWindow(shell::kPageCurrentOutputs);
        QVERIFY(sub->isVisible());
        QCOMPARE(sub->objectName(), QStringLiteral("MZT_03"));
        QCOMPARE(sub->windowTitle(),
                 QStringLiteral("MZT(") +
                     w->tabs()->caption(shell::kPageCurrentOutputs).replace('\n', ' ') +
                     QStringLiteral(")"));
        QCOMPARE(page->window(), static_cast<QWidget*>(sub));
        QVERIFY(page->isVisible());
        // The page control went on to another tab.
        QVERIFY(w->tabs()->current() != shell::kPageCurrentOutputs);

        // Closed by the user: the page is back on its sheet and the place is kept.
        sub->move(120, 80);
        QVERIFY(uitest::Settle(program.App()));
        sub->close();
        QVERIFY(uitest::Settle(program.App()));
        QTRY_VERIFY_WITH_TIMEOUT(w->subWindow(shell::kPageCurrentOutputs) == nullptr, 5000);
        QVERIFY(w->pagePanel(shell::kPageCurrentOutputs)->isAncestorOf(page));
        QFile ini(program.Path("MZT.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        QVERIFY2(text.contains("[SubWindows]\r\nXPos03=120\r\nYPos03=80\r\n"), text.constData());

        // Shown in its tab again, the page draws there.
        QVERIFY(ShowTab(program.App(), shell::kPageCurrentOutputs));
        QVERIFY(uitest::Settle(program.App()));
        QVERIFY(page->isVisible());
    }

    // Quitting the program with a sub-window open keeps the place the window
    // has then (the move is not given time to reach the device side first).
    void quittingWithASubWindowOpenStoresItsPlace() {
        test::ProgramInFolder program("mzt-test-subwin-quit", {{"MZT.ini", kIni}}, 1);
        ui::MainWindow* w = program.Window();
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QVERIFY(ShowTab(program.App(), shell::kPageCurrentOutputs));
        QVERIFY(uitest::Settle(program.App()));
        QTest::mouseDClick(w->tabs(), Qt::LeftButton, {},
                           w->tabs()->tabRect(shell::kPageCurrentOutputs).center());
        QVERIFY(uitest::Settle(program.App()));
        QTRY_VERIFY_WITH_TIMEOUT(w->subWindow(shell::kPageCurrentOutputs) != nullptr, 5000);
        w->subWindow(shell::kPageCurrentOutputs)->move(140, 96);

        w->close();
        program.App().End();
        QFile ini(program.Path("MZT.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        QVERIFY2(text.contains("XPos03=140\r\nYPos03=96\r\n"), text.constData());
    }

    void userLevelZeroIgnoresTheDoubleClick() {
        test::ProgramInFolder program("mzt-test-subwin0", {{"MZT.ini", kIni}}, 0);
        ui::MainWindow* w = program.Window();
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QTest::mouseDClick(w->tabs(), Qt::LeftButton, {},
                           w->tabs()->tabRect(shell::kPageSystem).center());
        QVERIFY(uitest::Settle(program.App()));
        QTest::qWait(200);
        QVERIFY(w->subWindow(shell::kPageSystem) == nullptr);
        QVERIFY(w->pagePanel(shell::kPageSystem)->isAncestorOf(w->systemPage()));
        QCOMPARE(w->tabs()->current(), static_cast<int>(shell::kPageSystem));
    }
};

QTEST_MAIN(SubWindowsTest)
#include "SubWindowsTest.moc"
