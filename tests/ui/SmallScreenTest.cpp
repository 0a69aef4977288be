// The window on a small screen: its minimum size leaves room for a window
// frame on 1366x768, it stays put however often the window is asked to
// shrink, and every page scrolls instead of being squeezed. On a large
// screen the room a grown window gains goes to the pages' tables.
#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QtTest>
#include <array>
#include <map>
#include <vector>

#include "app/ui/App.h"
#include "shell/Colours.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/TabStrip.h"
#include "tests/support/ProgramInFolder.h"

#include "device_side.h"

using namespace mzt;

namespace {

// 1366x768 less a window frame (title bar and borders).
constexpr int kRoomWidth = 1366 - 10;
constexpr int kRoomHeight = 768 - 30;

QByteArray Ini(int language) {
    return "[Config]\r\nLanguage=" + QByteArray::number(language) + "\r\n";
}

// The window with every page the simulated controller has on its tab row
// (the widest row, so the most tab rows when they wrap).
bool ShowEveryPage(ui::App& app, ui::MainWindow* w) {
    uitest::OnDevice(app, [&] {
        app.Shell()->SetWelcomeOpen(false);
        app.Shell()->SetExpertMode(true);
        app.Shell()->SetTourTabs(true);
        return true;
    });
    if (!uitest::Settle(app)) {
        return false;
    }
    w->show();
    QCoreApplication::processEvents();
    return true;
}

bool Connected(ui::MainWindow* w) {
    const shell::ShellView& v = w->views().shell;
    return v.connectLamp == shell::kRgbGreen && v.extrasShown && !v.busy;
}

// The pages the window shows, each with its sheet.
std::vector<int> ShownPages(ui::MainWindow* w) {
    const std::array<bool, shell::kPageCount> shown = w->views().shell.tabShown;
    std::vector<int> pages;
    for (int page = 0; page < shell::kPageCount; ++page) {
        if (shown[page] && w->pagePanel(page) != nullptr) {
            pages.push_back(page);
        }
    }
    return pages;
}

// Shows `page` and lets it lay itself out.
bool ShowPage(ui::App& app, ui::MainWindow* w, int page) {
    uitest::OnDevice(app, [&] {
        app.Shell()->ShowPage(page, true);
        return true;
    });
    if (!uitest::Settle(app)) {
        return false;
    }
    QWidget* panel = w->pagePanel(page);
    const bool shown = QTest::qWaitFor([panel] { return panel->isVisible(); }, 5000);
    QCoreApplication::processEvents();
    return shown;
}

void Shoot(QWidget* w, const QString& name) {
    const QByteArray dir = qgetenv("MZT_SHOT_DIR");
    if (!dir.isEmpty()) {
        w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
    }
}

QSize ShrunkSize(ui::MainWindow* w) {
    w->resize(400, 300);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return w->size();
}

}  // namespace

class SmallScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void minimumSizeFitsAndStays_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("German") << 0;
        QTest::newRow("English") << 1;
    }
    void minimumSizeFitsAndStays() {
        QFETCH(int, language);
        test::ProgramInFolder program("mzt-small-min", {{"MZT.ini", Ini(language)}});
        ui::App& app = program.App();
        ui::MainWindow* w = program.Window();
        QTRY_VERIFY_WITH_TIMEOUT(Connected(w), 10000);
        QVERIFY(ShowEveryPage(app, w));

        // The minimum the window starts with, at its first size.
        const QSize minimum = w->minimumSize();
        QVERIFY2(
            minimum.width() <= kRoomWidth && minimum.height() <= kRoomHeight,
            qPrintable(QStringLiteral("minimum %1x%2").arg(minimum.width()).arg(minimum.height())));
        const QSize first = ShrunkSize(w);
        for (int again = 0; again < 4; ++again) {
            QCOMPARE(ShrunkSize(w), first);
            QCOMPARE(w->minimumSize(), minimum);
        }
        // Up to the whole screen and down again: nothing was kept from
        // the narrow window.
        w->resize(kRoomWidth, kRoomHeight);
        QCoreApplication::processEvents();
        QCOMPARE(w->size(), QSize(kRoomWidth, kRoomHeight));
        QCOMPARE(w->minimumSize(), minimum);
        QCOMPARE(ShrunkSize(w), first);
    }

    // At the smallest size, on every page: the page keeps the size its
    // layout needs and scrolls, the tab row has all its rows and the
    // status bar shows.
    void everyPageScrollsAtTheSmallestSize() {
        test::ProgramInFolder program("mzt-small-pages", {{"MZT.ini", Ini(0)}});
        ui::App& app = program.App();
        ui::MainWindow* w = program.Window();
        QTRY_VERIFY_WITH_TIMEOUT(Connected(w), 10000);
        QVERIFY(ShowEveryPage(app, w));
        ShrunkSize(w);
        int checked = 0;
        for (const int page : ShownPages(w)) {
            QWidget* panel = w->pagePanel(page);
            const QByteArray what = w->pageWord(page).toLatin1();
            QVERIFY2(ShowPage(app, w, page), what.constData());

            auto* scroller = panel->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY2(scroller != nullptr, what.constData());
            QWidget* content = scroller->widget();
            QVERIFY2(content != nullptr && content->isVisible(), what.constData());
            // A page that has just filled in lays itself out again first.
            const auto honoured = [content] {
                const QSize needed = content->minimumSizeHint().expandedTo(content->minimumSize());
                return content->width() >= needed.width() && content->height() >= needed.height();
            };
            QTRY_VERIFY2_WITH_TIMEOUT(
                honoured(),
                qPrintable(w->pageWord(page) + QStringLiteral(": %1x%2 of %3x%4")
                                                   .arg(content->width())
                                                   .arg(content->height())
                                                   .arg(content->minimumSizeHint().width())
                                                   .arg(content->minimumSizeHint().height())),
                3000);

            ui::TabStrip* tabs = w->tabs();
            QVERIFY2(tabs->height() == tabs->heightForWidth(tabs->width()), what.constData());
            QVERIFY2(w->rect().contains(w->statusBar()->geometry()), what.constData());
            QVERIFY2(w->statusBar()->isVisible(), what.constData());
            ++checked;
        }
        QVERIFY(checked > 1);
    }

    // From the start size to a full 1920x1080 screen, on every page that
    // holds a table, a list, a chart or a text view: the largest of them,
    // where it did not show all its content, gets at least half the height
    // and a third of the width the page gained (a page may share its width
    // with a panel beside the table; a page that scrolled at the start size
    // gains only what it had less).
    void growingTheWindowGrowsTheTables() {
        test::ProgramInFolder program("mzt-small-grow", {{"MZT.ini", Ini(1)}});
        ui::App& app = program.App();
        ui::MainWindow* w = program.Window();
        QTRY_VERIFY_WITH_TIMEOUT(Connected(w), 10000);
        QVERIFY(ShowEveryPage(app, w));
        int checked = 0;
        for (const int page : ShownPages(w)) {
            QWidget* panel = w->pagePanel(page);
            const QString word = w->pageWord(page);
            const QByteArray what = word.toLatin1();
            auto* scroller = panel->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY2(scroller != nullptr, what.constData());
            // The views of the page, by the size they have at each window size.
            struct Sizes {
                QSize small;
                QSize large;
                bool hiddenWidth = false;  // scrolled sideways at the start size
                bool hiddenHeight = false;
            };
            std::map<QAbstractScrollArea*, Sizes> views;
            QSize pageSmall;
            QSize pageLarge;
            for (const QSize size : {QSize(980, 680), QSize(1920, 1080)}) {
                const bool large = size.width() > 1000;
                w->resize(size);
                QVERIFY2(ShowPage(app, w, page), what.constData());
                QTest::qWait(50);
                QCoreApplication::processEvents();
                (large ? pageLarge : pageSmall) = scroller->widget()->size();
                for (QAbstractScrollArea* view :
                     scroller->widget()->findChildren<QAbstractScrollArea*>()) {
                    if (!view->isVisible()) {
                        continue;
                    }
                    Sizes& sizes = views[view];
                    (large ? sizes.large : sizes.small) = view->size();
                    if (!large) {
                        sizes.hiddenWidth = view->horizontalScrollBar()->maximum() > 0;
                        sizes.hiddenHeight = view->verticalScrollBar()->maximum() > 0;
                    }
                }
                Shoot(w, QStringLiteral("grow-%1-%2x%3.png")
                             .arg(word)
                             .arg(size.width())
                             .arg(size.height()));
            }
            QAbstractScrollArea* largest = nullptr;
            for (const auto& [view, sizes] : views) {
                const auto area = [](QSize s) { return s.width() * s.height(); };
                if (!sizes.small.isEmpty() &&
                    (largest == nullptr || area(sizes.large) > area(views[largest].large))) {
                    largest = view;
                }
            }
            if (largest == nullptr) {
                continue;
            }
            const Sizes& s = views[largest];
            const QSize gained = pageLarge - pageSmall;
            const QString detail =
                word + QStringLiteral(": %1 from %2x%3 to %4x%5, page gained %6x%7")
                           .arg(QString::fromLatin1(largest->metaObject()->className()))
                           .arg(s.small.width())
                           .arg(s.small.height())
                           .arg(s.large.width())
                           .arg(s.large.height())
                           .arg(gained.width())
                           .arg(gained.height());
            qInfo().noquote() << detail;
            // A view that showed all its content in one direction need not
            // grow in it.
            QVERIFY2(!s.hiddenHeight || s.large.height() - s.small.height() >= gained.height() / 2,
                     qPrintable(detail));
            QVERIFY2(!s.hiddenWidth || s.large.width() - s.small.width() >= gained.width() / 3,
                     qPrintable(detail));
            ++checked;
        }
        QVERIFY(checked >= 4);
    }
};

QTEST_MAIN(SmallScreenTest)
#include "SmallScreenTest.moc"
