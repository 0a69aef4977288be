// The SD card page in the program on the simulated controller: the card,
// partitions and range fields drawn from the device in both languages, the
// hexadecimal fields' colours and Enter, and a format asked twice through
// the message dialog. With MZT_SHOT_DIR set the page is saved as PNG there.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <set>

#include "sdcard/ui/SdCardPageWidget.h"
#include "shell/DialogRules.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/QuitSignals.h"
#include "shell/ui/myMsg.h"
#include "sim/SimController.h"
#include "sim/SimTransport.h"
#include "tests/support/ProgramInFolder.h"

#include "device_side.h"

using namespace mzt;

namespace {

// Waits up to 5 s for the first status panel to read "Link" before touching the shell. Expert mode
// and the tab request go in one posted call, expert mode first, so the request runs with expert
// mode already on. Settle then lets the app process the result before the caller looks at the
// page.
void ShowSdCardPage(test::ProgramInFolder& program) {
    ui::App& app = program.App();
    QTRY_COMPARE_WITH_TIMEOUT(program.Window()->statusPanel(0)->text(), QStringLiteral("Link"),
                              5000);
    app.Post([&app] {
        app.Shell()->SetExpertMode(true);
        app.Shell()->RequestTab(shell::kPageSdCard);
    });
    QVERIFY(uitest::Settle(app));
}

// Sees every change of the card operation buttons' enabled state, so that a
// read-out over in a few milliseconds still shows whether it locked them.
class LockWatch : public QObject {
  public:
    // The filter goes on both buttons at construction, so the watch must be built before the
    // operation is started or the first change of enabled state is missed.
    LockWatch(QPushButton* download, QPushButton* suck) : download_(download), suck_(suck) {
        download_->installEventFilter(this);
        suck_->installEventFilter(this);
    }
    // Once set, it stays true: nothing here resets it, so one instant with both buttons disabled
    // is enough.
    bool bothLocked = false;

  protected:
    // Checks both buttons on every EnabledChange of either one, so the flag is set only when the
    // second button to be disabled is already off. The event is passed on to the base filter, so
    // the buttons still receive it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && !download_->isEnabled() &&
            !suck_->isEnabled()) {
            bothLocked = true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPushButton* download_;
    QPushButton* suck_;
};

// Grabs the widget as it is drawn and saves it under the name given; with MZT_SHOT_DIR unset or
// empty nothing is written and the test runs the same.
void Shoot(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("MZT_SHOT_DIR");
    if (!dir.isEmpty()) {
        w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
    }
}

}  // namespace

class SdCardPageTest : public QObject {
    Q_OBJECT
  private slots:
    void pageShowsTheCardInBothLanguages_data() {
        QTest::addColumn<int>("language");
        // The row value is written as Language= into the [Config] section of MZT.ini: 0 for the
        // German row, 1 for the English row.
        QTest::newRow("German") << 0;
        QTest::newRow("English") << 1;
    }
    void pageShowsTheCardInBothLanguages() {
        QFETCH(int, language);
        const QByteArray ini = "[Config]\r\nLanguage=" + QByteArray::number(language) + "\r\n";
        // Each test uses its own folder name, so the settings and event files of one test never
        // meet another's.
        test::ProgramInFolder program("mzt-sdcard-test", {{"MZT.ini", ini}});
        ShowSdCardPage(program);
        ui::MainWindow* w = program.Window();
        ui::SdCardPageWidget* page = w->pageWidget<ui::SdCardPageWidget>();
        QVERIFY(page != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), 5000);
        // READY on the status label is the sign that the page has read the card; every later check
        // waits for it first.
        QTRY_COMPARE_WITH_TIMEOUT(page->statusLabel()->text(), QStringLiteral("READY"), 5000);
        // The event log has wrapped: its used range is the whole ring.
        QTRY_VERIFY_WITH_TIMEOUT(page->rangeLabel(0)->text().endsWith(QStringLiteral("(00000FFE)")),
                                 5000);
        // Start, end and count are in hexadecimal: 0x0F minus 0x00 plus one gives 0x10 entries.
        QCOMPARE(page->rangeLabel(3)->text(), QStringLiteral("00000000-0000000F (00000010)"));
        QCOMPARE(page->field(sdcard::kFieldTime1)->text(), QStringLiteral("235959"));
        QVERIFY(!page->findChild<QLabel*>(QStringLiteral("IMG_SdcdLogo"))->pixmap().isNull());
        // The cycle refreshes the diagnostic line and the logger lamp.
        auto* diag = page->findChild<QLabel*>(QStringLiteral("LB_SDCardStatusInfo"));
        QTRY_VERIFY_WITH_TIMEOUT(diag->text().startsWith(QStringLiteral("DIAG:(002) ")), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(page->findChild<QLabel*>(QStringLiteral("LB_DLogRun"))->text(),
                                  QStringLiteral("OFF"), 5000);
        Shoot(w, language == 0 ? "sdcard_de.png" : "sdcard_en.png");
    }

