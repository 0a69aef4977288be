// Working the window by keyboard: the Info screen's keys, keys that move
// through an edit without changing it, and the menus' Alt letters in both
// languages.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>
#include <map>
#include <vector>

#include "app/ui/App.h"
#include "pages/ui/BoundLineEdit.h"
#include "shell/Colours.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/TabStrip.h"
#include "tests/support/ProgramInFolder.h"

#include "device_side.h"

using namespace mzt;

namespace {

// Builds the smallest settings file the program is started with, using CRLF line ends: Ini(1)
// gives "[Config]\r\nLanguage=1\r\n". The menu test uses 0 for German and 1 for English.
QByteArray Ini(int language) {
    return "[Config]\r\nLanguage=" + QByteArray::number(language) + "\r\n";
}

// Only the Base role counts, and only pure red (255, 0, 0) matches, so any other shade reads as
// not red.
bool IsRed(const QWidget* w) {
    return w->palette().color(QPalette::Base) == QColor(Qt::red);
}

// The Alt letter of a menu text: the character after a single "&"; 0 when
// there is none or more than one.
QChar Mnemonic(const QString& text) {
    // Trace for "&&Save &As": at i=0 the pair "&&" is an escaped ampersand, so it is skipped
    // without counting. At "&A" the letter is 'a' and found becomes 1, so 'a' is returned. "&File
    // &Edit" finds two letters and returns a null QChar. A lone "&" at the very end is ignored
    // because the loop needs a character after it.
    QChar letter;
    int found = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&')) {
                // Lowercased so that "&F" and "&f" in one menu count as the same letter.
                letter = text[i + 1].toLower();
                ++found;
            }
            // Skips the character after every '&', so the second '&' of "&&" is never taken as the
            // start of a new mnemonic.
            ++i;
        }
    }
    return found == 1 ? letter : QChar();
}

