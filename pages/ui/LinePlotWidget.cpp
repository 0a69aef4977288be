/*
 * Renders a characteristic-line plot into a QImage with QPainter and shows it in a widget.
 * PaintLinePlot maps data coordinates to pixels through PlotColumn and PlotRow and paints back to
 * front: background, origin dot, grid, axes, points with their joining line, and finally the
 * frame. LinePlotWidget keeps a copy of the last plot, asks for a repaint only when a new plot
 * differs, and paints by rendering that copy into an image the size of the widget.
 */
#include "pages/ui/LinePlotWidget.h"

#include <QPainter>
#include <QPolygon>

namespace mzt::ui {

namespace {

// Colours are written red in the lowest byte.
QColor Rgb(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

int Px(int64_t v) {
    return static_cast<int>(v);  // PlotColumn/PlotRow hold their results near the picture
}

}  // namespace

void PaintLinePlot(QImage& image, const pages::LinePlot& plot) {
    const int w = image.width();
    const int h = image.height();
    // An image with no width or height has nothing to draw into, so painting stops here.
    if (w <= 0 || h <= 0) {
        return;
    }
    const pages::PlotRange& r = plot.range;
    const auto col = [&](int64_t x) { return Px(pages::PlotColumn(x, r.minX, r.maxX, w)); };
    const auto row = [&](int64_t y) { return Px(pages::PlotRow(y, r.minY, r.maxY, h)); };
    QPainter p(&image);
    p.fillRect(image.rect(), Rgb(pages::kPlotBackground));

    p.setPen(Qt::NoPen);
    p.setBrush(Rgb(pages::kPlotOrigin));
    p.drawEllipse(QPoint(col(0), row(0)), pages::kPlotOriginRadius, pages::kPlotOriginRadius);
    p.setBrush(Qt::NoBrush);

    p.setPen(QPen(Rgb(pages::kPlotGrid), 1));
    for (int64_t x : pages::GridPositions(r.minX, r.maxX, plot.stepX)) {
        p.drawLine(col(x), row(r.minY), col(x), row(r.maxY));
    }
    for (int64_t y : pages::GridPositions(r.minY, r.maxY, plot.stepY)) {
        p.drawLine(col(r.minX), row(y), col(r.maxX), row(y));
    }

    p.setPen(QPen(Rgb(pages::kPlotAxes), 1));
    p.drawLine(col(0), row(r.minY), col(0), row(r.maxY));
    p.drawLine(col(r.minX), row(0), col(r.maxX), row(0));

    // Each point gets a square outline starting half the point size left of and above it. The line
    // is drawn after all the squares, so it runs over them, and it joins the points in the order
    // they are stored.
    if (plot.drawPoints && !plot.points.empty()) {
        QPolygon line;
        p.setPen(QPen(Rgb(pages::kPlotPoint), 1));
        const int half = pages::kPlotPointSize / 2;
        for (const link::CharPoint& pt : plot.points) {
            const QPoint at(col(pt.x), row(pt.y));
            p.drawRect(at.x() - half, at.y() - half, pages::kPlotPointSize, pages::kPlotPointSize);
            line << at;
        }
        p.setPen(QPen(Rgb(pages::kPlotLine), 1));
        p.drawPolyline(line);
    }

    // The frame is drawn last so nothing painted earlier covers it; w-1 and h-1 keep its right and
    // bottom edges inside the image.
    p.setPen(QPen(Rgb(pages::kPlotFrame), 1));
    p.drawRect(0, 0, w - 1, h - 1);
}

LinePlotWidget::LinePlotWidget(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 120);
    setObjectName(QStringLiteral("IMG_ParmCharLine"));
}

void LinePlotWidget::setPlot(const pages::LinePlot& plot) {
    // Comparing with the stored plot means a redraw that brings the same plot schedules no
    // repaint.
    if (!(plot == plot_)) {
        plot_ = plot;
        update();
    }
}

void LinePlotWidget::paintEvent(QPaintEvent*) {
    QImage image(size(), QImage::Format_RGB32);
    PaintLinePlot(image, plot_);
    QPainter(this).drawImage(0, 0, image);
}

}  // namespace mzt::ui
