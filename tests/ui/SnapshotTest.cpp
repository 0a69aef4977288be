// The window's snapshots: the table of differences (sorting, copy text,
// device texts as plain text) and the File menu's save, compare and load on
// the simulated controller, in both languages. With MZT_SHOT_DIR set the
// dialogs are saved as PNG there.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <set>

#include "shell/ui/MainWindow.h"
#include "sim/SimController.h"
#include "sim/SimDisplay.h"
#include "sim/SimLimitators.h"
#include "sim/SimParameters.h"
#include "sim/SimTransport.h"
#include "snapshot/ui/SnapshotDialogs.h"
#include "tests/support/ProgramInFolder.h"
#include "tests/support/SimWrites.h"

#include "device_side.h"

using namespace mzt;

namespace {

// Saves a picture of the widget under the given file name in the MZT_SHOT_DIR folder. With the
// variable unset or empty, or with no widget, it does nothing. The result of save() is not
// checked, so a picture that cannot be written never fails a test.
void Shoot(QWidget* w, const QString& name) {
    const QByteArray dir = qgetenv("MZT_SHOT_DIR");
    if (!dir.isEmpty() && w != nullptr) {
        w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
    }
}

// Builds four rows of kind, item, field, device value and snapshot value, with the last two
// arguments as the value column titles. The items "10" and "9" tell a numeric sort (9 before 10)
// from a text sort (10 before 9). The display row carries markup and the byte E4, which the table
// must show as ä.
snapshot::CompareTable SmallTable() {
    return snapshot::CompareTable(
        {
            {"limitators", "10", "limitA", "1234", "1000"},
            {"parameters", "3815", "value", "120", "100"},
            {"limitators", "9", "limitA", "7", "8"},
            {"display", "label 1", "text", "<b>P</b>9 \xE4", "Pump 9"},
        },
        "Device", "Snapshot");
}

// Reads each row's text in one column through the view's model, so the list follows the order
// currently shown, sorting included.
QStringList Column(const QTableView* view, int column) {
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        out << view->model()->index(r, column).data().toString();
    }
    return out;
}

// The rows of the open table as "kind item field".
std::set<QString> Rows(const ui::SnapshotTableDialog* d) {
    // A set makes the comparison ignore row order. The two value columns are left out, so only
    // which items differ is checked, not their values.
    std::set<QString> out;
    const QAbstractItemModel* m = d->view()->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        out.insert(m->index(r, 0).data().toString() + QLatin1Char(' ') +
                   m->index(r, 1).data().toString() + QLatin1Char(' ') +
                   m->index(r, 2).data().toString());
    }
    return out;
}

}  // namespace

