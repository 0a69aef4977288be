/*
 * Provides helpers and two small controls for the limit pages. LimitColour turns a stored colour
 * into a QColor through the system colour lookup, and ShowPicture and SetDeviceText fill labels.
 * RoundLamp and ClickLabel emit clicked() when the left button is released inside them.
 */
#include "limits/ui/LimitWidgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "common/ui/Colours.h"
#include "common/ui/DeviceText.h"
#include "common/ui/ImageResources.h"

namespace mzt::ui {

QColor LimitColour(uint32_t colour) {
    return common::ToQColor(common::SystemColourValue(colour));
}

void ShowPicture(QLabel* label, const std::string& name) {
    QPixmap picture;
    // An empty name or a resource that fails to load clears the label, so the previous picture
    // never stays on screen.
    if (name.empty() || !common::LoadImageResource(QString::fromStdString(name), picture)) {
        label->clear();
        return;
    }
    label->setPixmap(picture);
}

void SetDeviceText(QLabel* label, const std::string& text) {
    const QString shown = common::DeviceToQString(text);
    // The text is set only when it differs, which spares an unchanged label a repaint on every
    // draw.
    if (label->text() != shown) {
        label->setText(shown);
    }
}

RoundLamp::RoundLamp(QWidget* parent, int diameter) : QWidget(parent), diameter_(diameter) {
    // The widget is fixed at diameter + 6 pixels square, so a 16-pixel lamp is 22 by 22.
    setFixedSize(sizeHint());
}

void RoundLamp::setColour(const QColor& colour) {
    // The lamp is repainted only when the colour or outline actually changes.
    if (colour != colour_) {
        colour_ = colour;
        update();
    }
}

void RoundLamp::setOutline(int width) {
    if (width != outline_) {
        outline_ = width;
        update();
    }
}

void RoundLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, outline_));
    p.setBrush(colour_);
    // The circle starts 3 pixels in, which leaves room for the pen. Half of the pen's width is
    // drawn outside the circle's edge.
    p.drawEllipse(QRectF(3, 3, diameter_, diameter_));
}

void RoundLamp::mouseReleaseEvent(QMouseEvent* event) {
    // A press that ends outside the lamp is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::StyledPanel);
    setMinimumWidth(90);
}

void ClickLabel::setHover(bool on) {
    QFont f = font();
    f.setBold(on);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText,
               on ? QColor(Qt::blue) : QPalette().color(QPalette::WindowText));
    setPalette(p);
}

void ClickLabel::enterEvent(QEnterEvent* event) {
    setHover(true);
    QLabel::enterEvent(event);
}

void ClickLabel::leaveEvent(QEvent* event) {
    setHover(false);
    QLabel::leaveEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    // The base class still receives the release after clicked() is emitted.
    QLabel::mouseReleaseEvent(event);
}

}  // namespace mzt::ui
