/*
 * Provides a Qt line edit whose text comes from device-side views. User typing turns the
 * background red and emits typed. Enter and Escape are consumed and emitted, then an answer is
 * awaited. showEdit ignores views while the user is mid-change; once an answer is due, the next
 * view that is not flagged changed replaces the text and clears the red. SetGroupColour paints a
 * group's background for a slot status colour.
 */
#include "pages/ui/BoundLineEdit.h"

#include <QKeyEvent>

#include "common/ui/DeviceText.h"

namespace mzt::ui {

namespace {

// Colours are written red in the lowest byte.
QColor Rgb(uint32_t c) {
    // The lowest byte is red, so 0x0000FF gives (255, 0, 0) and 0xFF0000 gives blue.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

}  // namespace

BoundLineEdit::BoundLineEdit(QWidget* parent) : QLineEdit(parent) {
    // textEdited fires only for user edits, not for setText, so showEdit's own updates do not mark
    // the edit as changed.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        setChanged(true);
        emit typed(text);
    });
}

void BoundLineEdit::setChanged(bool changed) {
    if (changed == changed_) {
        return;
    }
    changed_ = changed;
    QPalette p = palette();
    // The unchanged colour is taken from a default palette, which undoes the red.
    p.setColor(QPalette::Base, changed ? QColor(Qt::red) : QPalette().color(QPalette::Base));
    setPalette(p);
}

void BoundLineEdit::showEdit(const pages::BoundEditView& view) {
    // A view flagged changed is skipped. A local change is kept until Enter or Escape has made an
    // answer due.
    if (view.changed || (changed_ && !answerDue_)) {
        // The user is typing: the device side only echoes what came from
        // here, and a view published before the typing reached it must not
        // take the text back.
        return;
    }
    answerDue_ = false;
    const QString text = common::DeviceToQString(view.text);
    if (this->text() != text) {
        setText(text);
    }
    setChanged(false);
}

void BoundLineEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            answerDue_ = true;
            emit entered();
            event->accept();
            return;
        case Qt::Key_Escape:
            answerDue_ = true;
            emit escaped();
            event->accept();
            return;
        default:
            QLineEdit::keyPressEvent(event);
    }
}

void SetGroupColour(QWidget* group, pages::SlotStatusColour colour) {
    const uint32_t value = pages::StatusColourValue(colour);
    QPalette p = group->palette();
    p.setColor(QPalette::Window, colour == pages::SlotStatusColour::kNormal
                                     ? QPalette().color(QPalette::Window)
                                     : Rgb(value));
    group->setPalette(p);
    // Only non-normal colours fill the background; the normal colour goes back to the parent's
    // drawing.
    group->setAutoFillBackground(colour != pages::SlotStatusColour::kNormal);
}

}  // namespace mzt::ui
