/*
 * Shows a parsed logger recording as a line chart and keeps the drawn points in step with the
 * visible time range. openFile reads and parses the file, then setRecording rebuilds one
 * QLineSeries per series and fits the value axis to all values. Every change of the time range
 * ends in redraw, which thins each series to about two points per pixel column of the plot and
 * replaces the series' points. Ranges come from zoomTo or from the axis's rangeChanged signal
 * after a rubber band or scroll; redrawing_ holds that signal off while zoomTo sets the range, so
 * one zoom thins only once. An event filter on the view and its viewport turns wheel, right-drag
 * and keys into zooms and pans, and keeps the cursor label current.
 */
#include "sdcard/ui/LoggerChartView.h"

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

#include "common/TaggedFile.h"
#include "common/ui/DeviceText.h"

namespace mzt::ui {

namespace {

// Ticks at round values (1, 2 or 5 times a power of ten) with as many
// decimals as the step needs, about one every 80 pixels of a wide chart.
void SetRoundTicks(QValueAxis* axis, const sdcard::AxisTicks& t) {
    // Dynamic ticks start at the first round value and repeat every step; the label format carries
    // the step's decimals, so 2 decimals gives "%.2f".
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(t.first);
    axis->setTickInterval(t.step);
    axis->setLabelFormat(QStringLiteral("%.") + QString::number(t.decimals) + QLatin1Char('f'));
}

// Recomputes ticks for whatever range the axis already has, such as one left by a rubber band or a
// scroll.
void SetRoundTicks(QValueAxis* axis) {
    SetRoundTicks(axis, sdcard::RoundTicks(axis->min(), axis->max(), 8));
}

// The range lo..hi with its round ticks. The axis lays out every tick of
// its range at once: a wide range never meets the narrow step of the range
// before (a zoom out from 50 samples to 200000 would lay out thousands).
void SetRangeAndTicks(QValueAxis* axis, double lo, double hi) {
    // Ticks are computed for the target range before either range or interval changes, so both
    // orders below use the same step.
    const sdcard::AxisTicks t = sdcard::RoundTicks(lo, hi, 8);
    // Zooming out (step not smaller) widens the interval first, then the range; zooming in narrows
    // the range first, then the interval. Either way the in-between state never pairs a wide range
    // with a narrow step. For example, going from 0..50 with step 5 to 0..200000 with step 50000
    // sets the step to 50000 before the range grows, instead of laying out 40000 ticks at step 5.
    if (t.step >= axis->tickInterval()) {
        SetRoundTicks(axis, t);
        axis->setRange(lo, hi);
    } else {
        axis->setRange(lo, hi);
        SetRoundTicks(axis, t);
    }
}

}  // namespace

// The chart, axes and series are owned through Qt parents; lines_ only keeps the series in order,
// one per recording series.
LoggerChartView::LoggerChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FRM_LoggerChart"));
    auto* layout = new QVBoxLayout(this);
    chart_ = new QChart();
    chart_->legend()->setAlignment(Qt::AlignBottom);
    axisX_ = new QValueAxis(chart_);
    axisX_->setTitleText(QStringLiteral("Time (s)"));
    axisY_ = new QValueAxis(chart_);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("CHV_LoggerChart"));
    // A dragged rectangle changes only the time axis; the rangeChanged handler below then re-thins
    // the lines.
    view_->setRubberBand(QChartView::HorizontalRubberBand);
    view_->setMouseTracking(true);
    view_->viewport()->setMouseTracking(true);
    // Mouse and wheel events arrive at the viewport, key presses at the view; both go through
    // eventFilter.
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    // Strong focus lets the view receive arrow, plus, minus and Home keys after a click.
    view_->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(view_, 1);
    cursor_ = new QLabel(this);
    cursor_->setObjectName(QStringLiteral("LB_LoggerChartCursor"));
    cursor_->setTextFormat(Qt::PlainText);
    layout->addWidget(cursor_);
    // A zoom by the rubber band or the wheel thins the lines anew.
    connect(axisX_, &QValueAxis::rangeChanged, this, [this] {
        // zoomTo raises redrawing_ while it sets the range and redraws once afterwards itself.
        if (!redrawing_) {
            redraw();
        }
    });
    // A wider plot shows more points: thin again when the plot area changes.
    connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        // Compares the halved integer width with the one the lines were thinned for, so a resize
        // that changes the width by one pixel may not re-thin: for example, widths 900 and 901
        // both give 450.
        if (!redrawing_ && static_cast<int>(area.width()) / 2 != plotBuckets_) {
            redraw();
        }
    });
    resize(900, 500);
}

