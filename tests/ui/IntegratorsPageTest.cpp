// The integrator page in the program on the simulated controller: the
// channel grid drawn live in both languages, and "Set value" answered in
// the input dialog reaching the device as two words. With MZT_SHOT_DIR set
// the page is saved as PNG there.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "pages/ui/IntegratorsPageWidget.h"
#include "shell/PageTable.h"
#include "shell/ui/Dialogs.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/myInp.h"
#include "sim/SimController.h"
#include "sim/SimIntegrators.h"
#include "tests/support/ProgramInFolder.h"

#include "device_side.h"

using namespace mzt;

namespace {

// Waits up to 5 s for the "Link" status and returns nullptr if it never comes, so the caller's
// QVERIFY fails. It then posts a call that turns on expert mode before requesting the integrator
// tab, settles, and looks up the page widget.
ui::IntegratorsPageWidget* ShowPage(test::ProgramInFolder& program) {
    ui::App& app = program.App();
    if (!QTest::qWaitFor(
            [&] { return program.Window()->statusPanel(0)->text() == QStringLiteral("Link"); },
            5000)) {
        return nullptr;
    }
    // Post hands the lambda to the application without waiting, so the Settle call that follows is
    // what lets the tab request finish before the widget is looked up.
    app.Post([&app] {
        app.Shell()->SetExpertMode(true);
        app.Shell()->RequestTab(shell::kPageDgrt);
    });
    uitest::Settle(app);
    return program.Window()->pageWidget<ui::IntegratorsPageWidget>();
}

// Saves the widget only when MZT_SHOT_DIR is set and not empty, and a failed save does not fail
// the test.
void Shoot(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("MZT_SHOT_DIR");
    if (!dir.isEmpty()) {
        w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
    }
}

// Returns an empty string for a cell with no item, so QTRY checks can poll a grid that is not
// filled yet without touching a null pointer.
QString Cell(QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item != nullptr ? item->text() : QString();
}

}  // namespace

class IntegratorsPageTest : public QObject {
    Q_OBJECT
  private slots:
    void gridIsFilledLiveInBothLanguages_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("German") << 0;
        QTest::newRow("English") << 1;
    }
    void gridIsFilledLiveInBothLanguages() {
        QFETCH(int, language);
        const QByteArray ini = "[Config]\r\nLanguage=" + QByteArray::number(language) + "\r\n";
        test::ProgramInFolder program("mzt-dgrt-test", {{"MZT.ini", ini}});
        ui::IntegratorsPageWidget* page = ShowPage(program);
        QVERIFY(page != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), 5000);
        QTableWidget* grid = page->grid();
        // The grid has one row per simulated channel, kChannels in all.
        QTRY_COMPARE_WITH_TIMEOUT(grid->rowCount(),
                                  static_cast<int>(sim::SimIntegrators::kChannels), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(Cell(grid, 0, 2), QStringLiteral("PULSE"), 5000);
        QCOMPARE(Cell(grid, 0, 0), QStringLiteral("1"));
        QCOMPARE(Cell(grid, 4, 2), QStringLiteral("GATE"));
        QVERIFY(Cell(grid, 5, 3).left(8) != QStringLiteral("00000000"));  // beyond 32 bits
        QCOMPARE(grid->horizontalHeaderItem(4)->text(), QStringLiteral("Dec"));
        QCOMPARE(page->enabledLabel()->text(), QStringLiteral("0x00FF"));
        auto* diag = page->findChild<QLabel*>(QStringLiteral("LB_DgrtStatusInfo"));
        // The status label is found by its object name, and its text must start with the
        // DIAG:(003) prefix.
        QTRY_VERIFY_WITH_TIMEOUT(diag->text().startsWith(QStringLiteral("DIAG:(003) ")), 5000);
        // The values count up while the device runs its integrators.
        const QString before = Cell(grid, 0, 4);
        // The test passes once the value of channel 1 differs from the first reading, which shows
        // the grid is refreshed live.
        QTRY_VERIFY_WITH_TIMEOUT(Cell(grid, 0, 4) != before, 5000);
        Shoot(program.Window(), language == 0 ? "dgrt_de.png" : "dgrt_en.png");
    }

    void setValueGoesOutAsTwoWords() {
        test::ProgramInFolder program("mzt-dgrt-test2",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ui::IntegratorsPageWidget* page = ShowPage(program);
        QVERIFY(page != nullptr);
        ui::App& app = program.App();
        QTableWidget* grid = page->grid();
        QTRY_COMPARE_WITH_TIMEOUT(Cell(grid, 6, 2), QStringLiteral("GATE"), 5000);
        // Channel 6 has weight 0: its value stays where it is set.
        grid->setCurrentCell(6, 0);
        QVERIFY(uitest::Settle(app));
        // The flag is shared with the timer's lambda through a shared pointer, so the lambda's
        // copy keeps it alive, and it is atomic. The timer starts before the click, so it is
        // already polling every 5 ms when the input dialog appears.
        auto typed = std::make_shared<std::atomic<bool>>(false);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, [timer, typed] {
            ui::TFRM_Inp* dialog = ui::InputDialog();
            if (dialog != nullptr && dialog->isVisible()) {
                dialog->Field()->setText(QStringLiteral("8589934593"));  // 2^33 + 1
                dialog->OkButton()->click();
                *typed = true;
                // Stopping the timer after the first fill keeps the dialog from being filled and
                // confirmed again.
                timer->stop();
            }
        });
        timer->start(5);
        page->button("BTN_DgrtSet")->click();
        QTRY_VERIFY_WITH_TIMEOUT(typed->load(), 5000);
        QVERIFY(uitest::Settle(app));
        // The channel value is read on the device side, not taken from the grid.
        const uint64_t value =
            uitest::OnDevice(app, [&] { return program.Device().Integrators().channels[6].value; });
        // 8589934593 is 0x200000001, a high word of 2 and a low word of 1, so the value can only
        // be right if both words arrived.
        QCOMPARE(value, uint64_t{0x200000001});
        // The page reads the value back from the device and shows it in decimal in column 4.
        QTRY_COMPARE_WITH_TIMEOUT(Cell(grid, 6, 4), QStringLiteral("8589934593"), 5000);
    }
};

QTEST_MAIN(IntegratorsPageTest)
#include "IntegratorsPageTest.moc"
