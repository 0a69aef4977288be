// The chart of a logger read-out: lines thinned for drawing but never the
// file, zoom and the values under the cursor; and the chart opened from the
// SD card page after a logger download on the simulated controller. With
// MZT_SHOT_DIR set the chart is saved as PNG there.
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>

#include "common/TaggedFile.h"
#include "sdcard/ui/LoggerChartView.h"
#include "sdcard/ui/SdCardPageWidget.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "tests/support/ProgramInFolder.h"

#include "device_side.h"

using namespace mzt;

namespace {

// Saves a picture only when MZT_SHOT_DIR is set and not empty. The name is joined with '/', and a
// failed save goes unnoticed.
void Shoot(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("MZT_SHOT_DIR");
    if (!dir.isEmpty()) {
        w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
    }
}

// The first series, "Speed", holds i % 100 with one spike of 1e6 at sample samples / 3; for 200000
// samples that is sample 66666. The second series has no name and only even samples, with the
// value -i.
sdcard::LoggerRecording Ramp(int samples) {
    sdcard::LoggerRecording r;
    r.series = {{"0000000A", "Speed", {}, {}, "", 0}, {"0000000B", "", {}, {}, "", 0}};
    for (int i = 0; i < samples; ++i) {
        r.series[0].x.push_back(i);
        r.series[0].y.push_back(i == samples / 3 ? 1e6 : i % 100);
        if (i % 2 == 0) {
            r.series[1].x.push_back(i);
            r.series[1].y.push_back(-i);
        }
    }
    return r;
}

}  // namespace

class LoggerChartTest : public QObject {
    Q_OBJECT
  private slots:
    void thinnedLinesZoomAndCursor() {
        ui::LoggerChartView view;
        view.resize(800, 400);
        // 200000 samples in the first line and 100000 in the second.
        view.setRecording(Ramp(200000));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.resetZoom();
        const auto lines = view.chartView()->chart()->series();
        QCOMPARE(lines.size(), 2);
        // A line is named "name (id)", or by its id alone when its name is empty.
        QCOMPARE(lines[0]->name(), QStringLiteral("Speed (0000000A)"));
        QCOMPARE(lines[1]->name(), QStringLiteral("0000000B"));
        // Thinned: far fewer points than samples, the peak still there.
        QVERIFY(view.drawnPoints() < 20000);
        const auto* speed = static_cast<QLineSeries*>(lines[0]);
        bool peak = false;
        for (const QPointF& p : speed->points()) {
            peak = peak || p.y() == 1e6;
        }
        QVERIFY(peak);
        // Zoomed into 50 samples: every one of them is drawn.
        view.zoomTo(1000, 1049);
        // 50 samples give 52 points starting at 999: one sample before the range and one past it,
        // so the line reaches both edges.
        QCOMPARE(speed->points().size(), qsizetype{52});
        QCOMPARE(speed->points().front().x(), 999.0);
        // At 10.5 both lines show the sample at or before the cursor, not an interpolated value.
        // Speed shows 10, and the second line shows -10 from its even sample at 10. Before the
        // first sample, each value shows as "-".
        QCOMPARE(view.cursorText(10.5), QStringLiteral("t=10.5 s   Speed=10   0000000B=-10"));
        QCOMPARE(view.cursorText(-1), QStringLiteral("t=-1.0 s   Speed=-   0000000B=-"));
        // The wheel zooms in around the cursor.
        view.resetZoom();
        const QPoint centre = view.chartView()->viewport()->rect().center();
        // An angle delta of (0, 120) is one wheel notch up, sent to the viewport's centre.
        QWheelEvent wheel(centre, view.chartView()->viewport()->mapToGlobal(centre), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.chartView()->viewport(), &wheel);
        QVERIFY(speed->points().size() > 0);
        const auto* axis =
            static_cast<QValueAxis*>(view.chartView()->chart()->axes(Qt::Horizontal)[0]);
        // After one notch the visible span must be under 90 % of the full span of 199999.
        QVERIFY(axis->max() - axis->min() < 199999 * 0.9);
    }

