// The Parameters page widget over its model and the simulated controller:
// the tree drawn from the model, a click shows an object, typing marks the
// target red, the buttons write, and drawing never sends anything. The
// widget's tasks run at once here (the inline executor), so the test stays on
// one thread; the program runs the same tasks on its device thread.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "common/Sound.h"
#include "link/Odi.h"
#include "pages/ParametersPage.h"
#include "pages/ui/LinePlotWidget.h"
#include "pages/ui/ParametersPageWidget.h"
#include "shell/DeviceThread.h"
#include "shell/PageTable.h"
#include "shell/Shell.h"
#include "sim/SimClock.h"
#include "sim/SimController.h"
#include "sim/SimParameters.h"
#include "sim/SimTransport.h"

#include "../core/shell_rig.h"

using namespace mzt;

namespace {

// Builds the Parameters page stack for one user level: the shell rig, the page model registered as
// the shell's hooks for the Parameters page, and the widget drawn over that model.
struct Rig : shelltest::ShellRig {
    shell::InlineExecutor executor;
    std::unique_ptr<pages::ParametersPage> model;
    std::unique_ptr<ui::ParametersPageWidget> widget;

    explicit Rig(int level) : ShellRig(level, true) {
        model = std::make_unique<pages::ParametersPage>(*shell);
        shell->SetPageHooks(shell::kPageParm, model->Hooks());
        widget = std::make_unique<ui::ParametersPageWidget>(
            *model,
            [this](std::function<void(pages::ParametersPage&)> action) {
                // The action runs on the model before Post returns, so a click or Enter has
                // already written to the simulated device when the test's next check runs.
                executor.Post([this, &action] { action(*model); });
            },
            [this] { return model->View(); });
        // A height of 500 is the base for the plot test, which grows the page to 900 and expects
        // the plot to take at least 300 of those 400 extra pixels.
        widget->resize(800, 500);
        widget->show();
        // The hooks are set before Start, so the shell already knows the page when it begins to
        // run.
        shell->Start();
        TickUntilConnected(3);
        // One model cycle fills the view, and the sync after it draws the tree that each test
        // checks at once.
        model->Cycle();
        widget->sync();
    }

    // Follows a slash-separated path of first-column texts down from a top-level item; for
    // "Parameters/Display/Brightness" it takes the top-level "Parameters", its child "Display",
    // then that item's child "Brightness". If siblings share a text, the last one wins, since the
    // loops do not stop at a match. A missing step gives nullptr.
    QTreeWidgetItem* Item(const QString& path) {
        const QStringList parts = path.split(QLatin1Char('/'));
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < widget->tree()->topLevelItemCount(); ++i) {
            if (widget->tree()->topLevelItem(i)->text(0) == parts[0]) {
                item = widget->tree()->topLevelItem(i);
            }
        }
        for (int p = 1; item != nullptr && p < parts.size(); ++p) {
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < item->childCount(); ++i) {
                if (item->child(i)->text(0) == parts[p]) {
                    next = item->child(i);
                }
            }
            item = next;
        }
        return item;
    }
};

}  // namespace

