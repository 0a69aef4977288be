// The chart of a logger read-out: one line per signal over time, zoom with
// the wheel or a dragged rectangle, pan with the right mouse button or the
// arrow keys, and the values under the cursor. It reads the logger data
// file and never writes it; long recordings are thinned for drawing only.
#pragma once

#include <QWidget>
#include <vector>

#include "sdcard/LoggerChartData.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QValueAxis;

namespace mzt::ui {

class LoggerChartView : public QWidget {
    Q_OBJECT
  public:
    explicit LoggerChartView(QWidget* parent = nullptr);

    // False when the file cannot be read or is no logger data file.
    bool openFile(const QString& path);
    void setRecording(sdcard::LoggerRecording recording);
    // Shows the times [x0, x1] (seconds from the first record).
    void zoomTo(double x0, double x1);
    void resetZoom();

    QChartView* chartView() const { return view_; }
    QLabel* cursorLabel() const { return cursor_; }
    // Points handed to the chart for the range shown (all series).
    size_t drawnPoints() const { return drawn_; }
    const sdcard::LoggerRecording& recording() const { return recording_; }
    // The text of the cursor line for time `t`.
    QString cursorText(double t) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void redraw();

    sdcard::LoggerRecording recording_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QLabel* cursor_ = nullptr;
    std::vector<QLineSeries*> lines_;
    double fullX0_ = 0;
    double fullX1_ = 1;
    bool redrawing_ = false;
    size_t drawn_ = 0;
    int panFromX_ = -1;
    int plotBuckets_ = -1;  // the plot width the lines were thinned for, halved
};

}  // namespace mzt::ui