    void hexFieldsAndFormatQuestions() {
        test::ProgramInFolder program("mzt-sdcard-test2",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ShowSdCardPage(program);
        ui::App& app = program.App();
        ui::SdCardPageWidget* page = program.Window()->pageWidget<ui::SdCardPageWidget>();
        QTRY_COMPARE_WITH_TIMEOUT(page->statusLabel()->text(), QStringLiteral("READY"), 5000);

        QLineEdit* block = page->field(sdcard::kFieldBlock0);
        block->setFocus();
        block->selectAll();
        // The text is selected first, so the keys replace it; 'G' is not a hexadecimal digit,
        // which turns the field's base colour red.
        QTest::keyClicks(block, QStringLiteral("12G4"));
        QCOMPARE(block->palette().color(QPalette::Base), QColor(255, 0, 0));
        // Enter on the invalid text leaves the field reading 00000000 rather than keeping what was
        // typed.
        QTest::keyClick(block, Qt::Key_Return);
        QCOMPARE(block->text(), QStringLiteral("00000000"));
        QVERIFY(uitest::Settle(app));
        // Reads the value on the device side, so the comparison covers what the page model holds
        // and not only what the line edit shows.
        const std::string held = uitest::OnDevice(app, [&] {
            return program.Window()
                ->pageModel<sdcard::SdCardPageModel>()
                ->View()
                .fields[sdcard::kFieldBlock0];
        });
        QCOMPARE(QString::fromStdString(held), QStringLiteral("00000000"));

        // Format: Yes to the first question, No to the second: nothing sent.
        // Each question is answered once, by its text, whatever the timing.
        std::set<QString> answered;
        QTimer answers;
        // Polls every 5 ms. Between the two questions the dialog can be missing or hidden, so a
        // tick only acts on a visible dialog.
        answers.setInterval(5);
        QObject::connect(&answers, &QTimer::timeout, [&answered] {
            ui::TFRM_Msg* dialog = ui::MessageDialog();
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            const QString text = dialog->TextLabel()->text();
            if (answered.count(text) != 0) {
                return;
            }
            // The first question gets Yes so that the second one is asked at all; the second gets
            // No, which must cancel the format.
            const bool first = text.startsWith(QStringLiteral("Format SD card?"));
            const bool second = text.startsWith(QStringLiteral("Formatting will erase"));
            if (first || second) {
                answered.insert(text);
                dialog->Button(first ? shell::kBtnYes : shell::kBtnNo)->click();
            }
        });
        // Started before the click, so it is already polling when the first question appears, even
        // if click() only returns once the questions are over.
        answers.start();
        page->button("BTN_SdcdFormat")->click();
        // Both questions must have been answered within 10 s; only then is the device log checked.
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), size_t{2}, 10000);
        answers.stop();
        QVERIFY(uitest::Settle(app));
        // Counts SdcFormat entries in the device's log on the device side; zero shows the No to
        // the second question stopped the format before anything was sent.
        const size_t formats = uitest::OnDevice(app, [&] {
            size_t n = 0;
            for (const auto& e : program.Device().Log()) {
                n += e.name == "SdcFormat" ? 1 : 0;
            }
            return n;
        });
        QCOMPARE(formats, size_t{0});
    }

    void downloadWritesTheEventFile() {
        test::ProgramInFolder program("mzt-sdcard-test3",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ShowSdCardPage(program);
        ui::SdCardPageWidget* page = program.Window()->pageWidget<ui::SdCardPageWidget>();
        QTRY_COMPARE_WITH_TIMEOUT(page->statusLabel()->text(), QStringLiteral("READY"), 5000);
        QPushButton* download = page->button("BTN_SdcdDownload");
        // Built before the click so the disabling at the start of the read-out is seen, even if
        // the read-out finishes within a few milliseconds.
        LockWatch lock(download, page->button("BTN_SdcdSuck"));
        download->click();
        auto* last = page->findChild<QLabel*>(QStringLiteral("LB_SdcdLastFile"));
        QTRY_VERIFY_WITH_TIMEOUT(last->text().startsWith(QStringLiteral("OK: ")), 20000);
        // Waiting for the button to come back makes sure the whole lock and unlock cycle has
        // passed before the flag is read.
        QTRY_VERIFY_WITH_TIMEOUT(download->isEnabled(), 5000);
        // While the read-out ran, the card operations could not be started again.
        QVERIFY(lock.bothLocked);
        // Drops the four characters of "OK: "; what remains is the file's full path.
        const QString path = last->text().mid(4);
        QVERIFY(path.startsWith(program.Path("Events/EVENTDATA_")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readLine(), QByteArray("FileType=<QMT_EventData>\r\n"));
        Shoot(program.Window(), "sdcard_download_en.png");
    }

    // A long read-out shows its progress and stops at Cancel: the end
    // message says where and names the file, which is marked incomplete and
    // opens in its folder. A link cut on the way ends the same way, failed.
    void cancelAndLinkCutEndInAMessageNamingTheFile_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("language");
        // Cancel is tried with the German page, the link cut with the English one; both must end
        // in a message that names the file.
        QTest::newRow("Cancel, German") << true << 0;
        QTest::newRow("link cut, English") << false << 1;
    }
    void cancelAndLinkCutEndInAMessageNamingTheFile() {
        QFETCH(bool, cancel);
        QFETCH(int, language);
        const QByteArray ini = "[Config]\r\nLanguage=" + QByteArray::number(language) + "\r\n";
        test::ProgramInFolder program("mzt-sdcard-test4", {{"MZT.ini", ini}});
        ShowSdCardPage(program);
        ui::App& app = program.App();
        ui::MainWindow* w = program.Window();
        // A 1200 px wide window makes the width check below demand at least 400 px for the
        // progress bar.
        w->resize(1200, 900);
        ui::SdCardPageWidget* page = w->pageWidget<ui::SdCardPageWidget>();
        QTRY_COMPARE_WITH_TIMEOUT(page->statusLabel()->text(), QStringLiteral("READY"), 5000);
        QString opened;
        // Clicks on the file buttons are recorded here instead of opening a folder, so the test
        // can compare the folder they ask for.
        page->setOpenFolder([&opened](const QString& folder) { opened = folder; });
        // A slower line, so that the read-out of the whole ring takes a while;
        // or a link that falls silent after 300 more answers.
        app.Post([&app, cancel] {
            auto* t = dynamic_cast<sim::SimTransport*>(app.Transport());
            sim::SimWireModel wire;
            wire.bytesPerSecond = 40000;
            t->SetWireModel(wire);
            if (!cancel) {
                // The drop point is counted from the answers given so far: with 1000 answered, the
                // link falls silent after the 1300th.
                t->Faults().linkDropAfter = static_cast<int>(t->Answered()) + 300;
            }
        });
        QVERIFY(uitest::Settle(app));
        QVERIFY(!page->operationPanel()->isVisible());
        page->button("BTN_SdcdDownload")->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->operationPanel()->isVisible(), 5000);
        // A value of at least 20 means the read-out is under way before it is cancelled or cut.
        // The maximum of 4094 is 0xFFE, the used range of the wrapped event log.
        QTRY_VERIFY_WITH_TIMEOUT(page->operationBar()->value() >= 20, 10000);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("LB_SdcdOperation"))->text(),
                 QStringLiteral("Event log download"));
        QVERIFY(page->operationCount()->text().endsWith(QStringLiteral(" of 4094")));
        QCOMPARE(page->operationBar()->maximum(), 4094);
        QVERIFY(page->operationBar()->width() >= w->width() / 3);
        QVERIFY(page->cancelButton()->isVisible());
        Shoot(w, cancel ? "sdcard_progress_de.png" : "sdcard_progress_linkcut_en.png");
        // Only the Cancel row clicks; in the other row the link drop set above ends the read-out
        // by itself.
        if (cancel) {
            page->cancelButton()->click();
        }
        QLabel* message = page->operationMessage();
        const QString ended = cancel ? QStringLiteral("Event log download cancelled at block ")
                                     : QStringLiteral("Event log download failed at block ");
        QTRY_VERIFY_WITH_TIMEOUT(message->text().startsWith(ended), 20000);
        QVERIFY(!page->cancelButton()->isVisible());
        // A lost link takes the window off the page, so the end is shown in a notice; the failure
        // text prints whether the page was shown and the message so far.
        if (!cancel) {
            // The window left the page when the link was lost: the end is
            // said in a notice, whose button opens the file's folder too.
            QTRY_VERIFY2_WITH_TIMEOUT(page->endNotice() != nullptr,
                                      qPrintable(QStringLiteral("page shown: %1, message: %2")
                                                     .arg(page->isVisible())
                                                     .arg(message->text())),
                                      5000);
            QVERIFY(page->endNotice()->isVisible());
            QCOMPARE(page->endNotice()->text(), message->text());
            Shoot(page->endNotice(), "sdcard_linkcut_notice_en.png");
            page->endNotice()
                ->findChild<QPushButton*>(QStringLiteral("BTN_SdcdNoticeShowFile"))
                ->click();
            QCOMPARE(opened, program.Path("Events"));
            opened.clear();
            // The notice is closed so that the file button's click below is recorded on a cleared
            // value.
            page->endNotice()->close();
        } else {
            QVERIFY(message->isVisible());
            QVERIFY(page->endNotice() == nullptr);
        }
        // The bar stopped short of the last block, so the read-out did not finish.
        QVERIFY(page->operationBar()->value() < 4094);
        const QString marker = QStringLiteral("The file is marked incomplete: ");
        // The marker must be found after the start of the message, which first says where the
        // read-out stopped.
        const int at = message->text().indexOf(marker);
        QVERIFY2(at > 0, qPrintable(message->text()));
        const QString path = message->text().mid(at + marker.size());
        QVERIFY(path.startsWith(program.Path("Events/EVENTDATA_")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file ends in the warning line followed by "\r\n\r\n", so splitting on '\n' leaves
        // the warning with its '\r', then "\r", then an empty piece; the warning is therefore
        // third from the end.
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines.size() > 3);
        QCOMPARE(lines[lines.size() - 3],
                 QByteArray("THERE WERE ERRORS, FILE MAY BE CORRUPTED!\r"));
        QVERIFY(!page->operationFileButton()->isHidden());
        page->operationFileButton()->click();
        QCOMPARE(opened, program.Path("Events"));
        Shoot(w, cancel ? "sdcard_cancelled_de.png" : "sdcard_linkcut_en.png");
    }

    // SIGTERM during a read-out ends the program as File -> Exit does: the
    // read-out stops, its file is marked, the settings are written.
    void terminationSignalEndsLikeExit() {
        test::ProgramInFolder program("mzt-sdcard-test5",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ShowSdCardPage(program);
        ui::App& app = program.App();
        ui::MainWindow* w = program.Window();
        ui::SdCardPageWidget* page = w->pageWidget<ui::SdCardPageWidget>();
        QTRY_COMPARE_WITH_TIMEOUT(page->statusLabel()->text(), QStringLiteral("READY"), 5000);
        // The handler closes the window, which is how File -> Exit ends the program; Install must
        // succeed before the signal is raised.
        ui::QuitSignals quitSignals([w] { w->close(); });
        QVERIFY(quitSignals.Install());
        app.Post([&app] {
            sim::SimWireModel wire;
            wire.bytesPerSecond = 40000;
            dynamic_cast<sim::SimTransport*>(app.Transport())->SetWireModel(wire);
        });
        QVERIFY(uitest::Settle(app));
        page->button("BTN_SdcdDownload")->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->operationBar()->value() >= 20, 10000);
        // Sends SIGTERM to this test process itself; kill returns 0 when the signal was sent.
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);
        // Exactly one signal was taken in by the installed handler.
        QCOMPARE(ui::QuitSignals::Count(), 1);
        // The event file and the settings are read only after the app has ended.
        app.End();
        const QStringList files =
            QDir(program.Path("Events")).entryList({QStringLiteral("EVENTDATA_*")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(program.Path("Events") + QLatin1Char('/') + files[0]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Two CRLFs before and after the warning: the read-out stopped by the termination was
        // marked just as a cancelled one.
        QVERIFY(text.endsWith("\r\n\r\nTHERE WERE ERRORS, FILE MAY BE CORRUPTED!\r\n\r\n"));
        // The end wrote the settings back: the page that was shown.
        QFile ini(program.Path("MZT.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The settings file now carries the view that was shown when the program ended.
        QVERIFY2(ini.readAll().contains("PrimaryView=15"), "the current page is written back");
    }
};

// Q_OBJECT is declared in this .cpp file, so the generated moc file is included at its end.
QTEST_MAIN(SdCardPageTest)
#include "SdCardPageTest.moc"