class ParametersPageTest : public QObject {
    Q_OBJECT
  private slots:
    void clickShowsTypingMarksAndTheButtonWrites() {
        Rig rig(1);
        // The two top-level items are the "Parameters" and "Charlines" trees used below.
        QCOMPARE(rig.widget->tree()->topLevelItemCount(), 2);
        QTreeWidgetItem* item = rig.Item(QStringLiteral("Parameters/Display/Brightness"));
        QVERIFY(item != nullptr);
        QVERIFY(rig.Item(QStringLiteral("Parameters/Misc/OpMode")) != nullptr);
        // No object is selected yet, so the parameter panel stays hidden.
        QVERIFY(!rig.widget->parameterPanel()->isVisible());

        rig.widget->tree()->setCurrentItem(item);  // as a click does
        QVERIFY(rig.widget->parameterPanel()->isVisible());
        // The device holds 80 for parameter 3021, so the shown value and the target start out
        // equal.
        QCOMPARE(rig.widget->valueLabel()->text(), QStringLiteral("80"));
        QCOMPARE(rig.widget->targetEdit()->text(), QStringLiteral("80"));

        rig.widget->targetEdit()->selectAll();
        QTest::keyClicks(rig.widget->targetEdit(), QStringLiteral("-25"));
        // Red marks a target that differs from the device value, before anything is written.
        QCOMPARE(rig.widget->targetEdit()->palette().color(QPalette::Text), QColor(Qt::red));
        QCOMPARE(rig.device.Parameters().Value(3021), 80);  // typing sends nothing
        QCoreApplication::processEvents();                  // lays out the panel just shown
        QTest::mouseClick(rig.widget->changeButton(), Qt::LeftButton);
        QCOMPARE(rig.device.Parameters().Value(3021), -25);
        QCOMPARE(rig.widget->valueLabel()->text(), QStringLiteral("-25"));
        // After the write, the target equals the device value again, so the red mark is gone.
        QVERIFY(rig.widget->targetEdit()->palette().color(QPalette::Text) != QColor(Qt::red));

        // Enter writes too (user level 1).
        rig.widget->targetEdit()->selectAll();
        QTest::keyClicks(rig.widget->targetEdit(), QStringLiteral("7"));
        QTest::keyClick(rig.widget->targetEdit(), Qt::Key_Return);
        QCOMPARE(rig.device.Parameters().Value(3021), 7);
        QTest::mouseClick(rig.widget->defaultButton(), Qt::LeftButton);
        // The default button sets the parameter back to 80, its default on the simulated device.
        QCOMPARE(rig.device.Parameters().Value(3021), 80);

        // A group hides the panels.
        rig.widget->tree()->setCurrentItem(rig.Item(QStringLiteral("Parameters/Display")));
        // Selecting a group hides the parameter panel while the tree keeps that group selected.
        QVERIFY(!rig.widget->parameterPanel()->isVisible());
        QCOMPARE(rig.widget->tree()->currentItem()->text(0), QStringLiteral("Display"));
        QVERIFY(!rig.widget->charLinePanel()->isVisible());
        rig.widget->tree()->setCurrentItem(rig.Item(QStringLiteral("Charlines/Lines/Line1")));
        QVERIFY(rig.widget->charLinePanel()->isVisible());

        // The line's plot takes the height a taller page gains.
        QCoreApplication::processEvents();
        const int plotHeight = rig.widget->linePlot()->height();
        rig.widget->resize(800, 900);
        QCoreApplication::processEvents();
        QVERIFY2(
            rig.widget->linePlot()->height() >= plotHeight + 300,
            qPrintable(
                QStringLiteral("%1 -> %2").arg(plotHeight).arg(rig.widget->linePlot()->height())));
    }

    void drawingSendsNothing() {
        Rig rig(1);
        // Shows a first object and draws it, then clears the log, so the next show is the only
        // thing logged.
        rig.model->ShowObject(pages::kParameterKeyBase + 0);
        rig.widget->sync();
        rig.device.ClearLog();
        // Showing an object reads it from the device ...
        rig.model->ShowObject(pages::kParameterKeyBase + 1);
        QVERIFY(rig.Logged(0x50, 0x0001) > 0);
        rig.device.ClearLog();
        // ... drawing it reads nothing.
        rig.widget->sync();  // redraws tree selection and panel
        QCOMPARE(rig.device.Log().size(), size_t{0});
        QVERIFY(rig.widget->tree()->currentItem() != nullptr);
        // Key base + 1 is the Brightness object, so the sync moves the tree selection to it
        // without asking the device anything.
        QCOMPARE(rig.widget->tree()->currentItem()->text(0), QStringLiteral("Brightness"));
    }