// Each slot builds its own dialog or its own program folder, so the tests share no state.
class SnapshotTest : public QObject {
    Q_OBJECT
  private slots:
    // Shows the dialog with no backup path and the last flag false.
    void tableSortsByAColumnClickAndCopiesTabSeparatedText() {
        ui::SnapshotTableDialog d(nullptr, QStringLiteral("Compare"), QStringLiteral("intro"),
                                  SmallTable(), {}, false);
        d.show();
        QTableView* view = d.view();
        // As given until a title is clicked; then numbers sort as numbers.
        QCOMPARE(Column(view, 1), (QStringList{"10", "3815", "9", "label 1"}));
        // Clicks 5 pixels inside the header of column 1, the Item column.
        QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(view->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
        const QStringList ascending{"9", "10", "3815", "label 1"};
        const QStringList descending{"label 1", "3815", "10", "9"};
        const QStringList first = Column(view, 1);
        // Whether the first click sorts up or down depends on the header's starting sort order, so
        // either is accepted. In both, "label 1", which is not a number, stays apart from the
        // numbers, which are ordered by value.
        QVERIFY2(first == ascending || first == descending, qPrintable(first.join(',')));
        QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(view->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
        // The second click on the same header must reverse whatever the first click produced.
        QCOMPARE(Column(view, 1), first == ascending ? descending : ascending);

        // A device text is shown as it is: no markup, Windows-1252 decoded.
        const int label = static_cast<int>(Column(view, 1).indexOf(QStringLiteral("label 1")));
        // Column 3 holds the device value. Its text must match the decoded string exactly, tags
        // included, so nothing was rendered as markup.
        QCOMPARE(view->model()->index(label, 3).data().toString(),
                 QString::fromUtf8("<b>P</b>9 \u00e4"));

        // Copy: the title line and every row (none selected), in the order shown.
        QApplication::clipboard()->clear();
        d.copyButton()->click();
        const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
        // The text ends with a line break, so split() yields an empty last element. Title plus
        // four rows plus that element makes 6.
        QCOMPARE(lines.size(), 6);  // title, four rows, and the last line end
        QCOMPARE(lines[0], QStringLiteral("Kind\tItem\tField\tDevice\tSnapshot"));
        // The first copied row's item equals the first item shown, which proves the copy follows
        // the sorted view and not the model's original order.
        QCOMPARE(lines[1].section(QLatin1Char('\t'), 1, 1), Column(view, 1)[0]);
        QCOMPARE(lines.last(), QString());

        // Ctrl+C with one row selected copies the title and that row.
        view->selectRow(0);
        // The Copy key sequence only reaches the view once its window is active and the view has
        // focus. Without these steps the clipboard could stay empty and the comparison would fail
        // for the wrong reason.
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        view->setFocus();
        QApplication::clipboard()->clear();
        QTest::keySequence(view, QKeySequence::Copy);
        QStringList row;
        // Collects all five columns of row 0, the row selected above, in the order shown.
        for (int c = 0; c < 5; ++c) {
            row << Column(view, c)[0];
        }
        const QString expected = QStringLiteral("Kind\tItem\tField\tDevice\tSnapshot\n") +
                                 row.join(QLatin1Char('\t')) + QLatin1Char('\n');
        QCOMPARE(QApplication::clipboard()->text(), expected);
    }

    // Markup in the intro and in the backup path must appear as literal characters. With an empty
    // table there is nothing to copy, so the copy button is disabled.
    void theIntroAndBackupAreShownAsPlainText() {
        ui::SnapshotTableDialog d(nullptr, QStringLiteral("Load"), QStringLiteral("<i>x</i>"),
                                  snapshot::CompareTable({}, "Device", "Snapshot"),
                                  QStringLiteral("/tmp/<b>b</b>"), true);
        QCOMPARE(d.introLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(d.backupLabel()->textFormat(), Qt::PlainText);
        // Only the end is checked, because the label may put a caption before the path.
        QVERIFY(d.backupLabel()->text().endsWith(QStringLiteral("/tmp/<b>b</b>")));
        QVERIFY(!d.copyButton()->isEnabled());
    }

    // Language 0 is German and 1 is English. The save caption differs per language and ends in the
    // ellipsis character U+2026. The status texts checked below are the same in both rows.
    void roundTripOnTheSimulatedController_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("saveCaption");
        QTest::newRow("German") << 0 << QString::fromUtf8("Snapshot speichern\u2026");
        QTest::newRow("English") << 1 << QString::fromUtf8("Save snapshot\u2026");
    }
    void roundTripOnTheSimulatedController() {
        QFETCH(int, language);
        QFETCH(QString, saveCaption);
        const QString lang = language == 0 ? QStringLiteral("de") : QStringLiteral("en");
        // Written with CRLF line ends, like the program's own ini file.
        const QByteArray ini = "[Config]\r\nLanguage=" + QByteArray::number(language) + "\r\n";
        test::ProgramInFolder program("mzt-snapshot-test", {{"MZT.ini", ini}});
        ui::App& app = program.App();
        ui::MainWindow* w = program.Window();
        ui::SnapshotMenu* menu = program.App().Snapshots();
        QVERIFY(menu != nullptr);
        QAction* save = menu->action(ui::SnapshotMenu::kSave);
        // Save is only tried once the status panel shows the link and the Save action has been
        // enabled.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), 5000);
        QCOMPARE(save->text(), saveCaption);
        QVERIFY(uitest::Settle(app));

        // Save: a new folder in Config/, said in the end notice.
        save->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(menu->endNotice() != nullptr && menu->endNotice()->isVisible(),
                                 20000);
        QVERIFY2(menu->endNotice()->text().startsWith(QStringLiteral("Snapshot saved in ")),
                 qPrintable(menu->endNotice()->text()));
        // The folder is read on the device thread, where the snapshot model lives.
        const std::string folder =
            uitest::OnDevice(app, [&] { return menu->model().View().operation.file; });
        QVERIFY(QDir(QString::fromStdString(folder)).exists());
        QVERIFY(QString::fromStdString(folder).contains(QStringLiteral("/Config/")));
        menu->endNotice()->close();
        // From here on, every folder request gets the folder just saved, so Compare and Load need
        // no user choice.
        menu->setChooseFolder([&folder](const QString&) { return QString::fromStdString(folder); });

        // Three settings changed on the device.
        QVERIFY(uitest::OnDevice(app, [&] {
            // Changes one parameter (3815), one limitator (channel 9, limitA) and one display
            // label (index 0). These should be the only differences from the saved snapshot.
            sim::SimController& d = program.Device();
            d.Parameters().Find(3815)->value = 120;
            d.Limitators().channels[9].limitA = 1234;
            d.Display().labels[0] = "<b>P</b>9 ";
            return true;
        }));

        // Compare lists exactly those.
        menu->action(ui::SnapshotMenu::kCompare)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(menu->tableDialog() != nullptr && menu->tableDialog()->isVisible(),
                                 20000);
        ui::SnapshotTableDialog* table = menu->tableDialog();
        const std::set<QString> rows = Rows(table);
        QStringList shown;
        for (const QString& r : rows) {
            shown << r;
        }
        // The keys are as the table shows them: a label row reads "label0" with field "Label", and
        // a parameter field reads "Value".
        const std::set<QString> changed{QStringLiteral("parameters 3815 Value"),
                                        QStringLiteral("limitators 9 limitA"),
                                        QStringLiteral("display label0 Label")};
        QVERIFY2(rows == changed, qPrintable(shown.join(QLatin1Char('|'))));
        Shoot(table, QStringLiteral("snapshot_compare_%1.png").arg(lang));
        table->acceptButton()->click();
        // Accepting the dialog closes it, and the menu then gives up its pointer to it.
        QTRY_VERIFY(menu->tableDialog() == nullptr);

        // Load, answered Cancel: nothing is written.
        QVERIFY(uitest::Settle(app));
        // The log length is taken before Load, so only the writes that come after it are checked.
        const size_t before = uitest::OnDevice(app, [&] { return program.Device().Log().size(); });
        menu->action(ui::SnapshotMenu::kLoad)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(menu->tableDialog() != nullptr && menu->tableDialog()->isVisible(),
                                 20000);
        table = menu->tableDialog();
        // Load lists the same differences as the Compare before it. The backup label names a path
        // under Config/.
        QCOMPARE(Rows(table), rows);
        QVERIFY(table->backupLabel()->text().contains(QStringLiteral("/Config/")));
        Shoot(table, QStringLiteral("snapshot_load_%1.png").arg(lang));
        table->cancelButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(menu->endNotice() != nullptr && menu->endNotice()->isVisible(),
                                 20000);
        QVERIFY(uitest::Settle(app));
        const std::vector<std::string> writes =
            uitest::OnDevice(app, [&] { return test::Writes(program.Device().Log(), before); });
        // On failure, the message names the first write that went out.
        QVERIFY2(writes.empty(), writes.empty() ? "" : writes.front().c_str());
        QVERIFY(menu->endNotice()->text().contains(QStringLiteral("nothing was written")));
        menu->endNotice()->close();

        // Load, answered Load: written, read back, complete.
        menu->action(ui::SnapshotMenu::kLoad)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(menu->tableDialog() != nullptr && menu->tableDialog()->isVisible(),
                                 20000);
        menu->tableDialog()->acceptButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(menu->endNotice() != nullptr && menu->endNotice()->isVisible(),
                                 30000);
        Shoot(menu->endNotice(), QStringLiteral("snapshot_loaded_%1.png").arg(lang));
        QVERIFY2(menu->endNotice()->text().startsWith(QStringLiteral("Snapshot load complete")),
                 qPrintable(menu->endNotice()->text()));
        menu->endNotice()->close();
        // Checks only that the three changed values are gone, not that they equal the saved ones;
        // the second compare below covers that.
        const bool restored = uitest::OnDevice(app, [&] {
            sim::SimController& d = program.Device();
            return d.Parameters().Find(3815)->value != 120 &&
                   d.Limitators().channels[9].limitA != 1234 &&
                   d.Display().labels[0] != "<b>P</b>9 ";
        });
        QVERIFY(restored);

        // A second compare: no differences.
        menu->action(ui::SnapshotMenu::kCompare)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(menu->tableDialog() != nullptr && menu->tableDialog()->isVisible(),
                                 20000);
        // After a complete load the device matches the snapshot, so the table is empty and the
        // intro ends with the no-difference text.
        QCOMPARE(menu->tableDialog()->view()->model()->rowCount(), 0);
        QVERIFY(
            menu->tableDialog()->introLabel()->text().endsWith(QStringLiteral("no differences.")));
        Shoot(menu->tableDialog(), QStringLiteral("snapshot_equal_%1.png").arg(lang));
        menu->tableDialog()->acceptButton()->click();
    }

    // Saves a snapshot, changes one value, then opens the Load confirmation and drops the link
    // while it is open.
    void aConfirmationOpenWhenTheLinkIsLostClosesAndWritesNothing() {
        test::ProgramInFolder program("mzt-snapshot-test2",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ui::App& app = program.App();
        ui::SnapshotMenu* menu = program.App().Snapshots();
        QTRY_VERIFY_WITH_TIMEOUT(menu->action(ui::SnapshotMenu::kSave)->isEnabled(), 5000);
        QVERIFY(uitest::Settle(app));
        menu->action(ui::SnapshotMenu::kSave)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(menu->endNotice() != nullptr && menu->endNotice()->isVisible(),
                                 20000);
        menu->endNotice()->close();
        const std::string folder =
            uitest::OnDevice(app, [&] { return menu->model().View().operation.file; });
        menu->setChooseFolder([&folder](const QString&) { return QString::fromStdString(folder); });
        QVERIFY(uitest::OnDevice(app, [&] {
            program.Device().Parameters().Find(3815)->value = 120;
            return true;
        }));
        menu->action(ui::SnapshotMenu::kLoad)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(menu->tableDialog() != nullptr && menu->tableDialog()->isVisible(),
                                 20000);
        // The log length is taken with the confirmation open, after the snapshot was saved, so the
        // save's traffic is not counted.
        const size_t before = uitest::OnDevice(app, [&] { return program.Device().Log().size(); });
        auto* wire = dynamic_cast<sim::SimTransport*>(app.Transport());
        QVERIFY(wire != nullptr);
        QVERIFY(uitest::OnDevice(app, [&] {
            // Making the simulated wire silent breaks the link. The test then waits until the open
            // confirmation closes itself and Load is disabled.
            wire->Faults().silent = true;
            return true;
        }));
        QTRY_VERIFY_WITH_TIMEOUT(menu->tableDialog() == nullptr, 20000);
        QVERIFY(!menu->action(ui::SnapshotMenu::kLoad)->isEnabled());
        QVERIFY(uitest::OnDevice(app, [&] {
            // The link is restored, and Load must become enabled again before the write log is
            // read.
            wire->Faults().silent = false;
            return true;
        }));
        QTRY_VERIFY_WITH_TIMEOUT(menu->action(ui::SnapshotMenu::kLoad)->isEnabled(), 20000);
        QVERIFY(uitest::Settle(app));
        // Nothing but the clock, which every new connection sets.
        std::vector<std::string> writes =
            uitest::OnDevice(app, [&] { return test::Writes(program.Device().Log(), before); });
        std::erase(writes, std::string("ClockSet"));
        QVERIFY2(writes.empty(), writes.empty() ? "" : writes.front().c_str());
        // Parameter 3815 keeps the value set after the save (120), so the load was not carried
        // out.
        QCOMPARE(
            uitest::OnDevice(app, [&] { return program.Device().Parameters().Find(3815)->value; }),
            120);
    }
};

// Creates the application object that the widgets need and runs every private slot, each data row
// of the round trip included.
QTEST_MAIN(SnapshotTest)
#include "SnapshotTest.moc"
