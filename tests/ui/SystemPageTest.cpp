// The system page in the program on the simulated controller: the edit
// fields' keys, the masked PIN fields, the operating mode question, the
// diagnostics dump entry and the captions in both languages. The page's
// model runs on the device thread: after each action the test lets that
// thread finish (Settle) and reads the controller there (OnDevice).
#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/ui/App.h"
#include "shell/ui/Dialogs.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/myMsg.h"
#include "sim/SimController.h"
#include "sim/SimParameters.h"
#include "sim/SimSystem.h"
#include "tests/support/ProgramInFolder.h"

#include "device_side.h"

using namespace mzt;

namespace {

// On the device thread, where the simulated controller lives.
size_t Sent(ui::App& app, sim::SimController& device, const char* name) {
    return uitest::OnDevice(app, [&device, name] {
        size_t n = 0;
        for (const auto& e : device.Log()) {
            n += e.name == name ? 1 : 0;
        }
        return n;
    });
}

int32_t Value(ui::App& app, sim::SimController& device, uint16_t number) {
    return uitest::OnDevice(app, [&device, number] { return device.Parameters().Value(number); });
}

}  // namespace

class SystemPageTest : public QObject {
    Q_OBJECT
  private slots:
    void pageShowsAndChangesTheDevice() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        {
            QFile ini(dir.filePath(QStringLiteral("MZT.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Config]\r\nLanguage=1\r\n");
        }
        ui::AppOptions options;
        options.simulate = true;
        options.instanceName = QStringLiteral("mzt-syspage-test-") +
                               QString::number(QCoreApplication::applicationPid());
        ui::App app(options);
        QVERIFY(app.ClaimInstance());
        app.Start();
        ui::MainWindow* w = app.Window();
        sim::SimController& device = *app.Simulator();
        auto* utc = w->findChild<QLineEdit*>(QStringLiteral("ED_RDV0UtcDiff"));
        auto* pin = w->findChild<QLineEdit*>(QStringLiteral("ED_RDV0_SrvPin"));
        auto* stamp = w->findChild<QLabel*>(QStringLiteral("LB_RDV0StampASC"));
        auto* basics = w->findChild<QGroupBox*>(QStringLiteral("GBX_RDV0Basics"));
        QVERIFY(utc && pin && stamp && basics);

        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(utc->text(), QStringLiteral("60"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(stamp->text().endsWith(QLatin1Char(')')), 5000);
        QCOMPARE(basics->title(), QStringLiteral("Time and date"));
        QVERIFY(Sent(app, device, "ClockSet") >= 1);

        // Drawing the page sends nothing.
        const size_t writes = Sent(app, device, "ParmWrite");
        QTest::qWait(600);
        QCOMPARE(Sent(app, device, "ParmWrite"), writes);

        // Typed text turns the field red; Escape brings the device's value back.
        // The main cycle leaves the focus in the field the user chose.
        w->activateWindow();
        utc->setFocus();
        QTest::qWait(400);
        QCOMPARE(QApplication::focusWidget(), utc);
        const QColor window = utc->palette().color(QPalette::Base);
        utc->selectAll();
        QTest::keyClicks(utc, QStringLiteral("123"));
        QVERIFY(uitest::Settle(app));
        QCOMPARE(utc->palette().color(QPalette::Base), QColor(Qt::red));
        QTest::keyClick(utc, Qt::Key_Escape);
        QVERIFY(uitest::Settle(app));
        QCOMPARE(utc->text(), QStringLiteral("60"));
        QCOMPARE(utc->palette().color(QPalette::Base), window);
        QCOMPARE(Sent(app, device, "ParmWrite"), writes);
        // Enter sends and shows what the device holds.
        utc->selectAll();
        QTest::keyClicks(utc, QStringLiteral("90"));
        QTest::keyClick(utc, Qt::Key_Return);
        QVERIFY(uitest::Settle(app));
        QCOMPARE(Value(app, device, 3815), 90);
        QCOMPARE(utc->text(), QStringLiteral("90"));

        // The PIN field masks what is typed and shows the state texts again.
        QTRY_COMPARE_WITH_TIMEOUT(pin->text(), QStringLiteral("****"), 5000);
        QCOMPARE(pin->echoMode(), QLineEdit::Normal);
        pin->setFocus();
        QTest::keyClicks(pin, QStringLiteral("4711"));
        QCOMPARE(pin->echoMode(), QLineEdit::Password);
        QCOMPARE(pin->text(), QStringLiteral("4711"));
        QVERIFY(uitest::Settle(app));
        QCOMPARE(pin->palette().color(QPalette::Text), QColor(Qt::red));
        QTest::keyClick(pin, Qt::Key_Return);
        QVERIFY(uitest::Settle(app));
        QVERIFY(uitest::OnDevice(app, [&device] { return device.System().servicePinSet; }));
        QTRY_COMPARE_WITH_TIMEOUT(pin->text(), QStringLiteral("****"), 5000);
        QCOMPARE(pin->echoMode(), QLineEdit::Normal);

        // Declining the restart question leaves the operating mode alone.
        const QList<QRadioButton*> modes = w->findChildren<QRadioButton*>();
        QCOMPARE(modes.size(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(modes[1]->isChecked(), 5000);
        const auto cancelled = uitest::AnswerWhenShown(8);
        modes[3]->click();
        QTRY_VERIFY_WITH_TIMEOUT(cancelled->load(), uitest::kHangMs);
        QVERIFY(uitest::Settle(app));
        QVERIFY(modes[1]->isChecked());
        QCOMPARE(Value(app, device, 6070), 1);
        QCOMPARE(Sent(app, device, "PreRestart"), size_t{0});

        // Shift+F9 writes the dump into the log file.
        QAction* dump = nullptr;
        for (QAction* a : w->actions()) {
            if (a->text() == QStringLiteral("Log everything")) {
                dump = a;
            }
        }
        QVERIFY(dump != nullptr);
        QCOMPARE(dump->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F9));
        dump->trigger();
        QVERIFY(uitest::Settle(app));
        QFile log(dir.filePath(QStringLiteral("Temp/Protocol.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray lines = log.readAll();
        QVERIFY(lines.contains("\r\nusbDeviceSerialNumber=<SIM00001>\r\n"));
        QVERIFY(lines.contains("\r\nSlot[00]  valu=<"));
        QVERIFY(lines.contains(" fwVers=<X01.07>\r\n"));
        QVERIFY(lines.contains("\r\nCurrentDeviceID=<SIM00001>\r\n"));
        QVERIFY(lines.contains("\r\nnProf=<4>\r\n"));
        // The PIN typed above is in no line. The card slot lines are left out:
        // they carry the live measured values, which pass through numbers such
        // as 4711 now and then.
        for (const QByteArray& line : lines.split('\n')) {
            if (!line.startsWith("Slot[")) {
                QVERIFY2(!line.contains("4711"), line.constData());
            }
        }
        log.close();

        // Captions follow the language.
        w->findChild<QPushButton*>(QStringLiteral("BBTN_Lang0"))->click();
        QCOMPARE(basics->title(), QStringLiteral("Zeit und Datum"));
        QCOMPARE(modes[0]->text(), QStringLiteral("Einkanalig"));
        w->findChild<QPushButton*>(QStringLiteral("BBTN_Lang1"))->click();
        QCOMPARE(basics->title(), QStringLiteral("Time and date"));
        QCOMPARE(modes[3]->text(), QStringLiteral("4-quadrant inputs, ext."));

        w->close();
        app.End();
        QDir::setCurrent(QDir::tempPath());
    }

    // What is typed into the UTC field and is no value of it sends nothing:
    // the failure sound, the field shows the device's value again and the
    // note beside the status panels says what the field takes.
    void textThatIsNoValueOfTheUtcFieldWritesNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("note");
        const QString range = QStringLiteral("enter a whole number in -720..840");
        QTest::newRow("letters") << QStringLiteral("12x")
                                 << QStringLiteral("Not a number: ") + range;
        QTest::newRow("beyond 32 bits")
            << QStringLiteral("4294967297") << QStringLiteral("Out of range: ") + range;
        QTest::newRow("below the minimum")
            << QStringLiteral("-721") << QStringLiteral("Out of range: ") + range;
        QTest::newRow("empty") << QString() << QStringLiteral("Empty, nothing sent: ") + range;
    }
    void textThatIsNoValueOfTheUtcFieldWritesNothing() {
        QFETCH(QString, typed);
        QFETCH(QString, note);
        test::ProgramInFolder program("mzt-syspage-junk",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ui::App& app = program.App();
        ui::MainWindow* w = program.Window();
        sim::SimController& device = program.Device();
        auto* utc = w->findChild<QLineEdit*>(QStringLiteral("ED_RDV0UtcDiff"));
        QVERIFY(utc != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(utc->text(), QStringLiteral("60"), 5000);
        QVERIFY(!w->statusNote()->isVisible());
        const size_t writes = Sent(app, device, "ParmWrite");
        w->activateWindow();
        utc->setFocus();
        utc->selectAll();
        QTest::keyClick(utc, Qt::Key_Delete);
        QTest::keyClicks(utc, typed);
        QTest::keyClick(utc, Qt::Key_Return);
        QVERIFY(uitest::Settle(app));
        QCOMPARE(Sent(app, device, "ParmWrite"), writes);
        QCOMPARE(Value(app, device, 3815), 60);
        QCOMPARE(utc->text(), QStringLiteral("60"));
        QVERIFY(w->statusNote()->isVisible());
        QCOMPARE(w->statusNote()->text(), note);
        if (const QByteArray folder = qgetenv("MZT_SCREENSHOTS"); !folder.isEmpty()) {
            QVERIFY(w->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/utc-") +
                                   QString::fromLatin1(QTest::currentDataTag()) +
                                   QStringLiteral(".png")));
        }
    }

    void pinFieldsMaskPastedTextAndEnterSendsIt() {
        test::ProgramInFolder program("mzt-syspin-test",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ui::MainWindow* w = program.Window();
        sim::SimController& device = program.Device();
        ui::App& app = program.App();
        auto* pin = w->findChild<QLineEdit*>(QStringLiteral("ED_RDV0_OemPin"));
        QVERIFY(pin != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        w->activateWindow();

        // Every way text is pasted; a PIN of 0 clears the device's PIN, any
        // other sets it, so the device state shows which digits went out.
        struct Way {
            const char* name;
            std::function<void(QLineEdit*)> paste;
        };
        const Way ways[] = {
            {"Ctrl+V", [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier); }},
            {"context menu",
             [](QLineEdit* f) {
                 std::unique_ptr<QMenu> menu(f->createStandardContextMenu());
                 for (QAction* a : menu->actions()) {
                     // Qt's own menu, untranslated here: "&Paste\tCtrl+V".
                     if (a->text().startsWith(QStringLiteral("&Paste"))) {
                         a->trigger();
                     }
                 }
             }},
            {"paste slot (middle click and drop end here too)", [](QLineEdit* f) { f->paste(); }},
        };
        for (const Way& way : ways) {
            for (const char* digits : {"4711", "0"}) {
                QTRY_VERIFY_WITH_TIMEOUT(
                    pin->text() == QStringLiteral("****") || pin->text() == QStringLiteral("????"),
                    5000);
                QCOMPARE(pin->echoMode(), QLineEdit::Normal);
                pin->setFocus();
                pin->end(false);
                QApplication::clipboard()->setText(QString::fromLatin1(digits));
                way.paste(pin);
                QVERIFY2(pin->echoMode() == QLineEdit::Password, way.name);
                QVERIFY2(!pin->displayText().contains(QString::fromLatin1(digits)), way.name);
                QCOMPARE(pin->text(), QString::fromLatin1(digits));
                QTest::keyClick(pin, Qt::Key_Return);
                QVERIFY(uitest::Settle(app));
                const bool set = std::string(digits) != "0";
                QVERIFY2(
                    uitest::OnDevice(app, [&device] { return device.System().oemPinSet; }) == set,
                    way.name);
            }
        }
        QCOMPARE(Sent(app, device, "PinSet"), size_t{6});
    }
};

QTEST_MAIN(SystemPageTest)
#include "SystemPageTest.moc"