bool LoggerChartView::openFile(const QString& path) {
    std::vector<std::string> lines;
    // The path is passed in local 8-bit encoding; an unreadable file or one that does not parse
    // leaves the chart unchanged.
    if (!common::ReadLines(path.toLocal8Bit().toStdString(), lines)) {
        return false;
    }
    std::optional<sdcard::LoggerRecording> r = sdcard::ParseLoggerRecording(lines);
    if (!r) {
        return false;
    }
    sdcard::ScaleAsShown(*r);
    setWindowTitle(path);
    setRecording(std::move(*r));
    return true;
}

void LoggerChartView::setRecording(sdcard::LoggerRecording recording) {
    recording_ = std::move(recording);
    // The old series are detached from the chart and deleted before the new recording's series are
    // built.
    for (QLineSeries* s : lines_) {
        chart_->removeSeries(s);
        delete s;
    }
    lines_.clear();
    // The bounds start inverted, so the first series with points sets them. Each series' front and
    // back times are taken as its bounds, which expects x in ascending order.
    fullX0_ = std::numeric_limits<double>::max();
    fullX1_ = std::numeric_limits<double>::lowest();
    double y0 = std::numeric_limits<double>::max();
    double y1 = std::numeric_limits<double>::lowest();
    std::vector<std::string> units;
    for (const sdcard::LoggerSeries& s : recording_.series) {
        auto* line = new QLineSeries();
        // The legend reads "label (code) [unit]", or "code [unit]" when there is no label. Each
        // unit is collected once, in order of first appearance, for the axis title.
        std::string name = s.label.empty() ? s.code : s.label + " (" + s.code + ")";
        if (!s.unit.empty()) {
            name += " [" + s.unit + "]";
            if (std::find(units.begin(), units.end(), s.unit) == units.end()) {
                units.push_back(s.unit);
            }
        }
        line->setName(common::DeviceToQString(name));
        line->setUseOpenGL(false);
        chart_->addSeries(line);
        line->attachAxis(axisX_);
        line->attachAxis(axisY_);
        lines_.push_back(line);
        if (!s.x.empty()) {
            fullX0_ = std::min(fullX0_, s.x.front());
            fullX1_ = std::max(fullX1_, s.x.back());
            const auto [lo, hi] = std::minmax_element(s.y.begin(), s.y.end());
            y0 = std::min(y0, *lo);
            y1 = std::max(y1, *hi);
        }
    }
    // No series had any point: both axes fall back to 0..1.
    if (fullX0_ > fullX1_) {
        fullX0_ = 0;
        fullX1_ = 1;
        y0 = 0;
        y1 = 1;
    }
    // A single time or a flat signal would give an empty range; widening it by 1 keeps the axes
    // valid.
    if (fullX1_ <= fullX0_) {
        fullX1_ = fullX0_ + 1;
    }
    if (y1 <= y0) {
        y1 = y0 + 1;
    }
    // Adds 5% above and below; values from 0 to 100 give an axis from -5 to 105.
    const double margin = (y1 - y0) * 0.05;
    SetRangeAndTicks(axisY_, y0 - margin, y1 + margin);
    // The value axis names the units of the lines; values without a known
    // unit are the device's raw numbers.
    std::string unitText;
    // Units are joined with ", ", so "V" and "A" make the title "Value (V, A)".
    for (const std::string& unit : units) {
        unitText += (unitText.empty() ? "" : ", ") + unit;
    }
    axisY_->setTitleText(unitText.empty()
                             ? QStringLiteral("Value")
                             : QStringLiteral("Value (") + common::DeviceToQString(unitText) +
                                   QLatin1Char(')'));
    // Shows the whole recording, and this also draws the new lines.
    resetZoom();
}

void LoggerChartView::zoomTo(double x0, double x1) {
    // An empty or inverted range is ignored; this happens, for example, when clamping a wheel zoom
    // to the full range leaves nothing.
    if (x1 <= x0) {
        return;
    }
    redrawing_ = true;
    SetRangeAndTicks(axisX_, x0, x1);
    redrawing_ = false;
    redraw();
}

void LoggerChartView::resetZoom() {
    zoomTo(fullX0_, fullX1_);
}

