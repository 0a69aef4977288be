// Setting a caption and getting back the one it replaces: the window keeps
// the first replaced text of each dictionary number as the control's own
// caption, to show again when a dictionary has no text for it.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <cstdint>
#include <span>
#include <string>

#include "common/ui/DeviceText.h"

namespace mzt::ui {

// A dictionary display text (8-bit, CR for a line break) as a caption.
inline QString CaptionText(const std::string& display) {
    QString text = common::DeviceToQString(display);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// What a control with a terse caption does, shown as the caption's tooltip
// (English, the program's own text), by the caption's dictionary number.
struct CaptionTip {
    uint32_t number;
    const char* text;
};

// The tip for `number`; empty when the table has none.
inline QString TipOf(std::span<const CaptionTip> tips, uint32_t number) {
    for (const CaptionTip& tip : tips) {
        if (tip.number == number) {
            return QString::fromUtf8(tip.text);
        }
    }
    return {};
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
