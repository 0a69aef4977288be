/*
 * Tests the program's message and input dialogs by asking a real question and acting on the shown
 * dialog from a zero-delay timer that fires inside the dialog's own wait, then checking what the
 * call returned. Each slot gets a fresh 800x600 main window, dialogs created for it, user level 0
 * and a sound player that only records sound numbers into sounds_, and cleanup destroys the
 * dialogs and resets the dialog gate again. The checks cover titles, button texts and layout,
 * answer keys, 8-bit text conversion, sizes that follow the main window, refused nested questions,
 * the fallback standard dialogs, and how shutdown or application exit ends a wait.
 */
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <memory>
#include <vector>

#include "shell/DialogRules.h"
#include "shell/ShellSounds.h"
#include "shell/ui/Dialogs.h"
#include "shell/ui/myInp.h"
#include "shell/ui/myMsg.h"

using namespace mzt::ui;
namespace sh = mzt::shell;

namespace {

// Closes whatever still waits, so that a failed check inside a wait cannot
// leave the test hanging.
void Unblock() {
    // Three separate checks: an unanswered message dialog, an unanswered input dialog, and any
    // other modal widget, such as the QMessageBox or QInputDialog of the fallback, are each closed
    // so that the pending ShowMessageDialog or InputText call can return.
    if (TFRM_Msg* m = MessageDialog(); m && m->isVisible() && !m->Answered()) {
        m->close();
    }
    if (TFRM_Inp* i = InputDialog(); i && i->isVisible() && !i->Answered()) {
        i->close();
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
        modal->close();
    }
}

// Runs `f` once the dialog's wait has started.
void WhileWaiting(std::function<void()> f, bool unblock = true) {
    // A zero-delay single shot only fires when an event loop runs again, here the loop inside
    // ShowMessageDialog or InputText, so f sees the dialog already shown; a failed QVERIFY in f
    // returns from f early and Unblock still runs after it, while unblock is false where f ends
    // the wait itself by shutdown or exit.
    QTimer::singleShot(0, [f = std::move(f), unblock] {
        f();
        if (unblock) {
            Unblock();
        }
    });
}

// Press and release are sent synchronously to w itself rather than to the focus widget, so a test
// can show that an answer key works whichever button gets it; text carries the character for keys
// that answer by letter.
void Key(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QMainWindow> main_;
    // Sound numbers played by the dialogs, in order, for the checks on refused nested questions.
    std::vector<int> sounds_;

  private slots:
    // The gate is reset here as well as in cleanup, so a DialogsShutdown left over from
    // quittingEndsTheWait cannot make the next slot's questions return 0 unasked.
    void init() {
        sh::TheDialogGate().Reset();
        main_ = std::make_unique<QMainWindow>();
        main_->setGeometry(0, 0, 800, 600);
        DialogsCreate(main_.get());
        DialogsSetUserLevel(0);
        sounds_.clear();
        DialogsSetSoundPlayer([this](int s) { sounds_.push_back(s); });
    }

    void cleanup() {
        DialogsDestroy();
        main_.reset();
        sh::TheDialogGate().Reset();
    }

    void confirmationWithYesNoCancel() {
        bool checked = false;
        WhileWaiting([&] {
            TFRM_Msg* d = MessageDialog();
            QVERIFY(d->isVisible());
            QCOMPARE(d->windowTitle(), QStringLiteral("Bestätigung"));
            QCOMPARE(sh::DialogsOpenCount(), 1);
            QPushButton* ja = d->Button(sh::kBtnYes);
            QPushButton* nein = d->Button(sh::kBtnNo);
            QPushButton* abbruch = d->Button(sh::kBtnCancel);
            QCOMPARE(ja->text(), QStringLiteral("Ja"));
            QCOMPARE(nein->text(), QStringLiteral("Nein"));
            QCOMPARE(abbruch->text(), QStringLiteral("Abbruch"));
            QVERIFY(ja->isVisibleTo(d) && nein->isVisibleTo(d) && abbruch->isVisibleTo(d));
            QVERIFY(!d->Button(sh::kBtnOk)->isVisibleTo(d));
            // Left to right Ja, Nein, Abbruch, right-aligned with equal gaps.
            QVERIFY(ja->geometry().right() < nein->geometry().left());
            QVERIFY(nein->geometry().right() < abbruch->geometry().left());
            // QRect::right() is left + width - 1, hence the extra 1: a Nein ending at pixel 199
            // and an Abbruch starting at 208 leave a gap of 8, and the dialog's last column, width
            // - 1, must then lie 8 pixels past Abbruch's right edge.
            int gap = abbruch->geometry().left() - nein->geometry().right() - 1;
            QCOMPARE(d->width() - 1 - abbruch->geometry().right(), gap);
            QVERIFY(d->IconLabel()->isVisibleTo(d));
            // With the icon visible the text starts at 56; without it, as in
            // otherKindHasNoIconAndTheAppTitle, it starts at 8.
            QCOMPARE(d->TextLabel()->x(), 56);
            // The focus rests on "Nein"; N answers 7 whichever button has it.
            QCOMPARE(d->focusWidget(), nein);
            Key(ja, Qt::Key_N, QStringLiteral("n"));
            checked = true;
        });
        // The answers seen in this slot are 7 for Nein, 6 for Ja, 2 for Abbruch or Escape and 1
        // for Ok.
        QCOMPARE(ShowMessageDialog("Delete all?", sh::kMsgConfirmation, 11), 7);
        QVERIFY(checked);
        QVERIFY(!MessageDialog()->isVisible());
        QCOMPARE(sh::DialogsOpenCount(), 0);

        // Escape answers 2 even when sent to Ja, because this dialog shows Abbruch.
        WhileWaiting([] { Key(MessageDialog()->Button(sh::kBtnYes), Qt::Key_Escape); });
        QCOMPARE(ShowMessageDialog("Delete all?", sh::kMsgConfirmation, 11), 2);

        WhileWaiting([] { Key(MessageDialog()->Button(sh::kBtnNo), Qt::Key_J, "J"); });
        QCOMPARE(ShowMessageDialog("Delete all?", sh::kMsgConfirmation, 11), 6);

        // Enter and Space activate the focused button; clicks answer their number.
        WhileWaiting([] { Key(MessageDialog()->Button(sh::kBtnCancel), Qt::Key_Return); });
        QCOMPARE(ShowMessageDialog("x", sh::kMsgConfirmation, 11), 2);
        WhileWaiting([] { Key(MessageDialog()->Button(sh::kBtnOk), Qt::Key_Space, " "); });
        QCOMPARE(ShowMessageDialog("x", sh::kMsgConfirmation, 12), 1);
        WhileWaiting([] { MessageDialog()->Button(sh::kBtnYes)->click(); });
        QCOMPARE(ShowMessageDialog("x", sh::kMsgConfirmation, 3), 6);
    }

    // With Ok alone, Escape, J and N change nothing and the dialog stays open; closing the window
    // is the only other way out and answers 2.
    void okAloneIgnoresEscapeAndCloseAnswersCancel() {
        bool stillOpen = false;
        WhileWaiting([&] {
            TFRM_Msg* d = MessageDialog();
            QCOMPARE(d->focusWidget(), d->Button(sh::kBtnOk));
            Key(d->Button(sh::kBtnOk), Qt::Key_Escape);
            Key(d->Button(sh::kBtnOk), Qt::Key_J, "j");
            Key(d->Button(sh::kBtnOk), Qt::Key_N, "n");
            QVERIFY(!d->Answered());
            stillOpen = d->isVisible();
            d->close();
        });
        QCOMPARE(ShowMessageDialog("Done.", sh::kMsgInformation, 4), 2);
        QVERIFY(stillOpen);
        QCOMPARE(MessageDialog()->windowTitle(), QStringLiteral("Information"));
    }

    void otherKindHasNoIconAndTheAppTitle() {
        // For kind kMsgOther the title is the application name, so it is set before the question
        // is asked.
        QCoreApplication::setApplicationName(QStringLiteral("MZT"));
        WhileWaiting([] {
            TFRM_Msg* d = MessageDialog();
            QCOMPARE(d->windowTitle(), QStringLiteral("MZT"));
            QVERIFY(!d->IconLabel()->isVisibleTo(d));
            QCOMPARE(d->TextLabel()->x(), 8);
            QCOMPARE(d->TextLabel()->width(), d->width() - 16);
            d->Button(sh::kBtnOk)->click();
        });
        QCOMPARE(ShowMessageDialog("Plain", sh::kMsgOther, 4), 1);
        // Kind 0 must title the dialog Warnung and kind 1 Fehler.
        for (int kind : {0, 1}) {
            QString title;
            WhileWaiting([&] {
                title = MessageDialog()->windowTitle();
                MessageDialog()->Button(sh::kBtnOk)->click();
            });
            QCOMPARE(ShowMessageDialog("x", kind, 4), 1);
            QCOMPARE(title, kind == 0 ? QStringLiteral("Warnung") : QStringLiteral("Fehler"));
        }
    }

    void textLinesAndPlainText() {
        QString oneLine, twoLines, markup;
        int oneHeight = 0, lineSpacing = 0;
        WhileWaiting([&] {
            oneLine = MessageDialog()->TextLabel()->text();
            oneHeight = MessageDialog()->TextLabel()->height();
            lineSpacing = QFontMetrics(MessageDialog()->TextLabel()->font()).lineSpacing();
            MessageDialog()->close();
        });
        // A one-line text is padded with two newlines, so the label must be at least three line
        // spacings tall, with two pixels of leeway.
        ShowMessageDialog("Format the card?", 3, 12);
        QCOMPARE(oneLine, QStringLiteral("Format the card?\n\n"));
        QVERIFY2(oneHeight >= 3 * lineSpacing - 2, qPrintable(QString::number(oneHeight)));

        WhileWaiting([&] {
            twoLines = MessageDialog()->TextLabel()->text();
            MessageDialog()->close();
        });
        // A carriage return becomes a newline, and a text that already has two lines gets no
        // padding.
        ShowMessageDialog("Reset to factory settings?\rAll settings will be lost!", 3, 12);
        QCOMPARE(twoLines,
                 QStringLiteral("Reset to factory settings?\nAll settings will be lost!"));

        // Device and dictionary texts are never rich text; 8-bit bytes are
        // Windows-1252.
        WhileWaiting([&] {
            QCOMPARE(MessageDialog()->TextLabel()->textFormat(), Qt::PlainText);
            markup = MessageDialog()->TextLabel()->text();
            MessageDialog()->close();
        });
        // The tags must appear literally, and the trailing carriage return gives a single newline,
        // so no padding is added here either.
        ShowMessageDialog("<b>Ger\xE4t</b> \x80\r", 2, 4);
        QCOMPARE(markup, QStringLiteral("<b>Gerät</b> €\n"));
    }

    void eightBitTextsRoundTrip() {
        std::string all;
        // Every byte from 1 to 255 must survive FromText8 followed by ToText8 unchanged; a
        // character outside the 8-bit set, like the arrow below, turns into a question mark.
        for (int b = 1; b < 256; ++b) {
            all += static_cast<char>(b);
        }
        QCOMPARE(ToText8(FromText8(all)), all);
        QCOMPARE(FromText8("\x80\x8A\x9F\xE4"), QStringLiteral("€ŠŸä"));
        QCOMPARE(ToText8(QStringLiteral("€ → ä")), std::string("\x80 ? \xE4"));
    }

    void sizesFollowTheMainWindow() {
        QScreen* screen = main_->screen();
        QVERIFY(screen);
        const QSize s = screen->geometry().size();
        struct Seen {
            int msgWidth, inpWidth, msgFont, inpFont;
        };
        auto measure = [&](int w, int h) {
            main_->setGeometry(0, 0, w, h);
            Seen seen{};
            WhileWaiting([&] {
                seen.msgWidth = MessageDialog()->width();
                seen.msgFont = MessageDialog()->TextLabel()->font().pointSize();
                MessageDialog()->close();
            });
            ShowMessageDialog("Size?", 3, 12);
            WhileWaiting([&] {
                seen.inpWidth = InputDialog()->width();
                seen.inpFont = InputDialog()->Field()->font().pointSize();
                // Escape cancels the input dialog, so InputText returns and measure can go on.
                Key(InputDialog()->Field(), Qt::Key_Escape);
            });
            std::string text = "1";
            InputText("Size", "Size?", text);
            return seen;
        };
        // The dialogs are measured once for a window of half the screen and once for the whole
        // screen, and both must match DlgScaleFor; on an 800x600 screen that is a width of 280 and
        // 8 points, then 560 and 25 points, the width doubling to within one pixel of rounding.
        const int w1 = s.width() / 2, h1 = s.height() / 2;
        Seen small = measure(w1, h1);
        Seen large = measure(2 * w1, 2 * h1);
        sh::DlgScale e1 = sh::DlgScaleFor({w1, h1}, {s.width(), s.height()});
        sh::DlgScale e2 = sh::DlgScaleFor({2 * w1, 2 * h1}, {s.width(), s.height()});
        QCOMPARE(small.msgWidth, e1.width);
        QCOMPARE(small.inpWidth, e1.width);
        QCOMPARE(large.msgWidth, e2.width);
        QCOMPARE(large.inpWidth, e2.width);
        QVERIFY(qAbs(large.msgWidth - 2 * small.msgWidth) <= 1);
        QCOMPARE(small.msgFont, e1.fontPoints);
        QCOMPARE(large.msgFont, e2.fontPoints);
        QCOMPARE(small.inpFont, e1.fontPoints);
        QVERIFY(large.msgFont > small.msgFont);
        QVERIFY(small.msgFont >= 8 && large.msgFont <= 30);
        if (s == QSize(800, 600)) {
            QCOMPARE(small.msgWidth, 280);
            QCOMPARE(small.msgFont, 8);
            QCOMPARE(large.msgWidth, 560);
            QCOMPARE(large.msgFont, 25);
        }
    }

    void yellowTextAboveLevelTwo() {
        // Levels 2 and 3 bracket the rule: only level 3 gives both the message text and the input
        // prompt a yellow background.
        for (int level : {2, 3}) {
            DialogsSetUserLevel(level);
            QColor msgBg, inpBg;
            WhileWaiting([&] {
                msgBg = MessageDialog()->TextLabel()->palette().color(QPalette::Window);
                MessageDialog()->close();
            });
            ShowMessageDialog("x", 2, 4);
            WhileWaiting([&] {
                inpBg = InputDialog()->PromptLabel()->palette().color(QPalette::Window);
                InputDialog()->close();
            });
            std::string t;
            InputText("t", "p", t);
            QCOMPARE(msgBg == QColor(Qt::yellow), level > 2);
            QCOMPARE(inpBg == QColor(Qt::yellow), level > 2);
        }
    }

    // The initial text is shown fully selected with the focus in the field; typing 77 and then
    // pressing Escape cancels, so InputText returns false and text keeps 3815.
    void inputAnswers() {
        std::string text = "3815";
        WhileWaiting([] {
            TFRM_Inp* d = InputDialog();
            QCOMPARE(d->windowTitle(), QStringLiteral("Find object"));
            QCOMPARE(d->PromptLabel()->text(),
                     QStringLiteral("Please enter a valid object number"));
            QCOMPARE(d->Field()->text(), QStringLiteral("3815"));
            QCOMPARE(d->Field()->selectedText(), QStringLiteral("3815"));
            QCOMPARE(d->focusWidget(), d->Field());
            QCOMPARE(d->CancelButton()->text(), QStringLiteral("Abbruch"));
            QCOMPARE(d->OkButton()->text(), QStringLiteral("Ok"));
            QVERIFY(d->CancelButton()->x() < d->OkButton()->x());
            QCOMPARE(sh::DialogsOpenCount(), 1);
            QTest::keyClicks(d->Field(), "77");
            Key(d->Field(), Qt::Key_Escape);
        });
        QVERIFY(!InputText("Find object", "Please enter a valid object number", text));
        QCOMPARE(text, std::string("3815"));
        QCOMPARE(sh::DialogsOpenCount(), 0);

        WhileWaiting([] {
            InputDialog()->Field()->clear();
            Key(InputDialog()->Field(), Qt::Key_Return);
        });
        // An empty field confirmed with Return is a valid answer: true with an empty string.
        QVERIFY(InputText("t", "p", text));
        QCOMPARE(text, std::string());

        WhileWaiting([] {
            InputDialog()->Field()->setText(QStringLiteral("Größe €"));
            InputDialog()->OkButton()->click();
        });
        QVERIFY(InputText("t", "p", text));
        // The typed text is handed back as 8-bit bytes, the same conversion that
        // eightBitTextsRoundTrip checks.
        QCOMPARE(text, std::string("Gr\xF6\xDF"
                                   "e \x80"));

        WhileWaiting([] {
            InputDialog()->Field()->setText(QStringLiteral("changed"));
            InputDialog()->CancelButton()->click();
        });
        // Both Abbruch and closing the window return false and keep the previous answer, whatever
        // was typed.
        QVERIFY(!InputText("t", "p", text));
        QCOMPARE(text, std::string("Gr\xF6\xDF"
                                   "e \x80"));

        WhileWaiting([] {
            InputDialog()->Field()->setText(QStringLiteral("changed"));
            InputDialog()->close();
        });
        QVERIFY(!InputText("t", "p", text));
        QVERIFY(!InputDialog()->isVisible());
    }

    void maskedInputForSecrets() {
        std::string pin = "";
        bool masked = false;
        WhileWaiting([&] {
            masked = InputDialog()->Field()->echoMode() == QLineEdit::Password;
            QTest::keyClicks(InputDialog()->Field(), "4711");
            Key(InputDialog()->Field(), Qt::Key_Enter);
        });
        // InputMode::kMasked puts the field in password echo mode, and a plain InputText
        // afterwards must switch it back.
        QVERIFY(InputText("PIN", "Service PIN", pin, InputMode::kMasked));
        QVERIFY(masked);
        QCOMPARE(pin, std::string("4711"));
        // Nothing of the secret stays in the hidden dialog.
        QVERIFY(InputDialog()->Field()->text().isEmpty());
        // After the masked answer both the field and Result() are empty, so the secret stays only
        // in pin.
        QVERIFY(InputDialog()->Result().empty());

        WhileWaiting([&] {
            masked = InputDialog()->Field()->echoMode() == QLineEdit::Password;
            InputDialog()->close();
        });
        std::string plain;
        InputText("t", "p", plain);
        QVERIFY(!masked);
    }

    void secondQuestionWhileOneWaitsIsRefused() {
        int nestedMsg = -1, nestedMsgFromInput = -1;
        bool nestedInp = true;
        std::string nestedText = "keep";
        WhileWaiting([&] {
            // Both nested calls are refused at once while the first question waits: the message
            // answers 2, the input returns false and leaves nestedText as it was.
            nestedMsg = ShowMessageDialog("second", 3, 11);
            nestedInp = InputText("second", "p", nestedText);
            QCOMPARE(sh::DialogsOpenCount(), 1);
            // The first question is still open and unanswered.
            QVERIFY(MessageDialog()->isVisible());
            QVERIFY(!MessageDialog()->Answered());
            MessageDialog()->Button(sh::kBtnYes)->click();
        });
        QCOMPARE(ShowMessageDialog("first", 3, 11), 6);
        QCOMPARE(nestedMsg, 2);
        QVERIFY(!nestedInp);
        QCOMPARE(nestedText, std::string("keep"));
        // Each refused question plays one key sound, so two refusals give two SND_KEY and the
        // answered first question adds none.
        QCOMPARE(sounds_, (std::vector<int>{sh::SND_KEY, sh::SND_KEY}));

        // The same while the input dialog waits.
        sounds_.clear();
        std::string text = "a";
        WhileWaiting([&] {
            nestedMsgFromInput = ShowMessageDialog("second", 2, 4);
            // A refused question never shows the message dialog over the waiting input dialog.
            QVERIFY(!MessageDialog()->isVisible());
            Key(InputDialog()->Field(), Qt::Key_Return);
        });
        QVERIFY(InputText("t", "p", text));
        QCOMPARE(nestedMsgFromInput, 2);
        QCOMPARE(sounds_, (std::vector<int>{sh::SND_KEY}));
    }

    void quittingEndsTheWait() {
        bool waited = false;
        WhileWaiting(
            [&] {
                waited = MessageDialog()->isVisible();
                // The shutdown ends the wait with answer 0, so the click that follows must not
                // turn into 6, and Unblock is left out because the shutdown alone has to end the
                // wait.
                DialogsShutdown();
                // An answer that comes after the shutdown does not count.
                MessageDialog()->Button(sh::kBtnYes)->click();
            },
            false);
        QCOMPARE(ShowMessageDialog("Quit?", 3, 11), 0);
        QVERIFY(waited);
        QVERIFY(!MessageDialog()->isVisible());
        QCOMPARE(sh::DialogsOpenCount(), 0);

        // New questions are not asked any more.
        QCOMPARE(ShowMessageDialog("later", 3, 11), 0);
        std::string text = "unchanged";
        QVERIFY(!InputText("t", "p", text));
        QCOMPARE(text, std::string("unchanged"));
        QVERIFY(!InputDialog()->isVisible());

        // Quitting while the input dialog waits: false, text unchanged.
        sh::TheDialogGate().Reset();
        WhileWaiting(
            [] {
                InputDialog()->Field()->setText(QStringLiteral("typed"));
                DialogsShutdown();
                InputDialog()->OkButton()->click();
            },
            false);
        QVERIFY(!InputText("t", "p", text));
        QCOMPARE(text, std::string("unchanged"));
        QCOMPARE(sh::DialogsOpenCount(), 0);
    }

    // With the dialogs destroyed, questions fall back to QMessageBox and QInputDialog; these keep
    // the German title and the same answer numbers, with Nein still giving 7.
    void fallbackBeforeTheDialogsExist() {
        DialogsDestroy();
        QVERIFY(MessageDialog() == nullptr);
        QString title;
        WhileWaiting([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == QStringLiteral("Nein")) {
                    b->click();
                }
            }
        });
        QCOMPARE(ShowMessageDialog("Early?", 3, 11), 7);
        QCOMPARE(title, QStringLiteral("Bestätigung"));

        WhileWaiting([] {
            auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QCOMPARE(dlg->textValue(), QStringLiteral("old"));
            dlg->setTextValue(QStringLiteral("new"));
            dlg->accept();
        });
        std::string text = "old";
        QVERIFY(InputText("t", "p", text));
        QCOMPARE(text, std::string("new"));

        WhileWaiting([] {
            auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            // Rejecting the fallback input returns false and keeps the text from the answer
            // before.
            dlg->reject();
        });
        QVERIFY(!InputText("t", "p", text));
        QCOMPARE(text, std::string("new"));
    }

    // Last: after the application's exit no later event loop runs.
    void applicationExitEndsTheWait() {
        // The application's own exit ends every event loop, ours too.
        WhileWaiting([] { QCoreApplication::exit(0); }, false);
        // The exit ends the dialog's wait with answer 0 and leaves no dialog counted as open.
        QCOMPARE(ShowMessageDialog("x", 3, 11), 0);
        QCOMPARE(sh::DialogsOpenCount(), 0);
    }
};

// QTEST_MAIN provides the QApplication that the dialogs, timers and modal loops run in.
QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