    void protectedParameterDisablesTheButtonsBelowLevelThree() {
        // Each level gets a fresh rig, so the write at level 3 cannot carry over from the run at
        // level 2.
        for (int level : {2, 3}) {
            Rig rig(level);
            rig.widget->tree()->setCurrentItem(
                rig.Item(QStringLiteral("Parameters/System/MenuTimeout")));
            QVERIFY(rig.widget->protectedLabel()->isVisible());
            QCOMPARE(rig.widget->changeButton()->isEnabled(), level >= 3);
            QCOMPARE(rig.widget->defaultButton()->isEnabled(), level >= 3);
            QCOMPARE(rig.widget->extrasLabel()->isVisible(), level >= 3);
            rig.widget->targetEdit()->selectAll();
            QTest::keyClicks(rig.widget->targetEdit(), QStringLiteral("99"));
            QTest::keyClick(rig.widget->targetEdit(), Qt::Key_Return);
            // Below level 3 the buttons are disabled and Enter changes nothing, so MenuTimeout
            // keeps 60.
            QCOMPARE(rig.device.Parameters().Value(3120), level >= 3 ? 99 : 60);
        }
    }

    void linePanelEditsAndSaves() {
        Rig rig(1);
        // The line is set on the device before it is selected, so the panel reads these two points
        // when it shows the line.
        rig.device.Parameters().FindLine(4801)->points = {{0, 0}, {100, 50}};
        rig.widget->tree()->setCurrentItem(rig.Item(QStringLiteral("Charlines/Lines/Line1")));
        QVERIFY(rig.widget->charLinePanel()->isVisible());
        QTableWidget* table = rig.widget->lineTable();
        // Column 0 holds the row labels and columns 1 to 16 hold points, matching the 16 in
        // "Points=2(16)". Row 1 holds x and row 2 holds y, so point 1 is x 100 and y 50, in column
        // 2.
        QCOMPARE(table->columnCount(), 17);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Idx"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("100"));
        QCOMPARE(table->item(2, 2)->text(), QStringLiteral("50"));
        QCOMPARE(rig.widget->linePointsLabel()->text(), QStringLiteral("Points=2(16)"));
        // The chooser's index is the point count minus one, so two valid points show index 1.
        QCOMPARE(rig.widget->validPointsChooser()->currentIndex(), 1);
        QCOMPARE(rig.widget->linePlot()->plot().stepX, int64_t{20});
        QCOMPARE(rig.widget->linePlot()->plot().stepY, int64_t{10});
        const size_t writes = rig.Logged(0x51, 0x0002);

        // A cell typed into and a count chosen go out only with Save.
        table->item(2, 3)->setText(QStringLiteral("75"));
        // Column 3 is point 2, given x 200 and y 75 here.
        table->item(1, 3)->setText(QStringLiteral("200"));
        // Emitting activated acts like a user choosing index 2, which means three points.
        emit rig.widget->validPointsChooser()->activated(2);
        // Neither the cell edits nor the count choice have been written yet.
        QCOMPARE(rig.Logged(0x51, 0x0002), writes);
        QTest::mouseClick(rig.widget->lineSaveButton(), Qt::LeftButton);
        QCOMPARE(rig.Logged(0x51, 0x0002), writes + 1);
        const sim::SimLine& line = *rig.device.Parameters().FindLine(4801);
        QCOMPARE(line.points.size(), size_t{3});
        // The saved line has three points, and the new third point comes from the edited column 3.
        QCOMPARE(line.points[2], (sim::SimLine::Point{200u, 75u}));
        QCOMPARE(rig.widget->linePointsLabel()->text(), QStringLiteral("Points=3(16)"));
        QCOMPARE(rig.LastSound(), int{common::SND_DOI});

        // "Adapt range" cleared: the line's own range.
        QTest::mouseClick(rig.widget->autoRangeBox(), Qt::LeftButton);
        QVERIFY(!rig.widget->autoRangeBox()->isChecked());
        QCOMPARE(rig.widget->linePlot()->plot().range.maxX, int64_t{line.maxX});
        QCOMPARE(rig.Logged(0x51, 0x0002), writes + 1);
    }
};

QTEST_MAIN(ParametersPageTest)
#include "ParametersPageTest.moc"
