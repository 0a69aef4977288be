/*
 * A fixed-size widget that paints a filled circle in its colour with a one-pixel dark grey rim.
 */
#include "common/ui/Lamp.h"

#include <QPainter>
#include <QPen>

namespace mzt::ui {

Lamp::Lamp(QWidget* parent, int diameter) : QWidget(parent), colour_(Qt::red), diameter_(diameter) {
    // Two pixels more than the diameter leave a one-pixel margin around the circle for its pen.
    setFixedSize(diameter_ + 2, diameter_ + 2);
}

void Lamp::setColour(const QColor& colour) {
    // Repaints only when the colour actually changes.
    if (colour != colour_) {
        colour_ = colour;
        update();
    }
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(colour_);
    p.drawEllipse(QRectF(1, 1, diameter_, diameter_));
}

}  // namespace mzt::ui
