/*
 * Builds one limit value page inside a group box and keeps it in step with the model. The
 * constructor lays out the source, filter and type choosers, the limit edits, the pictures and the
 * hint, and turns each user action into a call posted to LimitValuePage. draw() copies a published
 * LimitValueView into the controls only when its revision has changed, and blocks the choosers'
 * signals so its own changes are not posted back. eventFilter() sends Return, Enter and Escape
 * typed in a limit edit to the model, and applyCaption() replaces captions by dictionary text
 * number once a dictionary is loaded.
 */
#include "limits/ui/LimitValuePageWidget.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/ui/Captions.h"
#include "common/ui/DeviceText.h"
#include "limits/ui/LimitWidgets.h"
#include "shell/Colours.h"
#include "shell/Dictionary.h"

namespace mzt::ui {

namespace {

// Text numbers within the page's group.
enum : uint32_t {
    // These are the low word of a dictionary text number; the high word is the page's textGroup.
    // The loops below count up from kTextLimitA and kTextHard, so the limit captions take 0x0007
    // to 0x000A and the three filter items take 0x000B to 0x000D.
    kTextGroup = 0x0000,
    kTextSource = 0x0001,
    kTextFilter = 0x0002,
    kTextType = 0x0003,
    kTextRelay = 0x0004,
    kTextValue = 0x0005,
    kTextUnit = 0x0006,
    kTextLimitA = 0x0007,
    kTextHard = 0x000B,
    kTextHint = 0x000E,
};

// Tips by the number within the page's group.
constexpr CaptionTip kTips[] = {
    {kTextSource, "The measured value the limit watches",
     "Der Messwert, den der Grenzwert überwacht"},
    {kTextFilter,
     "How fast the watched value follows the measurement: Hard at once, Medium and Soft slower",
     "Wie schnell der überwachte Wert der Messung folgt: Hart sofort, Mittel und Weich langsamer"},
    {kTextType,
     "When the relay switches: above or below limit A, or inside or outside limits A and B",
     "Wann das Relais schaltet: über oder unter Grenzwert A, oder innerhalb oder außerhalb "
     "der Grenzwerte A und B"},
    {kTextRelay, "The relay's state now", "Der Zustand des Relais jetzt"},
    {kTextValue, "The watched value now", "Der überwachte Wert jetzt"},
    {kTextLimitA, "The value at which the relay switches", "Der Wert, bei dem das Relais schaltet"},
    {kTextLimitA + 1,
     "Hysteresis of limit A: how far the value must come back before the relay "
     "switches back",
     "Hysterese von Grenzwert A: wie weit der Wert zurückgehen muss, bevor das Relais "
     "zurückschaltet"},
    {kTextLimitA + 2, "The second switching value, for band and notch",
     "Der zweite Schaltwert, für die Typen mit zwei Grenzwerten"},
    {kTextLimitA + 3,
     "Hysteresis of limit B: how far the value must come back before the relay "
     "switches back",
     "Hysterese von Grenzwert B: wie weit der Wert zurückgehen muss, bevor das Relais "
     "zurückschaltet"},
};

// A caption as the control shows it until a dictionary is loaded: the
// built-in text of the page's own group, else the same number's text on
// another limit value page (the built-in English lacks a few of them).
QString DefaultCaption(uint32_t group, uint32_t number) {
    // The key puts the group in the high 16 bits, so group 2 with number 5 gives 0x00020005. While
    // the text is empty, each limit value page's group is tried in turn with the same number, and
    // the first non-empty text wins. If every text is empty, the empty text goes to CaptionText.
    std::string text = shell::DictBuiltinText((group << 16) | number);
    for (int page = 0; text.empty() && page < limits::kLimitValuePages; ++page) {
        text = shell::DictBuiltinText((limits::LimitValueLayoutOf(page).textGroup << 16) | number);
    }
    return CaptionText(text);
}

}  // namespace

LimitValuePageWidget::LimitValuePageWidget(const limits::LimitValueLayout& layout, Post post,
                                           QWidget* parent)
    : QWidget(parent), layout_(layout), post_(std::move(post)) {
    auto* outer = new QVBoxLayout(this);
    // The group box title is text number 0 of the page's group.
    group_ = new QGroupBox(DefaultCaption(layout_.textGroup, kTextGroup), this);
    outer->addWidget(group_);
    outer->addStretch(1);
    auto* grid = new QGridLayout(group_);
    // This adds a plain-text caption with its tip at (row, column). Only numbers up to kTextUnit
    // are kept in captions_, where applyCaption finds them by number. The caller keeps the limit
    // captions in editCaptions_ instead.
    const auto caption = [&](uint32_t number, int row, int column) {
        auto* label = new QLabel(DefaultCaption(layout_.textGroup, number), group_);
        SetTip(label, kTips, number);
        label->setTextFormat(Qt::PlainText);
        grid->addWidget(label, row, column);
        if (number <= kTextUnit) {
            captions_[number] = label;
        }
        return label;
    };
    caption(kTextSource, 0, 0);
    source_ = new QComboBox(group_);
    source_->setMinimumWidth(180);
    grid->addWidget(source_, 0, 1);
    caption(kTextFilter, 1, 0);
    filter_ = new QComboBox(group_);
    // The items are texts kTextHard, kTextHard + 1 and kTextHard + 2 in that order. An item's
    // index is therefore the view's filterIndex, and applyCaption maps a number back to an item
    // with n - kTextHard.
    for (uint32_t item = 0; item < 3; ++item) {
        filter_->addItem(DefaultCaption(layout_.textGroup, kTextHard + item));
    }
    grid->addWidget(filter_, 1, 1);
    caption(kTextType, 2, 0);
    type_ = new QComboBox(group_);
    grid->addWidget(type_, 2, 1);
    typePicture_ = new QLabel(group_);
    // The type picture spans rows 0 to 3 of column 2, beside the choosers and the value.
    grid->addWidget(typePicture_, 0, 2, 4, 1);
    caption(kTextValue, 3, 0);
    value_ = new QLabel(group_);
    value_->setTextFormat(Qt::PlainText);
    grid->addWidget(value_, 3, 1);
    caption(kTextUnit, 4, 0);
    unit_ = new QLabel(group_);
    unit_->setTextFormat(Qt::PlainText);
    grid->addWidget(unit_, 4, 1);
    // Limit edit f sits in grid row 5 + f with caption text kTextLimitA + f. For example, f = 2
    // lands in row 7 with text 0x0009.
    for (int f = 0; f < limits::kLimitEdits; ++f) {
        editCaptions_[static_cast<size_t>(f)] =
            caption(kTextLimitA + static_cast<uint32_t>(f), 5 + f, 0);
        auto* edit = new QLineEdit(group_);
        edit->setObjectName(QStringLiteral("ED_Limit%1").arg(f));
        // The page filters the edit's events, so Return, Enter and Escape reach eventFilter()
        // before the edit itself handles them.
        edit->installEventFilter(this);
        // Only a change of its text marks the edit unsent; keys that move
        // through it (Tab, arrows, Home, End) do not.
        connect(edit, &QLineEdit::textEdited, this,
                [this, f] { post_([f](limits::LimitValuePage& m) { m.LimitTyped(f); }); });
        edits_[static_cast<size_t>(f)] = edit;
        grid->addWidget(edit, 5 + f, 1);
    }
    caption(kTextRelay, 0, 3);
    relay_ = new QLabel(group_);
    grid->addWidget(relay_, 1, 3, 3, 1);
    // The hint spans four columns in row 9 and stays hidden until a view sets hintShown.
    hint_ = new QLabel(DefaultCaption(layout_.textGroup, kTextHint), group_);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setWordWrap(true);
    hint_->setVisible(false);
    grid->addWidget(hint_, 9, 0, 1, 4);
    // Only column 4, which holds no control, stretches, so any extra width goes to the right of
    // the relay column.
    grid->setColumnStretch(4, 1);

    // Only the user's choices reach the model (activated, never the
    // programmatic index changes of draw()).
    connect(source_, &QComboBox::activated, this, [this](int item) {
        post_([item](limits::LimitValuePage& m) { m.SourceChosen(item); });
    });
    connect(type_, &QComboBox::activated, this,
            [this](int item) { post_([item](limits::LimitValuePage& m) { m.TypeChosen(item); }); });
    connect(filter_, &QComboBox::activated, this, [this](int item) {
        post_([item](limits::LimitValuePage& m) { m.FilterChosen(item); });
    });
}

bool LimitValuePageWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    // This finds which limit edit received the key. Keys for any other watched object go to the
    // base filter unchanged.
    int field = -1;
    for (int f = 0; f < limits::kLimitEdits; ++f) {
        if (watched == edits_[static_cast<size_t>(f)]) {
            field = f;
        }
    }
    if (field < 0) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Return and Enter post the edit's whole text, converted to the 8-bit device encoding.
    // Returning true consumes the key, so the edit does not handle it too.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const std::string text =
            common::QStringToDevice(edits_[static_cast<size_t>(field)]->text());
        post_([field, text](limits::LimitValuePage& m) { m.LimitEnter(field, text); });
        return true;
    }
    // Escape posts no text; the next view decides what the edit shows.
    if (key->key() == Qt::Key_Escape) {
        post_([field](limits::LimitValuePage& m) { m.LimitEscape(field); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LimitValuePageWidget::draw(const limits::LimitValueView& v) {
    // An unchanged revision means nothing has changed since the last draw. drawn_ starts at all
    // ones, so a view with any other revision is drawn.
    if (v.revision == drawn_) {
        return;
    }
    drawn_ = v.revision;
    {
        // Replacing items and setting indices would emit the choosers' change signals. The
        // blockers silence them until the end of this block.
        const QSignalBlocker blockSource(source_);
        const QSignalBlocker blockType(type_);
        const QSignalBlocker blockFilter(filter_);
        common::SetDeviceItems(source_, v.sourceItems);
        source_->setCurrentIndex(v.sourceIndex);
        common::SetDeviceItems(type_, v.typeItems);
        type_->setCurrentIndex(v.typeIndex);
        filter_->setCurrentIndex(v.filterIndex);
    }
    for (int f = 0; f < limits::kLimitEdits; ++f) {
        QLineEdit* edit = edits_[static_cast<size_t>(f)];
        const bool unsent = v.unsent[static_cast<size_t>(f)];
        // A change being typed stays as the user left it.
        if (!unsent) {
            const QString text = common::DeviceToQString(v.limits[static_cast<size_t>(f)]);
            // The text is set only when it differs, so an edit that already shows the model's text
            // keeps its cursor and selection.
            if (edit->text() != text) {
                edit->setText(text);
            }
        }
        // The background is red while the field is unsent and the window colour once it has been
        // sent or left alone.
        QPalette p = edit->palette();
        p.setColor(QPalette::Base,
                   unsent ? LimitColour(shell::kRgbRed) : LimitColour(shell::kColourWindow));
        edit->setPalette(p);
    }
    SetDeviceText(value_, v.value);
    SetDeviceText(unit_, v.unit);
    // A picture is reloaded only when its resource name changes. The initial "-" differs from the
    // names a view normally carries, so the first view's pictures are loaded.
    if (v.typeImage != typeImage_) {
        typeImage_ = v.typeImage;
        ShowPicture(typePicture_, typeImage_);
    }
    if (v.relayImage != relayImage_) {
        relayImage_ = v.relayImage;
        ShowPicture(relay_, relayImage_);
    }
    // Visibility: the details with a source; limit B for band and notch.
    for (QWidget* w : {static_cast<QWidget*>(value_), static_cast<QWidget*>(unit_),
                       static_cast<QWidget*>(filter_), static_cast<QWidget*>(type_),
                       static_cast<QWidget*>(typePicture_)}) {
        w->setVisible(v.detailsShown);
    }
    for (uint32_t n : {kTextFilter, kTextType, kTextValue, kTextUnit}) {
        captions_[n]->setVisible(v.detailsShown);
    }
    for (int f = 0; f < limits::kLimitEdits; ++f) {
        const auto at = static_cast<size_t>(f);
        edits_[at]->setVisible(v.detailsShown);
        editCaptions_[at]->setVisible(v.detailsShown);
        // Fields 2 and up are limit B and its hysteresis. They stay visible with the details but
        // are enabled only when the view allows limit B.
        if (f >= 2) {
            edits_[at]->setEnabled(v.limitBEnabled);
            editCaptions_[at]->setEnabled(v.limitBEnabled);
        }
    }
    relay_->setVisible(v.relayShown);
    // This caption slot was filled by caption(kTextRelay) in the constructor.
    captions_[kTextRelay]->setVisible(v.relayShown);
    hint_->setVisible(v.hintShown);
}

QString LimitValuePageWidget::applyCaption(uint32_t number, const QString& text) {
    // Only the low word is used, so a number with any group in its high word maps to the same
    // control.
    const uint32_t n = number & 0xFFFF;
    if (n == kTextGroup) {
        return SwapCaption(group_, text);
    }
    // Numbers 1 to 6 go to the captions kept by the constructor. A slot that was never filled
    // returns a null string.
    if (n <= kTextUnit) {
        return captions_[n] != nullptr ? SwapCaption(captions_[n], text) : QString();
    }
    // Numbers 7 to 10 are the limit captions, indexed from kTextLimitA, so 0x0009 is
    // editCaptions_[2].
    if (n < kTextHard) {
        return SwapCaption(editCaptions_[n - 0x0007], text);
    }
    // Numbers 0x000B to 0x000D rename the filter chooser's items 0 to 2.
    if (n < kTextHard + 3) {
        return SwapItemCaption(filter_, static_cast<int>(n - kTextHard), text);
    }
    if (n == kTextHint) {
        return SwapCaption(hint_, text);
    }
    // Any other number, such as 0x000F, names no control here.
    return {};
}

}  // namespace mzt::ui
