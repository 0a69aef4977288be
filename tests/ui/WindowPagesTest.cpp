// The program's page table in the running window: every page's widget lies
// on its own sheet, its tab takes the caption its row names, and the
// screenshot tour names it by its row's word.
#include <QtTest>
#include <functional>
#include <utility>

#include "ethernet/ui/CSubPageWidget.h"
#include "limits/LimitValuePage.h"
#include "limits/ui/LimitValuePageWidget.h"
#include "limits/ui/LimitatorsPageWidget.h"
#include "limits/ui/MultiplexerPageWidget.h"
#include "pages/ui/CardSlotsPageWidget.h"
#include "pages/ui/CurrentOutputsPageWidget.h"
#include "pages/ui/DisplayPageWidget.h"
#include "pages/ui/ErrorsPageWidget.h"
#include "pages/ui/FieldbusPageWidget.h"
#include "pages/ui/FreqInputsPageWidget.h"
#include "pages/ui/IntegratorsPageWidget.h"
#include "pages/ui/IoCardsPageWidget.h"
#include "pages/ui/ParametersPageWidget.h"
#include "sdcard/ui/SdCardPageWidget.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/SystemPage.h"
#include "shell/ui/TabStrip.h"
#include "tests/support/ProgramInFolder.h"

#include "device_side.h"

using namespace mzt;

namespace {

// English chosen, so that no welcome screen asks.
const QByteArray kIni = "[Config]\r\nLanguage=1\r\nStartUpDelay=0\r\n";

using WidgetOf = std::function<QWidget*(ui::MainWindow&, int page)>;

// Wraps the typed lookup pageWidget<W> in a function that returns a plain QWidget*, so rows for
// pages of different widget types can share one array.
template <class W>
WidgetOf Widget() {
    return [](ui::MainWindow& w, int page) -> QWidget* { return w.pageWidget<W>(page); };
}

// One row per page: its index in the page table, how to find its widget, the English caption its
// tab must show and the word pageWord must give.
struct PageCase {
    int page;
    WidgetOf widget;
    const char* caption;  // the tab's English caption
    const char* word;     // in screenshot file names
};

}  // namespace

