// Setting a caption and getting back the one it replaces: the window keeps
// the first replaced text of each dictionary number as the control's own
// caption, to show again when a dictionary has no text for it.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QWidget>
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
// in the program's own words (English and German, UTF-8), by the caption's
// dictionary number.
struct CaptionTip {
    uint32_t number;
    const char* english;
    const char* german;
};

// Gives `widget` the tip in the language the window shows now and keeps
// both texts, so that SetTipLanguage can change it later.
void SetTip(QWidget* widget, const char* english, const char* german);
// The tip of `number` from `tips`; nothing when the table has none.
void SetTip(QWidget* widget, std::span<const CaptionTip> tips, uint32_t number);
// The language of the tips from now on, and of those already set on
// `root` and its children: German for the dictionary 0, else English.
void SetTipLanguage(QWidget* root, int dictionaryIndex);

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
