// The program started in a temporary folder on the simulated controller.
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "shell/ui/App.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/TabStrip.h"
#include "sim/SimTransport.h"

#include "device_side.h"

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

        // The log holds the start lines while the program runs.
        QFile log(dir.filePath(QStringLiteral("Temp/Protocol.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray lines = log.readAll();
        QVERIFY(lines.startsWith("MZT V"));
        QVERIFY(lines.contains("\r\nUserLevel=<0/DVD>\r\n"));
        QCOMPARE(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        log.close();

        // A second start only asks the first one to come to the front.
        ui::App second(options);
        QVERIFY(!second.ClaimInstance());

        // Unplugged: disconnects, clears the device display.
        auto* sim = dynamic_cast<sim::SimTransport*>(app.Transport());
        QVERIFY(sim != nullptr);
        uitest::OnDevice(app, [sim] {
            sim->Unplug();
            return true;
        });
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("----"), 5000);
        QCOMPARE(w->connectLamp()->colour(), QColor(255, 0, 0));
        QVERIFY(w->deviceInfoLabel()->text().isEmpty());
        QVERIFY(w->errorBox()->text().isEmpty());
        QCOMPARE(w->deviceSelector()->currentIndex(), 0);

        // Plugged in again: connects again.
        uitest::OnDevice(app, [sim] {
            sim->Replug();
            return true;
        });
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w->errorBox()->text(), QStringLiteral(" -OK-"), 5000);

        w->close();
        app.End();
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Temp/Protocol.log"))));  // level 0
        // Written back at the end: the preferred device (also its default),
        // the language stored by the first dictionary load, the page and place.
        QFile ini(dir.filePath(QStringLiteral("MZT.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        QVERIFY(text.contains("DeviceId=00000000\r\n"));
        QVERIFY(text.contains("Language=0\r\n"));
        QVERIFY(text.contains("PrimaryView=0\r\n"));
        QDir::setCurrent(QDir::tempPath());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