class WindowPagesTest : public QObject {
    Q_OBJECT
  private slots:
    // Checks every row in one program run: the widget exists, sits only under its own page panel,
    // and the tab caption and the page word match the row.
    void everyPageLiesOnItsSheetUnderItsCaption() {
        test::ProgramInFolder program("mzt-test-window-pages", {{"MZT.ini", kIni}}, 1);
        ui::MainWindow* w = program.Window();
        // QTRY retries until the first status panel reads "Link", for up to 5000 ms, so the checks
        // only start once the window reports the link.
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);
        // Waits until the device thread has emptied its queue and the window has drawn what it
        // published, so page widgets are in place before they are looked up.
        QVERIFY(uitest::Settle(program.App()));
        // The first three limit value pages are addressed as offsets from kPageGw1 and the fourth
        // by kPageGw4. All four rows use the same widget type, so only the sheet check tells their
        // widgets apart.
        const PageCase cases[] = {
            {shell::kPageSystem, Widget<ui::SystemPage>(), "Basic settings", "system"},
            {shell::kPageDisplay, Widget<ui::DisplayPageWidget>(), "Display", "display"},
            {shell::kPageFreqInputs, Widget<ui::FreqInputsPageWidget>(), "Frequency inputs",
             "frequency-inputs"},
            {shell::kPageCurrentOutputs, Widget<ui::CurrentOutputsPageWidget>(), "Current outputs",
             "current-outputs"},
            {shell::kPageGw1, Widget<ui::LimitValuePageWidget>(), "Changeover contact 1",
             "limit-value-1"},
            {shell::kPageGw1 + 1, Widget<ui::LimitValuePageWidget>(), "Changeover contact 2",
             "limit-value-2"},
            {shell::kPageGw1 + 2, Widget<ui::LimitValuePageWidget>(), "N-O-C 1", "limit-value-3"},
            {shell::kPageGw4, Widget<ui::LimitValuePageWidget>(), "N-O-C 2", "limit-value-4"},
            {shell::kPageIoCards, Widget<ui::IoCardsPageWidget>(), "I/O cards", "io-cards"},
            {shell::kPageParm, Widget<ui::ParametersPageWidget>(), "Parameters", "parameters"},
            {shell::kPageErrors, Widget<ui::ErrorsPageWidget>(), "Errors", "errors"},
            {shell::kPageFBus, Widget<ui::FieldbusPageWidget>(), "Fieldbus", "fieldbus"},
            {shell::kPageCardSlot, Widget<ui::CardSlotsPageWidget>(), "Card slots", "card-slots"},
            {shell::kPageCSub, Widget<ui::CSubPageWidget>(), "Sub-module", "sub-module"},
            {shell::kPageSdCard, Widget<ui::SdCardPageWidget>(), "SD card", "sd-card"},
            {shell::kPageDgrt, Widget<ui::IntegratorsPageWidget>(), "Integrators", "integrators"},
            {shell::kPageLmts, Widget<ui::LimitatorsPageWidget>(), "Limitators", "limitators"},
            {shell::kPageLMux, Widget<ui::MultiplexerPageWidget>(), "Multiplexer", "multiplexer"},
        };
        for (const PageCase& c : cases) {
            const QByteArray what = QByteArray("page ") + QByteArray::number(c.page);
            // The system page comes from systemPage() rather than the row's lookup, so that row's
            // Widget<SystemPage> function is never called.
            QWidget* widget = c.page == shell::kPageSystem ? static_cast<QWidget*>(w->systemPage())
                                                           : c.widget(*w, c.page);
            QVERIFY2(widget != nullptr, what.constData());
            // The widget must sit under its own panel, and the loop below rejects every other
            // panel from 0 to kPageCount - 1.
            QVERIFY2(w->pagePanel(c.page)->isAncestorOf(widget), what.constData());
            // No other sheet holds it.
            for (int other = 0; other < shell::kPageCount; ++other) {
                QVERIFY2(other == c.page || !w->pagePanel(other)->isAncestorOf(widget),
                         what.constData());
            }
            // Newlines become spaces before the compare, so a caption split over two lines, such
            // as "Current\noutputs", matches the row "Current outputs".
            QCOMPARE(w->tabs()->caption(c.page).replace('\n', ' '), QString::fromLatin1(c.caption));
            QCOMPARE(w->pageWord(c.page), QString::fromLatin1(c.word));
        }
        // Beyond the table, the welcome page gives "welcome", and kPageCount, one past the last
        // page, gives the fallback "page".
        QCOMPARE(w->pageWord(shell::kPageWelcome), QStringLiteral("welcome"));
        QCOMPARE(w->pageWord(shell::kPageCount), QStringLiteral("page"));
    }

    // Each limit value sheet holds the model of its own contact.
    void eachLimitValueSheetHoldsItsContact() {
        // Uses its own folder name, so this run does not share files with the first test.
        test::ProgramInFolder program("mzt-test-window-contacts", {{"MZT.ini", kIni}}, 1);
        ui::MainWindow* w = program.Window();
        QVERIFY(uitest::Settle(program.App()));
        for (int i = 0; i < limits::kLimitValuePages; ++i) {
            // Walks kLimitValuePages consecutive pages starting at kPageGw1 and pairs page
            // kPageGw1 + i with LimitValueLayoutOf(i).
            auto* model = w->pageModel<limits::LimitValuePage>(shell::kPageGw1 + i);
            QVERIFY(model != nullptr);
            const limits::LimitValueLayout& want = limits::LimitValueLayoutOf(i);
            // The layout is read on the device thread, because that thread runs the pages. On a
            // hang OnDevice returns a default pair.
            const auto got = uitest::OnDevice(program.App(), [model] {
                return std::make_pair(model->Layout().channel, model->Layout().textGroup);
            });
            QCOMPARE(got.first, want.channel);
            QCOMPARE(got.second, want.textGroup);
        }
    }
};

// Creates the application object the window needs and runs each private slot as a test.
QTEST_MAIN(WindowPagesTest)
#include "WindowPagesTest.moc"
