// The program started in a temporary folder on the simulated controller.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "shell/DialogRules.h"
#include "shell/PageTable.h"
#include "shell/ui/App.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/TabStrip.h"
#include "sim/SimTransport.h"
#include "tests/support/ProgramInFolder.h"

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

    void firstStartFocusesTheFirstLanguageButtonAndTheWindowSpeaksIt() {
        test::ProgramInFolder program("mzt-test-lang");
        ui::MainWindow* w = program.Window();
        QVERIFY(w->welcomeScreen()->isVisible());
        auto* german = w->findChild<QPushButton*>(QStringLiteral("BTN_WelcomeLang0"));
        QVERIFY(german != nullptr);
        w->activateWindow();
        // Also once the device is connected and the page below is filled.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QTest::qWait(300);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(german));
        // Nothing below the screen takes the focus from the keyboard.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(w->welcomeScreen()->isAncestorOf(QApplication::focusWidget()));
        }
        german->setFocus();
        // Space chooses the focused button: German throughout, own texts too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(uitest::Settle(program.App()));
        QVERIFY(!w->welcomeScreen()->isVisible());
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("LB_Devices"))->text(),
                 QString::fromUtf8("Ger\u00e4t:"));
        QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("BTN_SystemReboot"))->text(),
                 QStringLiteral("Neustart"));
        QCOMPARE(w->tabs()->caption(shell::kPageParm), QStringLiteral("Parameter"));
        QCOMPARE(QString::fromStdString(shell::MsgButtonCaption(shell::kBtnCancel)),
                 QStringLiteral("Abbruch"));
    }

    // The developer switch: the "Expert mode" box shows with --expert or a
    // file MZT.developer, and ticking it brings the expert pages.
    void developerSwitchShowsTheExpertModeBox_data() {
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("shown");
        QTest::newRow("neither") << false << false << false;
        QTest::newRow("--expert") << true << false << true;
        QTest::newRow("MZT.developer") << false << true << true;
    }
    void developerSwitchShowsTheExpertModeBox() {
        QFETCH(bool, option);
        QFETCH(bool, file);
        QFETCH(bool, shown);
        test::ProgramInFolder program(
            "mzt-test-expert",
            file
                ? std::initializer_list<
                      std::pair<const char*, QByteArray>>{{"MZT.ini", "[Config]\r\nLanguage=1\r\n"},
                                                          {"MZT.developer", ""}}
                : std::initializer_list<
                      std::pair<const char*, QByteArray>>{{"MZT.ini",
                                                           "[Config]\r\nLanguage=1\r\n"}},
            -1, [option](ui::AppOptions& o) { o.expert = option; });
        ui::MainWindow* w = program.Window();
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QVERIFY(uitest::Settle(program.App()));
        auto* box = w->findChild<QCheckBox*>(QStringLiteral("CBX_ExpertMode"));
        QVERIFY(box != nullptr);
        QCOMPARE(box->isVisible(), shown);
        if (!shown) {
            return;
        }
        QVERIFY(!w->tabs()->isTabVisible(shell::kPageSdCard));
        box->click();
        QVERIFY(uitest::Settle(program.App()));
        QTRY_VERIFY_WITH_TIMEOUT(w->tabs()->isTabVisible(shell::kPageSdCard), 5000);
    }

    void aDictionaryFileWithGapsAndTwoLineCaptions() {
        test::ProgramInFolder program(
            "mzt-test-gaps",
            {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"},
             {"DICT_01.txt", "00180011 Basic|settings for the device\r\n00900000 Unit:\r\n"}});
        ui::MainWindow* w = program.Window();
        QVERIFY(!w->welcomeScreen()->isVisible());
        // The file's texts, and the built-in English ones where it has none.
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("LB_Devices"))->text(),
                 QStringLiteral("Unit:"));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("LB_Connect"))->text(),
                 QStringLiteral("USB"));
        QCOMPARE(w->tabs()->caption(1), QStringLiteral("Display"));
        QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("BTN_SystemReboot"))->text(),
                 QStringLiteral("Reset"));

        // Both lines of the two-line caption fit its tab, as do the others.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!w->tabs()->tabRect(0).isEmpty(), 5000);
        const QString caption = w->tabs()->caption(0);
        QCOMPARE(caption, QStringLiteral("Basic\nsettings for the device"));
        QFont bold = w->tabs()->font();
        bold.setBold(true);
        const QRect needed =
            QFontMetrics(bold).boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignCenter, caption);
        const QRect tab = w->tabs()->tabRect(0);
        QVERIFY2(tab.width() >= needed.width() && tab.height() >= needed.height() + 2,
                 qPrintable(QStringLiteral("tab %1x%2, text %3x%4")
                                .arg(tab.width())
                                .arg(tab.height())
                                .arg(needed.width())
                                .arg(needed.height())));
        QVERIFY(w->tabs()->height() >= tab.bottom());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
