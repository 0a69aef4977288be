// The program started in a temporary folder on the simulated controller.
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "shell/ui/App.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/TabStrip.h"
#include "sim/SimTransport.h"

using namespace mzt;

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void connectsToTheSimulatorAndFollowsUnplug() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        ui::AppOptions options;
        options.simulate = true;
        options.instanceName =
            QStringLiteral("mzt-test-") + QString::number(QCoreApplication::applicationPid());
        ui::App app(options);
        QVERIFY(app.ClaimInstance());
        app.Start();
        ui::MainWindow* w = app.Window();
        QVERIFY(w != nullptr);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("MZT.ini"))));
        QVERIFY(QDir(dir.filePath(QStringLiteral("Temp"))).exists());

        // Connects by itself after the start-up delay.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w->connectLamp()->colour(), QColor(0, 255, 0), 5000);
        QVERIFY(w->deviceInfoLabel()->text().contains(QStringLiteral("-8008-")));
        QVERIFY(w->deviceInfoLabel()->text().contains(QStringLiteral("S/N:")));
        QTRY_COMPARE_WITH_TIMEOUT(w->errorBox()->text(), QStringLiteral(" -OK-"), 5000);
        QCOMPARE(w->deviceSelector()->currentText(),
                 QStringLiteral("Kestrane Controller SIM USB:[SIM00001]"));
        QVERIFY(w->tabs()->isTabVisible(0));

        // Unplugged: disconnects, clears the device display.
        auto* sim = dynamic_cast<sim::SimTransport*>(app.Transport());
        QVERIFY(sim != nullptr);
        sim->Unplug();
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("----"), 5000);
        QCOMPARE(w->connectLamp()->colour(), QColor(255, 0, 0));
        QVERIFY(w->deviceInfoLabel()->text().isEmpty());
        QVERIFY(w->errorBox()->text().isEmpty());
        QCOMPARE(w->deviceSelector()->currentIndex(), 0);

        // Plugged in again: connects again.
        sim->Replug();
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w->errorBox()->text(), QStringLiteral(" -OK-"), 5000);

        w->close();
        app.End();
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Temp/Protocol.log"))));  // level 0
        QDir::setCurrent(QDir::tempPath());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
