// The I/O cards page in the whole program on the simulated controller, in
// both languages: sixteen panels filled from the device, live values that
// move, a click on the offset field that reaches the device and comes back,
// and no writes while the page is only shown. With MZT_SCREENSHOTS set to a
// folder, the page is saved there as PNG.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "app/ui/App.h"
#include "pages/IoCardsPage.h"
#include "pages/ui/IoCardsPageWidget.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "sim/SimController.h"
#include "sim/SimParameters.h"
#include "tests/support/ProgramInFolder.h"
#include "tests/support/SimWrites.h"
#include "tests/ui/device_side.h"

using namespace mzt;

class IoCardsPageTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void cardPanelsInBothLanguages_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 1;
        QTest::newRow("German") << 0;
    }

    void cardPanelsInBothLanguages() {
        QFETCH(int, language);
        const QString lang = language == 1 ? QStringLiteral("en") : QStringLiteral("de");
        test::ProgramInFolder program("mzt-io-cards-page",
                                      {{"MZT.ini", QByteArray("[Config]\r\nLanguage=") +
                                                       QByteArray::number(language) + "\r\n"}});
        ui::MainWindow* w = program.Window();
        w->resize(1100, 720);
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        sim::SimController& sim = program.Device();
        const auto writes = [&program, &sim] {
            return uitest::OnDevice(program.App(),
                                    [&sim] { return test::Writes(sim.Log()).size(); });
        };
        const size_t writesBefore = writes();

        shell::Shell* shell = program.App().Shell();
        uitest::OnDevice(program.App(), [shell] {
            shell->ShowPage(shell::kPageIoCards, true);
            return true;
        });
        QVERIFY(uitest::Settle(program.App()));
        ui::IoCardsPageWidget* page = w->pageWidget<ui::IoCardsPageWidget>();
        const auto& current = page->panel(8);
        QTRY_COMPARE_WITH_TIMEOUT(current.offset->text(), QStringLiteral("4-20 mA"), 5000);
        QCOMPARE(current.terminals[0]->text(), QStringLiteral("04"));
        QVERIFY(!current.terminals[1]->isVisible());
        QCOMPARE(page->panel(0).terminals[1]->text(), QStringLiteral("21"));
        QCOMPARE(current.id->toolTip(), QStringLiteral("CARD ok\nS/N: 0x0C24"));
        QCOMPARE(current.id->palette().color(QPalette::Window), QColor(0, 255, 0));
        QCOMPARE(page->panel(4).offset->text(), QStringLiteral("2-10 V"));
        QVERIFY(page->panel(12).raw->text().isEmpty());  // a card the page does not know
        QVERIFY(!page->panel(12).conv->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(page->diag()->text().startsWith(QStringLiteral("DIAG:")), 5000);
        const QString conv = page->panel(2).conv->text();
        QVERIFY(conv.endsWith(QStringLiteral("mA")));
        QTRY_VERIFY_WITH_TIMEOUT(page->panel(2).conv->text() != conv, 8000);
        QCOMPARE(writes(), writesBefore);
        if (const QByteArray folder = qgetenv("MZT_SCREENSHOTS"); !folder.isEmpty()) {
            QVERIFY(w->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/io-cards-") +
                                   lang + QStringLiteral(".png")));
        }

        // A click on the offset switches slot 8 to 0-20 mA on the device.
        QTest::mouseClick(current.offset, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(current.offset->text(), QStringLiteral("0-20 mA"), 5000);
        const int32_t offset =
            uitest::OnDevice(program.App(), [&sim] { return sim.Parameters().Value(3758, -1); });
        QCOMPARE(offset, 0);
    }
};

QTEST_MAIN(IoCardsPageTest)
#include "IoCardsPageTest.moc"
