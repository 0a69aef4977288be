// The errors page in the whole program on the simulated controller, in both
// languages: the table filled from the device, a raised error drawn red with
// yellow text and orange once its row is selected, the diagnostic number,
// and no writes while the page is shown. With MZT_SCREENSHOTS set to a
// folder, the page is saved there as PNG.
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

#include "app/ui/App.h"
#include "common/Format.h"
#include "pages/ErrorsPage.h"
#include "pages/ui/ErrorsPageWidget.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "sim/SimController.h"
#include "sim/SimErrors.h"
#include "tests/support/ProgramInFolder.h"
#include "tests/support/SimWrites.h"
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

QColor Rgb(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The colour near the right edge of a cell, where no text is drawn.
QColor CellColour(QTableWidget* grid, int row, int column) {
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    return image.pixelColor(cell.right() - 3, cell.center().y());
}

}  // namespace

class ErrorsPageTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void errorTableInBothLanguages_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 1;
        QTest::newRow("German") << 0;
    }

    void errorTableInBothLanguages() {
        QFETCH(int, language);
        const QString lang = language == 1 ? QStringLiteral("en") : QStringLiteral("de");
        test::ProgramInFolder program("mzt-errors-page",
                                      {{"MZT.ini", QByteArray("[Config]\r\nLanguage=") +
                                                       QByteArray::number(language) + "\r\n"}});
        ui::MainWindow* w = program.Window();
        w->resize(1100, 720);
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        sim::SimController& sim = program.Device();
        const size_t entries =
            uitest::OnDevice(program.App(), [&sim] { return sim.Errors().entries.size(); });

        ShowPage(program, shell::kPageErrors);
        ui::ErrorsPageWidget* page = w->pageWidget<ui::ErrorsPageWidget>();
        QTableWidget* grid = page->grid();
        QTRY_COMPARE_WITH_TIMEOUT(grid->rowCount(), static_cast<int>(entries) + 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(grid->item(2, 1)->text(), QStringLiteral("2002"), 5000);
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("Val"));
        QCOMPARE(grid->item(2, 2)->text(), QStringLiteral("Overspeed B"));
        QCOMPARE(grid->columnWidth(2), 200);
        QTRY_VERIFY_WITH_TIMEOUT(page->diag()->text().startsWith(QStringLiteral("DIAG: ")), 5000);

        // An entry in state OK is drawn in the light grey.
        QCOMPARE(CellColour(grid, 3, 1), Rgb(0xF0F0F0));

        // Entry 2010 (row 3) fails: red with yellow text, its code in the status.
        uitest::OnDevice(program.App(), [&sim] {
            sim.Errors().Raise(2010);
            sim.Errors().entries[2].state = 2;
            return true;
        });
        QTRY_COMPARE_WITH_TIMEOUT(grid->item(3, 3)->text(), QStringLiteral("FAIL"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(page->diag()->text(), QStringLiteral("DIAG: 2010"), 5000);
        QCOMPARE(CellColour(grid, 3, 1), Rgb(0x0000FF));
        QCOMPARE(CellColour(grid, 3, 16), Rgb(common::ScaleColour(0x0000FF, 900)));
        QCOMPARE(CellColour(grid, 3, 0), CellColour(grid, 4, 0));  // index column plain

        grid->setCurrentCell(3, 1);
        QCOMPARE(CellColour(grid, 3, 1), Rgb(0x0080FF));
        grid->setCurrentCell(4, 1);
        QCOMPARE(CellColour(grid, 4, 1), Rgb(0x00FF00));
        QCOMPARE(CellColour(grid, 3, 1), Rgb(0x0000FF));
        grid->setCurrentCell(3, 1);
        if (const QByteArray folder = qgetenv("MZT_SCREENSHOTS"); !folder.isEmpty()) {
            QVERIFY(w->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/errors-") +
                                   lang + QStringLiteral(".png")));
        }

        // Refreshing the page writes nothing to the device (the clock set
        // at connection, with "Automatic" checked, lies before).
        const size_t mark = uitest::OnDevice(program.App(), [&sim] { return sim.Log().size(); });
        QTest::qWait(300);
        const std::vector<std::string> writes =
            uitest::OnDevice(program.App(), [&sim, mark] { return test::Writes(sim.Log(), mark); });
        QCOMPARE(writes, std::vector<std::string>{});
        const size_t reads = uitest::OnDevice(program.App(), [&sim] {
            size_t n = 0;
            for (const sim::SimLogEntry& e : sim.Log()) {
                n += e.cmd == 0x52 && e.sub == 0x0001 ? 1 : 0;
            }
            return n;
        });
        QVERIFY(reads >= entries);
    }
};

QTEST_MAIN(ErrorsPageTest)
#include "ErrorsPageTest.moc"
