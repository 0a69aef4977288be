// The display page's front keys in the whole program on the simulated
// controller: a key held with the mouse reaches the device and lights its
// indicator, and it is let go when the mouse leaves the key, the window
// loses the focus or the page is left, whether or not the button came up
// over the key.
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QtTest>

#include "app/ui/App.h"
#include "pages/DisplayPage.h"
#include "pages/ui/DisplayPageWidget.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "sim/SimController.h"
#include "sim/SimDisplay.h"
#include "tests/support/ProgramInFolder.h"
#include "tests/ui/device_side.h"

using namespace mzt;

namespace {

void ShowPage(test::ProgramInFolder& program, int page) {
    shell::Shell* shell = program.App().Shell();
    uitest::OnDevice(program.App(), [shell, page] {
        shell->ShowPage(page, true);
        return true;
    });
    QVERIFY(uitest::Settle(program.App()));
}

}  // namespace

class DisplayPageTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void keysAreLetGoOnLeaveFocusLossAndPageChange() {
        test::ProgramInFolder program("mzt-display-keys",
                                      {{"MZT.ini", QByteArray("[Config]\r\nLanguage=1\r\n")}});
        ui::MainWindow* w = program.Window();
        w->resize(1100, 720);
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        sim::SimController& sim = program.Device();
        ShowPage(program, shell::kPageDisplay);
        ui::DisplayPageWidget* page = w->pageWidget<ui::DisplayPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(page->sourceChooser(0)->count() > 0, 5000);

        const auto held = [&program, &sim] {
            return uitest::OnDevice(program.App(),
                                    [&sim] { return static_cast<int>(sim.Display().keysHeld); });
        };
        const auto masks = [&program, &sim] {
            return uitest::OnDevice(program.App(), [&sim] {
                QStringList out;
                for (const sim::SimLogEntry& e : sim.Log()) {
                    if (e.cmd == 0xC0 && e.sub == 0x00C1) {
                        out << QString::fromLatin1(QByteArray::fromStdString(e.payload).toHex());
                    }
                }
                return out;
            });
        };
        ui::RemoteKey* inc = page->key(1);
        const QColor silver(0xC0, 0xC0, 0xC0);
        QCOMPARE(inc->indicatorColour(), silver);

        // Held with the mouse: the device has the key down and says so.
        QTest::mousePress(inc, Qt::LeftButton);
        QVERIFY(uitest::Settle(program.App()));
        QCOMPARE(held(), 0x02);
        QTRY_COMPARE_WITH_TIMEOUT(inc->indicatorColour(), QColor(0, 255, 0), 5000);

        // The mouse leaves the key with the button still down.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(inc, &leave);
        QVERIFY(uitest::Settle(program.App()));
        QCOMPARE(held(), 0x00);
        QCOMPARE(masks(), (QStringList{QStringLiteral("02"), QStringLiteral("00")}));
        QVERIFY(!inc->held());
        // The button coming up later sends nothing more.
        QTest::mouseRelease(inc, Qt::LeftButton);
        QVERIFY(uitest::Settle(program.App()));
        QCOMPARE(masks().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(inc->indicatorColour(), silver, 5000);

        // DEC held while the window loses the focus to another window.
        w->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), 5000);
        QTest::mousePress(page->key(3), Qt::LeftButton);
        QVERIFY(uitest::Settle(program.App()));
        QCOMPARE(held(), 0x08);
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isActiveWindow(), 5000);
        QVERIFY(uitest::Settle(program.App()));
        QCOMPARE(held(), 0x00);
        QVERIFY(!page->key(3)->held());
        QTest::mouseRelease(page->key(3), Qt::LeftButton);
        other.hide();
        w->activateWindow();

        // ESC held while another page is chosen.
        QTest::mousePress(page->key(0), Qt::LeftButton);
        QVERIFY(uitest::Settle(program.App()));
        QCOMPARE(held(), 0x01);
        ShowPage(program, shell::kPageSystem);
        QVERIFY(uitest::Settle(program.App()));
        QCOMPARE(held(), 0x00);
        QCOMPARE(masks().last(), QStringLiteral("00"));
    }
};

QTEST_MAIN(DisplayPageTest)
#include "DisplayPageTest.moc"
