// Setting a caption and getting back the one it replaces: the window keeps
// the first replaced text of each dictionary number as the control's own
// caption, to show again when a dictionary has no text for it.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <string>

#include "common/ui/DeviceText.h"

namespace mzt::ui {

// A dictionary display text (8-bit, CR for a line break) as a caption.
inline QString CaptionText(const std::string& display) {
    QString text = common::DeviceToQString(display);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

inline QString SwapCaption(QLabel* label, const QString& text) {
    QString before = label->text();
    label->setText(text);
    return before;
}

inline QString SwapCaption(QAbstractButton* button, const QString& text) {
    QString before = button->text();
    button->setText(text);
    return before;
}

inline QString SwapCaption(QGroupBox* box, const QString& text) {
    QString before = box->title();
    box->setTitle(text);
    return before;
}

inline QString SwapItemCaption(QComboBox* box, int item, const QString& text) {
    QString before = box->itemText(item);
    box->setItemText(item, text);
    return before;
}

inline QString SwapToolTip(QWidget* widget, const QString& text) {
    QString before = widget->toolTip();
    widget->setToolTip(text);
    return before;
}

}  // namespace mzt::ui
