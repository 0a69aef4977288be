// Small controls the limit logic pages share: a round lamp with an outline,
// a value text that can be clicked (blue and bold under the mouse), and the
// colour and picture helpers.
#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <string>

namespace mzt::ui {

// A 24-bit colour with red in the lowest byte, or a system colour.
QColor LimitColour(uint32_t colour);
// A picture resource by name into `label`; an empty name clears it.
void ShowPicture(QLabel* label, const std::string& name);
// Plain text (device texts are 8-bit).
void SetDeviceText(QLabel* label, const std::string& text);

class RoundLamp : public QWidget {
    Q_OBJECT
  public:
    explicit RoundLamp(QWidget* parent = nullptr, int diameter = 16);
    void setColour(const QColor& colour);
    void setOutline(int width);
    QColor colour() const { return colour_; }
    int outline() const { return outline_; }
    QSize sizeHint() const override { return {diameter_ + 6, diameter_ + 6}; }

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QColor colour_ = Qt::lightGray;
    int diameter_;
    int outline_ = 1;
};

class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ClickLabel(QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void setHover(bool on);
};

}  // namespace mzt::ui
