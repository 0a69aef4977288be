// A round lamp.
#pragma once

#include <QColor>
#include <QWidget>

namespace mzt::ui {

// Red until setColour is called; the diameter is fixed at construction, so the widget never
// changes size.
class Lamp : public QWidget {
    Q_OBJECT
  public:
    explicit Lamp(QWidget* parent = nullptr, int diameter = 16);
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }
    QSize sizeHint() const override { return {diameter_ + 2, diameter_ + 2}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor colour_;
    // Width of the circle in pixels; the widget is two pixels larger each way.
    int diameter_;
};

}  // namespace mzt::ui