// Every entry of `actions` has one Alt letter, each letter once.
void CheckMnemonics(const QString& where, const QList<QAction*>& actions) {
    // Maps each letter to the first entry text that used it, so a clash message can name both
    // entries.
    std::map<QChar, QString> seen;
    for (QAction* a : actions) {
        // Separators carry no text and have no letter to check.
        if (a->isSeparator()) {
            continue;
        }
        const QChar letter = Mnemonic(a->text());
        // Inside this helper, a failed QVERIFY2 returns only from CheckMnemonics. Qt Test still
        // records the failure, but the calling slot goes on running.
        QVERIFY2(!letter.isNull(), qPrintable(where + QStringLiteral(": \"") + a->text() +
                                              QStringLiteral("\" has no Alt letter")));
        // emplace never overwrites. When fresh is false, the letter was already taken, and it
        // points at the earlier entry named in the message.
        const auto [it, fresh] = seen.emplace(letter, a->text());
        QVERIFY2(fresh, qPrintable(where + QStringLiteral(": \"") + a->text() +
                                   QStringLiteral("\" and \"") + it->second +
                                   QStringLiteral("\" share their Alt letter")));
    }
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
  private slots:
    // The key is stored as int and cast back to Qt::Key when it is sent.
    void infoClosesWithEnterAndEscape_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void infoClosesWithEnterAndEscape() {
        QFETCH(int, key);
        // Starts a program in its own folder with English already chosen, so the welcome screen
        // does not open on start-up.
        test::ProgramInFolder program("mzt-keys-info", {{"MZT.ini", Ini(1)}});
        ui::App& app = program.App();
        ui::MainWindow* w = program.Window();
        w->activateWindow();
        // "Link" in the first status panel means the simulated controller is connected. The wait
        // allows up to 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        QVERIFY(uitest::Settle(app));
        // The screen must be closed here, so that the opening below is the only one and the
        // keyboard close is what gets tested.
        QVERIFY(!w->welcomeScreen()->isVisible());
        // The screen is opened through the shell's state rather than by a click, so that only the
        // closing is done from the keyboard. The lambda returns true because OnDevice hands back
        // what the lambda returns.
        uitest::OnDevice(app, [&] {
            app.Shell()->SetWelcomeOpen(true);
            return true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(w->welcomeScreen()->isVisible(), 5000);
        // Wherever the focus is on the screen.
        QTest::keyClick(w, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != nullptr);
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        QVERIFY(uitest::Settle(app));
        QTRY_VERIFY_WITH_TIMEOUT(!w->welcomeScreen()->isVisible(), 5000);
        // Besides the widget being hidden, the shell's own view must also say the screen is
        // closed.
        QVERIFY(uitest::OnDevice(app, [&] { return !app.Shell()->View().welcomeOpen; }));
    }

    // The edit turns red only when its text changes: moving through it
    // leaves it as it is, on the system page and in a bound edit alike.
    void navigationKeysLeaveAnEditUnchanged() {
        test::ProgramInFolder program("mzt-keys-fields", {{"MZT.ini", Ini(1)}});
        ui::App& app = program.App();
        ui::MainWindow* w = program.Window();
        // Both edits are looked up by object name. The QVERIFY stops the test if either is
        // missing.
        auto* utc = w->findChild<QLineEdit*>(QStringLiteral("ED_RDV0UtcDiff"));
        auto* pin = w->findChild<QLineEdit*>(QStringLiteral("ED_RDV0_SrvPin"));
        QVERIFY(utc != nullptr && pin != nullptr);
        w->activateWindow();
        // Waits until the device values have arrived: "60" for the UTC difference and the masked
        // "****" for the service pin.
        QTRY_COMPARE_WITH_TIMEOUT(utc->text(), QStringLiteral("60"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(pin->text(), QStringLiteral("****"), 5000);
        // The pin's red state is read from the shell's view colour, not from the edit's palette.
        const auto pinRed = [&] {
            return uitest::OnDevice(
                app, [&] { return app.Shell()->View().servicePinColour == shell::kRgbRed; });
        };
        // Each navigation key is pressed in both edits before settling. Afterwards neither may be
        // red, and the UTC text must still read "60".
        for (const auto& [name, key] : uitest::NavigationKeys()) {
            utc->setFocus();
            QTest::keyClick(utc, key);
            pin->setFocus();
            QTest::keyClick(pin, key);
            QVERIFY(uitest::Settle(app));
            QVERIFY2(!IsRed(utc), name);
            QCOMPARE(utc->text(), QStringLiteral("60"));
            QVERIFY2(!pinRed(), name);
        }
        // A real change as a counter-check: End then 5 turns "60" into "605", which must turn the
        // edit red. This shows the checks above could fail.
        utc->setFocus();
        QTest::keyClick(utc, Qt::Key_End);
        QTest::keyClick(utc, Qt::Key_5);
        QVERIFY(uitest::Settle(app));
        QVERIFY(IsRed(utc));
        pin->setFocus();
        QTest::keyClick(pin, Qt::Key_1);
        QVERIFY(uitest::Settle(app));
        QVERIFY(pinRed());

        // A bound edit on its own, outside the window, shown with the text "12".
        ui::BoundLineEdit bound;
        bound.showEdit({"12", false});
        int typed = 0;
        // Counts typed emissions. No navigation key may emit it, and one digit must emit it
        // exactly once (checked below).
        connect(&bound, &ui::BoundLineEdit::typed, this, [&typed] { ++typed; });
        bound.show();
        for (const auto& [name, key] : uitest::NavigationKeys()) {
            QTest::keyClick(&bound, key);
            QVERIFY2(!IsRed(&bound), name);
        }
        QCOMPARE(typed, 0);
        QTest::keyClick(&bound, Qt::Key_3);
        QVERIFY(IsRed(&bound));
        QCOMPARE(typed, 1);
    }

    // From the system page: forward to the display page, back round the
    // row to the last visible tab (hidden pages are skipped).
    void pagesSwitchFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("onTabRow");
        QTest::addColumn<QString>("caption");
        // Modifiers are stored as int, like the key, and cast back to Qt::KeyboardModifiers when
        // sent.
        const int ctrl = int(Qt::ControlModifier);
        const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << false << "Display";
        QTest::newRow("Ctrl+PgDown") << int(Qt::Key_PageDown) << ctrl << false << "Display";
        // Qt reports Shift+Tab as Key_Backtab, so that is the key sent together with the Shift
        // modifier.
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << ctrlShift << false << "Fieldbus";
        QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << ctrl << false << "Fieldbus";
        // Rows with onTabRow send plain arrows to the tab strip itself. The other rows send their
        // shortcut to the UTC edit, which shows the shortcut works from inside a page.
        QTest::newRow("Right on the tabs") << int(Qt::Key_Right) << 0 << true << "Display";
        QTest::newRow("Left on the tabs") << int(Qt::Key_Left) << 0 << true << "Fieldbus";
    }
    void pagesSwitchFromTheKeyboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, onTabRow);
        QFETCH(QString, caption);
        test::ProgramInFolder program("mzt-keys-tabs", {{"MZT.ini", Ini(1)}});
        ui::App& app = program.App();
        ui::MainWindow* w = program.Window();
        auto* utc = w->findChild<QLineEdit*>(QStringLiteral("ED_RDV0UtcDiff"));
        QVERIFY(utc != nullptr);
        w->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(utc->text(), QStringLiteral("60"), 5000);
        QVERIFY(uitest::Settle(app));
        // Starts on tab 0, the system page. Forward must reach "Display"; backward wraps to
        // "Fieldbus", the last visible tab.
        QCOMPARE(w->tabs()->current(), 0);
        QWidget* target = onTabRow ? static_cast<QWidget*>(w->tabs()) : utc;
        target->setFocus();
        QTest::keyClick(target, static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));
        QVERIFY(uitest::Settle(app));
        QTRY_COMPARE_WITH_TIMEOUT(w->tabs()->caption(w->tabs()->current()), caption, 5000);
        // The tab reached must be a visible one, which proves hidden tabs were skipped.
        QVERIFY(w->tabs()->isTabVisible(w->tabs()->current()));
    }

    void menusHaveOneAltLetterPerEntryInBothLanguages_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("German") << 0;
        QTest::newRow("English") << 1;
    }
    void menusHaveOneAltLetterPerEntryInBothLanguages() {
        QFETCH(int, language);
        test::ProgramInFolder program("mzt-keys-menus", {{"MZT.ini", Ini(language)}});
        ui::MainWindow* w = program.Window();
        QVERIFY(uitest::Settle(program.App()));
        const QList<QAction*> menus = w->menuBar()->actions();
        // At least three menus are expected in the menu bar.
        QVERIFY(menus.size() >= 3);
        CheckMnemonics(QStringLiteral("menu bar"), menus);
        // Every menu bar entry must open a submenu. Each submenu is checked on its own, so a
        // letter may repeat between menus but not within one.
        for (QAction* menu : menus) {
            QVERIFY(menu->menu() != nullptr);
            CheckMnemonics(menu->text(), menu->menu()->actions());
        }
    }
};

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
