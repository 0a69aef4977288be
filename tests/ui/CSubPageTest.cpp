// The sub-module page in the program on the simulated controller, in both
// languages: the configuration shown, the mail edits (typed text turns red,
// Enter sends it; Enter in the untouched password edit keeps the password
// and never sends the stars) and the device list filled by the devices of
// the demo mode's simulated site, all on loopback. With MZT_SHOT_DIR set, the page is saved as PNG.
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>

#include "app/ui/App.h"
#include "ethernet/CSubPage.h"
#include "ethernet/NetConfig.h"
#include "ethernet/ui/CSubPageWidget.h"
#include "link/UdpSocket.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "sim/SimController.h"
#include "sim/SimNet.h"

#include "device_side.h"

using namespace mzt;

class CSubPageTest : public QObject {
    Q_OBJECT
  private slots:
    void pageShowsAndEditsTheModule_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("German") << 0;
        QTest::newRow("English") << 1;
    }
    void pageShowsAndEditsTheModule() {
        QFETCH(int, language);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        // The settings name a loopback target; demo mode sends to its own
        // simulated site instead (and never past this machine).
        {
            QFile ini(dir.filePath(QStringLiteral("MZT.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(QStringLiteral("[Config]\r\nLanguage=%1\r\n[TcpIp]\r\nTarget=127.0.0.9\r\n")
                          .arg(language)
                          .toLatin1());
        }
        std::mutex sentMutex;
        QStringList sent;
        ethernet::SetSendWatch([&](const std::string& address, uint16_t port) {
            const std::lock_guard<std::mutex> lock(sentMutex);
            sent << QString::fromStdString(address) + QLatin1Char(':') + QString::number(port);
        });

        ui::AppOptions options;
        options.simulate = true;
        options.instanceName =
            QStringLiteral("mzt-csub-test-") + QString::number(QCoreApplication::applicationPid());
        ui::App app(options);
        QVERIFY(app.ClaimInstance());
        app.Start();
        ui::MainWindow* w = app.Window();
        sim::SimController& device = *app.Simulator();
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QVERIFY(uitest::Settle(app));
        const uint16_t port = uitest::OnDevice(app, [&] { return device.Net().BroadcastPort(); });
        uitest::OnDevice(app, [&] {
            app.Shell()->SetExpertMode(true);
            app.Shell()->PageRefreshAll();
            app.Shell()->ShowPage(shell::kPageCSub, true);
            return true;
        });
        ui::CSubPageWidget* page = w->pageWidget<ui::CSubPageWidget>();
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->label(QStringLiteral("LB_ENetIPAddress"))->text(),
                                  QStringLiteral("192.168.0.10"), 5000);
        // The simulated site's devices, in address order.
        QTRY_COMPARE_WITH_TIMEOUT(page->devices()->rowCount(), 3, 5000);
        QCOMPARE(page->devices()->item(0, ethernet::kColIp)->text(), QStringLiteral("127.0.0.2"));
        QCOMPARE(page->devices()->item(1, ethernet::kColName)->text(), QStringLiteral("KMC7710-B"));
        QCOMPARE(page->devices()->item(2, ethernet::kColDevice)->text(), QStringLiteral("KMC7720"));
        {
            // The query went to the site, not to the settings' target; every
            // datagram the program sent stayed on loopback.
            const std::lock_guard<std::mutex> lock(sentMutex);
            QVERIFY2(sent.contains(QStringLiteral("127.0.0.2:") + QString::number(port)),
                     qPrintable(sent.join(QLatin1Char(' '))));
            for (const QString& to : sent) {
                QVERIFY2(to.startsWith(QLatin1String("127.")) &&
                             !to.startsWith(QLatin1String("127.0.0.9:")),
                         qPrintable(to));
            }
        }
        QCOMPARE(page->label(QStringLiteral("LB_ENetBCastPort"))->text(), QString::number(port));
        QCOMPARE(page->label(QStringLiteral("LB_ENetMacAddress"))->text(),
                 QStringLiteral("00:1A:2B:3C:4D:5E"));
        QTRY_COMPARE_WITH_TIMEOUT(page->label(QStringLiteral("LB_CSubBatt"))->text(),
                                  QStringLiteral("3.012V"), 5000);
        QLineEdit* password = page->smtpEdit(ethernet::SmtpTexts::kPassword);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->text().size(), 4);

        const auto mail = [&] {
            return uitest::OnDevice(
                app, [&] { return ethernet::SplitSmtp(device.Net().record.substr(65, 127)); });
        };
        // Enter in the untouched password edit: the module keeps its password.
        password->setFocus();
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(uitest::Settle(app));
        QCOMPARE(mail().text[ethernet::SmtpTexts::kPassword], std::string("demo"));
        // Typing turns the sender red until Enter sends it.
        QLineEdit* sender = page->smtpEdit(ethernet::SmtpTexts::kSender);
        sender->setFocus();
        sender->selectAll();
        QTest::keyClicks(sender, QStringLiteral("alarm@plant.example"));
        QCOMPARE(sender->palette().color(QPalette::Text), QColor(Qt::red));
        QTest::keyClick(sender, Qt::Key_Return);
        QVERIFY(uitest::Settle(app));
        QVERIFY(sender->palette().color(QPalette::Text) != QColor(Qt::red));
        QCOMPARE(mail().text[ethernet::SmtpTexts::kSender], std::string("alarm@plant.example"));
        QCOMPARE(mail().text[ethernet::SmtpTexts::kPassword], std::string("demo"));

        const QByteArray shots = qgetenv("MZT_SHOT_DIR");
        if (!shots.isEmpty()) {
            w->resize(1280, 900);
            QVERIFY(uitest::Settle(app));
            QVERIFY(w->grab().save(QString::fromLocal8Bit(shots) +
                                   QStringLiteral("/csub_%1.png").arg(language)));
        }
        app.End();
        ethernet::SetSendWatch({});
    }
};

QTEST_MAIN(CSubPageTest)
#include "CSubPageTest.moc"
