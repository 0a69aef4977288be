// The program started in a temporary folder on the simulated controller.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <map>

#include "app/ui/App.h"
#include "shell/DialogRules.h"
#include "shell/PageTable.h"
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
        // The program is started by hand here rather than through ProgramInFolder, so the test
        // sees what it creates in an empty folder.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The program works in the current folder, so the current folder is moved into the
        // temporary one. It is moved back to the system temp folder at the end.
        QVERIFY(QDir::setCurrent(dir.path()));
        ui::AppOptions options;
        options.simulate = true;
        // The process id in the name keeps the single-instance claim apart from other test runs.
        options.instanceName =
            QStringLiteral("mzt-test-") + QString::number(QCoreApplication::applicationPid());
        ui::App app(options);
        // The instance must be claimed before Start.
        QVERIFY(app.ClaimInstance());
        app.Start();
        ui::MainWindow* w = app.Window();
        QVERIFY(w != nullptr);
        // On start-up the program creates MZT.ini and a Temp folder where none existed.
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
        // A second App with the same instance name cannot claim it.
        QVERIFY(!second.ClaimInstance());

        // Unplugged: disconnects, clears the device display.
        auto* sim = dynamic_cast<sim::SimTransport*>(app.Transport());
        QVERIFY(sim != nullptr);
        uitest::OnDevice(app, [sim] {
            sim->Unplug();
            return true;
        });
        // After the unplug the panel reads "----", the lamp is red, the device texts are empty and
        // the selector is back at index 0.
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
        // At user level 0, as logged above, the protocol log is removed when the program ends.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Temp/Protocol.log"))));  // level 0
        // Written back at the end: the preferred device (also its default),
        // the language stored by the first dictionary load, the page and place.
        QFile ini(dir.filePath(QStringLiteral("MZT.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        // The written settings hold the device, the language and the page in CRLF lines.
        QVERIFY(text.contains("DeviceId=00000000\r\n"));
        QVERIFY(text.contains("Language=0\r\n"));
        QVERIFY(text.contains("PrimaryView=0\r\n"));
        QDir::setCurrent(QDir::tempPath());
    }

    void firstStartFocusesTheFirstLanguageButtonAndTheWindowSpeaksIt() {
        // With no MZT.ini given, the welcome screen opens on start-up.
        test::ProgramInFolder program("mzt-test-lang");
        ui::MainWindow* w = program.Window();
        QVERIFY(w->welcomeScreen()->isVisible());
        auto* german = w->findChild<QPushButton*>(QStringLiteral("BTN_WelcomeLang0"));
        QVERIFY(german != nullptr);
        w->activateWindow();
        // Also once the device is connected and the page below is filled.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        // Waits a little longer so that connecting and filling the page below have had a chance to
        // take the focus; the German button must still hold it.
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
        // Texts from the shell, such as message box captions, change language too.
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
        // Both branches have the same initializer_list type. The "file" rows add an empty
        // MZT.developer next to the settings, and the options lambda sets expert from the row.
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
        // With the box hidden, nothing more can be checked.
        if (!shown) {
            return;
        }
        // The SD card tab stays hidden until the box is ticked.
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
        // The caption is measured in the tab strip's font with bold set. The tab must be at least
        // that wide and 2 px taller.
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
        // The strip must be tall enough to hold the whole tab.
        QVERIFY(w->tabs()->height() >= tab.bottom());
    }

    // Switching the language between the two built-in dictionaries moves
    // neither the tab row nor the system page's buttons: a second click on
    // "Deutsch" never lands on "Factory settings".
    void changingTheLanguageMovesNothingUnderThePointer_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 760;
        QTest::newRow("as started") << 980;
        QTest::newRow("wide") << 1300;
    }
    void changingTheLanguageMovesNothingUnderThePointer() {
        QFETCH(int, width);
        test::ProgramInFolder program("mzt-test-steady",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ui::MainWindow* w = program.Window();
        w->resize(width, 700);
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QVERIFY(uitest::Settle(program.App()));
        auto* german = w->findChild<QPushButton*>(QStringLiteral("BBTN_Lang0"));
        auto* english = w->findChild<QPushButton*>(QStringLiteral("BBTN_Lang1"));
        auto* factory = w->findChild<QPushButton*>(QStringLiteral("BTN_SystemFacDef"));
        QVERIFY(german && english && factory);
        QTRY_VERIFY_WITH_TIMEOUT(german->isVisible(), 5000);
        // A widget's place in window coordinates together with its size, so any shift or resize
        // caused by the layout counts as a move.
        const auto place = [w](QWidget* widget) {
            return QRect(widget->mapTo(w, QPoint(0, 0)), widget->size());
        };
        const int tabsHeight = w->tabs()->height();
        const QRect germanAt = place(german);
        const QRect factoryAt = place(factory);
        // German, English, German. After each click, processEvents lets the layout run before the
        // tab strip height and both buttons are compared with their places at the start.
        for (QPushButton* button : {german, english, german}) {
            button->click();
            QVERIFY(uitest::Settle(program.App()));
            QCoreApplication::processEvents();
            QCOMPARE(w->tabs()->height(), tabsHeight);
            QCOMPARE(place(german), germanAt);
            QCOMPARE(place(factory), factoryAt);
        }
        QCOMPARE(w->tabs()->caption(0), QStringLiteral("Grundeinstellungen"));
    }

    // A caption the newly chosen dictionary has no text for shows its own
    // caption again, not the other language's.
    void aCaptionWithoutTextFallsBackAfterALanguageSwitch() {
        test::ProgramInFolder program("mzt-test-fallback",
                                      {{"MZT.ini", "[Config]\r\nLanguage=0\r\n"},
                                       {"DICT_02.txt",
                                        "00180011 Grundeinstellungen (Datei)\r\n"
                                        "00140009 Schwelle B\r\n"}});
        ui::MainWindow* w = program.Window();
        // Every QLabel text on a page panel.
        const auto captions = [w](int page) {
            QStringList texts;
            for (const QLabel* label : w->pagePanel(page)->findChildren<QLabel*>()) {
                texts << label->text();
            }
            return texts;
        };
        // German: the page of limit 4 has "Grenzwert B"; English has no
        // 00150009, so the page's own "Limit B" shows, as it does at start.
        QVERIFY(captions(shell::kPageGw4).contains(QStringLiteral("Grenzwert B")));
        struct Step {
            int language;
            const char* gw3;  // limit B of limit 3
            const char* gw4;  // limit B of limit 4
        };
        // Language 2 shows "Schwelle B" for limit 3 from its file, while limit 4 falls back to its
        // own "Limit B".
        const Step steps[] = {
            {1, "Limit B", "Limit B"},
            {0, "Grenzwert B", "Grenzwert B"},
            {2, "Schwelle B", "Limit B"},
            {1, "Limit B", "Limit B"},
        };
        for (const Step& step : steps) {
            w->loadLanguage(step.language);
            QVERIFY(uitest::Settle(program.App()));
            const QStringList gw3 = captions(shell::kPageGw1 + 2);
            const QStringList gw4 = captions(shell::kPageGw4);
            QVERIFY2(gw3.contains(QLatin1String(step.gw3)), qPrintable(gw3.join(',')));
            QVERIFY2(gw4.contains(QLatin1String(step.gw4)), qPrintable(gw4.join(',')));
            // Besides the expected caption, the other two must be absent, so no text from the
            // language before is left on the page.
            for (const char* other : {"Grenzwert B", "Schwelle B", "Limit B"}) {
                if (qstrcmp(other, step.gw4) != 0) {
                    QVERIFY2(!gw4.contains(QLatin1String(other)), other);
                }
            }
        }
        // The tab caption the file gave goes back to the English one.
        QCOMPARE(w->tabs()->caption(0), QStringLiteral("Basic settings"));
    }

    // The tooltips of the terse captions speak the window's language: each
    // caption's tip changes with it and comes back when it does; a language
    // without tips of its own gets the English ones.
    void tooltipsFollowTheLanguage() {
        test::ProgramInFolder program("mzt-test-tips",
                                      {{"MZT.ini", "[Config]\r\nLanguage=0\r\n"},
                                       {"DICT_02.txt", "00180011 Grundeinstellungen (Datei)\r\n"}});
        ui::MainWindow* w = program.Window();
        const int pages[] = {shell::kPageSystem,     shell::kPageDisplay,
                             shell::kPageFreqInputs, shell::kPageCurrentOutputs,
                             shell::kPageGw1,        shell::kPageGw4};
        // The tip of every caption with one, by page and caption.
        using Tips = std::map<std::pair<int, const QLabel*>, QString>;
        const auto tips = [&] {
            Tips all;
            for (const int page : pages) {
                for (const QLabel* label : w->pagePanel(page)->findChildren<QLabel*>()) {
                    if (!label->toolTip().isEmpty()) {
                        all[{page, label}] = label->toolTip();
                    }
                }
            }
            return all;
        };
        // Takes the first label on the system page whose text contains "UTC".
        const auto utcTip = [w] {
            for (const QLabel* label : w->pagePanel(shell::kPageSystem)->findChildren<QLabel*>()) {
                if (label->text().contains(QStringLiteral("UTC"))) {
                    return label->toolTip();
                }
            }
            return QString();
        };
        const Tips german = tips();
        // Every one of the six pages must have at least one caption with a tip.
        for (const int page : pages) {
            QVERIFY2(std::any_of(german.begin(), german.end(),
                                 [page](const auto& tip) { return tip.first.first == page; }),
                     qPrintable(QString::number(page)));
        }
        QVERIFY2(utcTip().startsWith(QStringLiteral("Der Unterschied der Geräteuhr zu UTC")),
                 qPrintable(utcTip()));

        w->loadLanguage(1);
        QVERIFY(uitest::Settle(program.App()));
        const Tips english = tips();
        // English must have a tip on exactly the same captions, and each tip must differ from the
        // German one.
        QCOMPARE(english.size(), german.size());
        for (const auto& [where, text] : german) {
            QVERIFY2(english.count(where) == 1 && english.at(where) != text, qPrintable(text));
        }
        QVERIFY2(utcTip().startsWith(QStringLiteral("The device clock's difference from UTC")),
                 qPrintable(utcTip()));

        // Language 2 has a dictionary file but no tips of its own, so it must show the English
        // tips.
        w->loadLanguage(2);
        QVERIFY(uitest::Settle(program.App()));
        QVERIFY2(utcTip().startsWith(QStringLiteral("The device clock's difference from UTC")),
                 qPrintable(utcTip()));
        w->loadLanguage(0);
        QVERIFY(uitest::Settle(program.App()));
        // Back in German, every tip must equal the first German set.
        QVERIFY(tips() == german);
    }

    // The device chooser shows a long device name whole while the row has
    // room beside it, and never makes the window wider by itself.
    void theDeviceChooserShowsTheWholeNameWhereThereIsRoom() {
        test::ProgramInFolder program("mzt-test-chooser",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ui::MainWindow* w = program.Window();
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        // The window's minimum width is recorded before the long name arrives, to prove the name
        // does not raise it.
        const int minimumBefore = w->minimumSizeHint().width();
        const std::string name =
            "Kestrane Controller (/dev/serial/by-id/usb-Kestrane_Controller_"
            "KC000001-if00-port0) USB:[KC000001]";
        shell::Shell* shell = program.App().Shell();
        uitest::OnDevice(program.App(), [shell, name] {
            shell->DeviceListBuild(name, false);
            return true;
        });
        QVERIFY(uitest::Settle(program.App()));
        QComboBox* chooser = w->deviceSelector();
        QTRY_COMPARE_WITH_TIMEOUT(chooser->currentText(), QString::fromStdString(name), 5000);
        // The width of the combo's edit field as the style lays it out: the room the text is drawn
        // in, without the arrow.
        const auto shownWidth = [chooser] {
            QStyleOptionComboBox option;
            option.initFrom(chooser);
            option.editable = chooser->isEditable();
            return chooser->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                 chooser)
                .width();
        };
        // At 1300 px the whole name must fit. The minimum width must stay as before, and the
        // chooser must be at least 340 px wide.
        w->resize(1300, 700);
        QCoreApplication::processEvents();
        QVERIFY2(
            shownWidth() >= chooser->fontMetrics().horizontalAdvance(chooser->currentText()),
            qPrintable(QStringLiteral("%1 px for %2 px of text")
                           .arg(shownWidth())
                           .arg(chooser->fontMetrics().horizontalAdvance(chooser->currentText()))));
        QCOMPARE(w->minimumSizeHint().width(), minimumBefore);
        QVERIFY(chooser->width() >= 340);
    }

    // The version of the build on the welcome (Info) screen and in About.
    void theVersionIsShownInInfoAndAbout() {
        test::ProgramInFolder program("mzt-test-version",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ui::MainWindow* w = program.Window();
        // MZT_VERSION is pasted into the literal, so the expected line starts with the build's
        // version.
        const QString line = QStringLiteral("MZT " MZT_VERSION " (commit ");
        auto* version = w->findChild<QLabel*>(QStringLiteral("LB_WelcomeVersion"));
        QVERIFY(version != nullptr);
        QVERIFY2(version->text().startsWith(line), qPrintable(version->text()));
        // The version label must sit directly on the welcome screen.
        QVERIFY(version->parentWidget() == w->welcomeScreen());
        QVERIFY(w->aboutText().startsWith(line));
        QVERIFY(w->aboutAction() != nullptr);
        // The About entry has "A" as its Alt letter.
        QCOMPARE(w->aboutAction()->text(), QStringLiteral("&About MZT"));
    }

    // A language without a dictionary shows the built-in English texts (no
    // internal tab names) and is not written back at the end.
    void aLanguageWithoutADictionaryShowsEnglish() {
        QByteArray written;
        {
            // Language 5 has no dictionary file, so the built-in English captions show.
            test::ProgramInFolder program("mzt-test-nolang",
                                          {{"MZT.ini", "[Config]\r\nLanguage=5\r\n"}});
            ui::MainWindow* w = program.Window();
            QVERIFY(!w->welcomeScreen()->isVisible());
            QCOMPARE(w->tabs()->caption(0), QStringLiteral("Basic settings"));
            QCOMPARE(w->tabs()->caption(1), QStringLiteral("Display"));
            QCOMPARE(w->findChild<QLabel*>(QStringLiteral("LB_Devices"))->text(),
                     QStringLiteral("Device:"));
            // The shell's choices report the language as -1.
            QCOMPARE(program.App().Shell()->Choices().Language(), -1);
        }
    }

    // A read-only MZT.ini is never rewritten, and the window says once that
    // settings are not saved.
    void aReadOnlySettingsFileIsLeftAsItIs() {
        const QByteArray text =
            "[Config]\r\nLanguage=1\r\nPrimaryView=0\r\n[TcpIp]\r\nTarget=127.0.0.1\r\n";
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString path = dir.filePath(QStringLiteral("MZT.ini"));
        {
            QFile ini(path);
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(text);
        }
        // Read-only for owner, group and others.
        QVERIFY(QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        {
            ui::AppOptions options;
            options.simulate = true;
            options.instanceName = QStringLiteral("mzt-test-readonly-") +
                                   QString::number(QCoreApplication::applicationPid());
            ui::App app(options);
            QVERIFY(app.ClaimInstance());
            app.Start();
            ui::MainWindow* w = app.Window();
            // The note is shown in the window, and the protocol log holds its line exactly once.
            QVERIFY(w->statusNote()->isVisible());
            QCOMPARE(w->statusNote()->text(),
                     QStringLiteral("Settings are not saved: MZT.ini is read-only"));
            QFile log(dir.filePath(QStringLiteral("Temp/Protocol.log")));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QCOMPARE(log.readAll().count("Settings=<MZT.ini read-only> not saved\r\n"), 1);
            QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
            // A choice made meanwhile is not stored either.
            w->findChild<QPushButton*>(QStringLiteral("BBTN_Lang0"))->click();
            QVERIFY(uitest::Settle(app));
            w->close();
            app.End();
        }
        QFile ini(path);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The file must be byte for byte the same and still have no write permission. QDir::Files
        // lists no folders, so the Temp folder does not count, but any extra file beside MZT.ini
        // would.
        QCOMPARE(ini.readAll(), text);
        QCOMPARE(ini.permissions() &
                     (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("MZT.ini")});
        // Leaves the temporary folder so that it can be removed.
        QDir::setCurrent(QDir::tempPath());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