void LoggerChartView::redraw() {
    // Reads the range the axis has now, however it was set.
    const double x0 = axisX_->min();
    const double x1 = axisX_->max();
    SetRoundTicks(axisX_);
    // About two points per pixel column are all a line can show.
    plotBuckets_ = static_cast<int>(chart_->plotArea().width()) / 2;
    // Uses at least 100 buckets, so a plot not yet laid out (width 0) still draws something.
    // plotBuckets_ keeps the real halved width for the plotAreaChanged check.
    const int buckets = std::max(100, plotBuckets_);
    drawn_ = 0;
    std::vector<double> tx;
    std::vector<double> ty;
    // lines_ and recording_.series match index for index, as setRecording built them.
    for (size_t i = 0; i < lines_.size(); ++i) {
        const sdcard::LoggerSeries& s = recording_.series[i];
        sdcard::ThinSeries(s.x, s.y, x0, x1, buckets, tx, ty);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(tx.size()));
        for (size_t k = 0; k < tx.size(); ++k) {
            points.append(QPointF(tx[k], ty[k]));
        }
        // drawn_ sums the thinned points of all series for the range shown.
        drawn_ += tx.size();
        lines_[i]->replace(points);
    }
}

QString LoggerChartView::cursorText(double t) const {
    // Time is shown with one decimal. Each series follows with its value at `t` to its own
    // decimals and unit, or "-" when ValueAt has no value there.
    QString text = QStringLiteral("t=%1 s").arg(t, 0, 'f', 1);
    for (const sdcard::LoggerSeries& s : recording_.series) {
        const std::optional<double> v = sdcard::ValueAt(s, t);
        const std::string name = s.label.empty() ? s.code : s.label;
        text += QStringLiteral("   ") + common::DeviceToQString(name) + QStringLiteral("=") +
                (v ? QString::number(*v, 'f', s.decimals) +
                         (s.unit.empty() ? QString() : ' ' + common::DeviceToQString(s.unit))
                   : QStringLiteral("-"));
    }
    return text;
}

bool LoggerChartView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        switch (event->type()) {
            case QEvent::MouseMove: {
                auto* m = static_cast<QMouseEvent*>(event);
                // Maps the viewport position into the scene and then into chart values, so the
                // label follows the time under the mouse on every move.
                const QPointF value = chart_->mapToValue(view_->mapToScene(m->pos()));
                cursor_->setText(cursorText(value.x()));
                // While the right button is held, panFromX_ is the last x position. Scrolling by
                // the difference moves the content with the mouse: a drag 10 px to the right
                // scrolls by -10. The scroll changes the axis range, and rangeChanged re-thins the
                // lines.
                if (panFromX_ >= 0) {
                    chart_->scroll(panFromX_ - m->pos().x(), 0);
                    panFromX_ = m->pos().x();
                    return true;
                }
                break;
            }
            case QEvent::MouseButtonPress: {
                auto* m = static_cast<QMouseEvent*>(event);
                if (m->button() == Qt::RightButton) {
                    panFromX_ = m->pos().x();
                    // Consuming the right press keeps QChartView from starting its own rubber
                    // band.
                    return true;
                }
                break;
            }
            case QEvent::MouseButtonRelease: {
                auto* m = static_cast<QMouseEvent*>(event);
                if (m->button() == Qt::RightButton) {
                    panFromX_ = -1;
                    return true;  // no rubber band zoom-out on the right button
                }
                break;
            }
            case QEvent::Wheel: {
                auto* w = static_cast<QWheelEvent*>(event);
                const double at =
                    chart_->mapToValue(view_->mapToScene(w->position().toPoint())).x();
                // Zooms about the time under the mouse: 0.8 narrows and 1.25 widens, and a wheel
                // turn without vertical delta counts as widening. With the mouse at 10 s on 0..20,
                // a zoom in gives 2..18. The result is clamped to the recording's full range.
                const double factor = w->angleDelta().y() > 0 ? 0.8 : 1.25;
                const double x0 = at - (at - axisX_->min()) * factor;
                const double x1 = at + (axisX_->max() - at) * factor;
                zoomTo(std::max(x0, fullX0_), std::min(x1, fullX1_));
                return true;
            }
            default:
                break;
        }
    }
    // Left and right shift the view by a tenth of its span without clamping. Plus keeps the middle
    // half, so 0..100 becomes 25..75. Minus doubles the span, clamped to the full range. Home
    // shows everything.
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const double span = axisX_->max() - axisX_->min();
        switch (key) {
            case Qt::Key_Left:
                zoomTo(axisX_->min() - span / 10, axisX_->max() - span / 10);
                return true;
            case Qt::Key_Right:
                zoomTo(axisX_->min() + span / 10, axisX_->max() + span / 10);
                return true;
            case Qt::Key_Plus:
                zoomTo(axisX_->min() + span / 4, axisX_->max() - span / 4);
                return true;
            case Qt::Key_Minus:
                zoomTo(std::max(fullX0_, axisX_->min() - span / 2),
                       std::min(fullX1_, axisX_->max() + span / 2));
                return true;
            case Qt::Key_Home:
                resetZoom();
                return true;
            default:
                break;
        }
    }
    // Other events take the normal path.
    return QWidget::eventFilter(watched, event);
}

}  // namespace mzt::ui
