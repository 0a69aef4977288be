// The drawing of a characteristic line: background, origin, grid, axes,
// the points and the line joining them, and the frame.
#pragma once

#include <QImage>
#include <QWidget>

#include "pages/CharLine.h"

namespace mzt::ui {

// Paints `plot` into an image of its size.
void PaintLinePlot(QImage& image, const pages::LinePlot& plot);

class LinePlotWidget : public QWidget {
    Q_OBJECT
  public:
    explicit LinePlotWidget(QWidget* parent = nullptr);
    void setPlot(const pages::LinePlot& plot);
    const pages::LinePlot& plot() const { return plot_; }
    QSize sizeHint() const override { return {360, 220}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    pages::LinePlot plot_;
};

}  // namespace mzt::ui