    void axesNameTheUnitsAndTickAtRoundValues() {
        ui::LoggerChartView view;
        view.resize(800, 400);
        sdcard::LoggerRecording r;
        // Each line has two samples, at 0 and 3600 s. After ScaleAsShown, the first samples 125,
        // -37 and 1 show as 12.5, -3.7 and 0.1 in the cursor text below.
        r.series = {{"401A0070", "Frequency", {0, 3600}, {125, 250}, "", 0},
                    {"401A0072", "Revo", {0, 3600}, {-37, 40}, "", 0},
                    {"401A0071", "FrequencyAbs", {0, 3600}, {1, 2}, "", 0}};
        sdcard::ScaleAsShown(r);
        view.setRecording(r);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* x = static_cast<QValueAxis*>(view.chartView()->chart()->axes(Qt::Horizontal)[0]);
        auto* y = static_cast<QValueAxis*>(view.chartView()->chart()->axes(Qt::Vertical)[0]);
        // Each unit once, in the order of the lines.
        QCOMPARE(y->titleText(), QStringLiteral("Value (Hz, rpm)"));
        QCOMPARE(x->titleText(), QStringLiteral("Time (s)"));
        QCOMPARE(view.chartView()->chart()->series()[0]->name(),
                 QStringLiteral("Frequency (401A0070) [Hz]"));
        QCOMPARE(view.cursorText(10), QStringLiteral("t=10.0 s   Frequency=12.5 Hz   Revo=-3.7 rpm"
                                                     "   FrequencyAbs=0.1 Hz"));
        // An hour: ticks every 500 s from 0; zoomed, every 10 s.
        QCOMPARE(x->tickType(), QValueAxis::TicksDynamic);
        QCOMPARE(x->tickAnchor(), 0.0);
        // Over 3600 s the ticks come every 500 s from 0. Zoomed to 1003.5–1051, a span of 47.5 s,
        // they come every 10 s, anchored at 1010, the first multiple of 10 inside the range.
        QCOMPARE(x->tickInterval(), 500.0);
        view.zoomTo(1003.5, 1051);
        QCOMPARE(x->tickAnchor(), 1010.0);
        QCOMPARE(x->tickInterval(), 10.0);
        QCOMPARE(y->tickType(), QValueAxis::TicksDynamic);
        QCOMPARE(y->labelFormat(), QStringLiteral("%.0f"));
    }

    void chartOfADownloadLeavesTheFileAlone() {
        test::ProgramInFolder program("mzt-chart-test",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ui::App& app = program.App();
        QTRY_COMPARE_WITH_TIMEOUT(program.Window()->statusPanel(0)->text(), QStringLiteral("Link"),
                                  5000);
        // Expert mode is switched on before the SD card tab is requested.
        app.Post([&app] {
            app.Shell()->SetExpertMode(true);
            app.Shell()->RequestTab(shell::kPageSdCard);
        });
        QVERIFY(uitest::Settle(app));
        ui::SdCardPageWidget* page = program.Window()->pageWidget<ui::SdCardPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), 5000);
        app.Post([&program] {
            program.Window()->pageModel<sdcard::SdCardPageModel>()->SelectPartition(1);
        });
        QVERIFY(uitest::Settle(app));
        QPushButton* chart = page->button("BTN_DLogChart");
        QVERIFY(chart != nullptr);
        // With no download made yet, the chart button starts disabled.
        QVERIFY(!chart->isEnabled());
        page->button("BTN_SdcdDownload")->click();
        auto* last = page->findChild<QLabel*>(QStringLiteral("LB_SdcdLastFile"));
        // The label reads "OK: " followed by the path, and mid(4) strips that prefix. A download
        // on the simulated controller may take up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(last->text().startsWith(QStringLiteral("OK: ")), 20000);
        const QString path = last->text().mid(4);
        QVERIFY(path.startsWith(program.Path("Logger/LOGDATA_")));
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        // The file's bytes are read before the chart opens, so they can be compared afterwards:
        // charting must not change the file.
        const QByteArray bytes = before.readAll();
        before.close();
        QTRY_VERIFY_WITH_TIMEOUT(chart->isEnabled(), 5000);
        chart->click();
        ui::LoggerChartView* view = nullptr;
        // The chart opens as its own top-level window. Every visible LoggerChartView among the
        // top-level widgets is taken, and the last one found is kept.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* v = qobject_cast<ui::LoggerChartView*>(w); v && v->isVisible()) {
                        view = v;
                    }
                }
                return view != nullptr;
            }(),
            5000);
        // Track A logs two signals of the simulated configuration.
        QCOMPARE(view->recording().series.size(), size_t{2});
        QVERIFY(view->recording().records > 1000);
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        Shoot(view, "logger_chart.png");
        view->close();
    }
};

QTEST_MAIN(LoggerChartTest)
#include "LoggerChartTest.moc"
