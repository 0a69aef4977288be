// The fieldbus page in the whole program on the simulated controller, in
// both languages: the module identity and states, the parameter fields read
// from the device, the data map, and the enable lamp that switches the
// module off and on. With MZT_SCREENSHOTS set to a folder, the page is
// saved there as PNG.
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

#include "app/ui/App.h"
#include "pages/FieldbusPage.h"
#include "pages/ui/FieldbusPageWidget.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "sim/SimController.h"
#include "tests/support/ProgramInFolder.h"
#include "tests/ui/device_side.h"

#undef slots
#include "sim/SimCards.h"

using namespace mzt;

class FieldbusPageTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Each row gives the Language number written into MZT.ini, 1 for English and 0 for German, so
    // the same checks run once per language.
    void fieldbusInBothLanguages_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 1;
        QTest::newRow("German") << 0;
    }

    void fieldbusInBothLanguages() {
        QFETCH(int, language);
        const QString lang = language == 1 ? QStringLiteral("en") : QStringLiteral("de");
        test::ProgramInFolder program("mzt-fieldbus-page",
                                      {{"MZT.ini", QByteArray("[Config]\r\nLanguage=") +
                                                       QByteArray::number(language) + "\r\n"}});
        ui::MainWindow* w = program.Window();
        w->resize(1100, 720);
        // Nothing on the page is touched until status panel 0 reads "Link", so the later reads
        // come from a connected simulated device.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        sim::SimController& sim = program.Device();
        shell::Shell* shell = program.App().Shell();
        // The page switch runs through OnDevice, and Settle then lets it finish before the page
        // widget is fetched from the window.
        uitest::OnDevice(program.App(), [shell] {
            shell->ShowPage(shell::kPageFBus, true);
            return true;
        });
        QVERIFY(uitest::Settle(program.App()));
        ui::FieldbusPageWidget* page = w->pageWidget<ui::FieldbusPageWidget>();
        // The fields are filled from device reads after the page appears, so the first values are
        // polled with QTRY instead of compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(page->idText()->text(), QStringLiteral("0045(0003)"), 5000);
        QCOMPARE(page->typeName()->text(), QStringLiteral("ModBus RTU"));
        QTRY_COMPARE_WITH_TIMEOUT(page->comPrmText()->text(), QStringLiteral("19200n1"), 5000);
        QCOMPARE(page->clientId()->text(), QStringLiteral("1"));
        QCOMPARE(page->inputMask()->text(), QStringLiteral("15"));
        QCOMPARE(page->moduleState()->currentText(), QStringLiteral("100 - PROCESS_ACTIVE"));
        QCOMPARE(page->enableLamp()->palette().color(QPalette::Window), QColor(0, 255, 0));
        QCOMPARE(page->diag()->text(), QStringLiteral("DIAG:(002) 11 00"));
        // The data map has 27 rows, with the last row (index 26) showing GW4 in column 4.
        QCOMPARE(page->map()->rowCount(), 27);
        QCOMPARE(page->map()->item(26, 4)->text(), QStringLiteral("GW4"));
        // No text of the map is cut: each column takes its widest cell.
        QTableWidget* map = page->map();
        QCOMPARE(map->item(8, 5)->text(), QStringLiteral("0.1rpm"));
        // Every column of every row is checked: the width must reach what the view's own size hint
        // asks for, and each cell's text must be strictly narrower than the column, so text
        // exactly as wide as its column also fails.
        for (int c = 0; c < map->columnCount(); ++c) {
            // What the view itself takes the column's cells to need.
            const int needed = static_cast<QAbstractItemView*>(map)->sizeHintForColumn(c);
            QVERIFY2(map->columnWidth(c) >= needed, qPrintable(QString::number(c)));
            for (int r = 0; r < map->rowCount(); ++r) {
                const QString text = map->item(r, c)->text();
                QVERIFY2(map->fontMetrics().horizontalAdvance(text) < map->columnWidth(c),
                         qPrintable(text));
            }
        }
        QVERIFY(page->messageText()->text().startsWith(QLatin1Char('(')));
        // The screenshot is taken only when the variable is set and not empty, and a failed save
        // fails the test.
        if (const QByteArray folder = qgetenv("MZT_SCREENSHOTS"); !folder.isEmpty()) {
            QVERIFY(w->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/fieldbus-") +
                                   lang + QStringLiteral(".png")));
        }
        // The enable flag is read on the device side each time the lambda is called, so QTRY can
        // poll it until the click has reached the simulated cards.
        const auto enabled = [&program, &sim] {
            return uitest::OnDevice(program.App(), [&sim] { return sim.Cards().fieldbusEnabled; });
        };
        // Both the caption and the lamp switch the module: the caption turns it off, the lamp goes
        // red and the message shows "(Empty)", then the lamp turns it back on.
        QTest::mouseClick(page->enableCaption(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!enabled(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(page->messageText()->text(), QStringLiteral("(Empty)"), 5000);
        QCOMPARE(page->enableLamp()->palette().color(QPalette::Window), QColor(255, 0, 0));
        QTest::mouseClick(page->enableLamp(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(enabled(), 5000);
    }
};

QTEST_MAIN(FieldbusPageTest)
#include "FieldbusPageTest.moc"
