/*
 * Draws the display page from two helper widgets and the page that owns them. LcdView turns a
 * frame string into a fixed-size image through pages::LcdScreen, and RemoteKey paints one front
 * key and emits pressed and released once per hold. DisplayPageWidget lays out the line groups,
 * label edits, contrast and brightness sliders, the LCD copy, an activity light and the keys. It
 * turns every user action, key presses included, into a function on pages::DisplayPage passed to
 * post_. draw copies a view from views_ onto the widgets, skipping repeated revisions, and
 * releaseKeys ends every hold when the page is hidden or loses activation or focus.
 */
#include "pages/ui/DisplayPageWidget.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QWindow>

#include "common/ui/Captions.h"
#include "common/ui/Colours.h"
#include "common/ui/DeviceText.h"
#include "pages/ui/BoundLineEdit.h"
#include "shell/Dictionary.h"

namespace mzt::ui {

namespace {

// Line captions are numbered from this base. Line n's group box is at base + n × kLineStep and its
// three column captions take the next three numbers; for example, the second line's unit caption
// is 0x00170013.
constexpr uint32_t kCaptionGroup = 0x00170000;
constexpr uint32_t kLineStep = 0x10;
constexpr uint32_t kGeneral = 0x00170020;
constexpr uint32_t kFirstLabel = 0x00170021;
constexpr uint32_t kContrast = 0x00170025;
constexpr uint32_t kBrightness = 0x00170026;
// RemoteKey starts with kKeyUp, and setLit chooses between these two colours.
constexpr shell::Colour kKeyDown = shell::kRgbGreen;
constexpr shell::Colour kKeyUp = shell::kRgbSilver;

// Tips by caption number (the lines' captions by their number in line 1).
constexpr CaptionTip kTips[] = {
    {0x00170001, "The measured value the display line shows",
     "Der Messwert, den die Anzeigezeile zeigt"},
    {0x00170003, "The unit symbol the display line shows",
     "Das Einheitenzeichen, das die Anzeigezeile zeigt"},
    {0x00170021,
     "The text the display shows in the single and dual channel modes (10 "
     "characters)",
     "Der Text, den die Anzeige im Ein- und Zweikanalbetrieb zeigt (10 Zeichen)"},
    {0x00170022, "What the display shows for anticlockwise rotation (10 characters)",
     "Was die Anzeige bei Linkslauf zeigt (10 Zeichen)"},
    {0x00170023, "What the display shows when the shaft stands still (10 characters)",
     "Was die Anzeige bei stehender Welle zeigt (10 Zeichen)"},
    {0x00170024, "What the display shows for clockwise rotation (10 characters)",
     "Was die Anzeige bei Rechtslauf zeigt (10 Zeichen)"},
};

// A caption as the control shows it until a dictionary is loaded.
QString DefaultCaption(uint32_t number) {
    return CaptionText(shell::DictBuiltinText(number));
}

// Sets only the Window role. The activity label shows it because autoFillBackground is switched on
// for it in the constructor.
void SetBackground(QWidget* w, shell::Colour colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, common::ToQColor(colour));
    w->setPalette(pal);
}

}  // namespace

// ------------------------------------------------------------------ LCD copy

LcdView::LcdView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("IMG_RDV4Lcd"));
    // The size is fixed to the hint: the screen plus a 4-pixel border on every side, where
    // paintEvent draws the frame.
    setFixedSize(sizeHint());
    // An empty frame still fills the image, so image_ holds a picture before the first paint.
    setPicture({}, false);
}

QSize LcdView::sizeHint() const {
    return {pages::kLcdScreenWidth + 8, pages::kLcdScreenHeight + 8};
}

void LcdView::setPicture(const std::string& frame, bool inverted) {
    QImage image(pages::kLcdScreenWidth, pages::kLcdScreenHeight, QImage::Format_RGB32);
    if (frame.empty()) {
        // Cleared: the bare glass.
        image.fill(common::ToQColor(inverted ? pages::kLcdLight : pages::kLcdDark));
    } else {
        // LcdScreen returns colours row by row, kLcdScreenWidth per row, so pixel x = 3, y = 2 is
        // at index 2 × width + 3.
        const std::vector<shell::Colour> screen = pages::LcdScreen(frame, inverted);
        for (int y = 0; y < pages::kLcdScreenHeight; ++y) {
            // Format_RGB32 stores one 32-bit QRgb per pixel, so each scan line is written as a
            // QRgb array.
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < pages::kLcdScreenWidth; ++x) {
                line[x] = common::ToQColor(screen[static_cast<size_t>(y) * pages::kLcdScreenWidth +
                                                  static_cast<size_t>(x)])
                              .rgb();
            }
        }
    }
    // The new image replaces the old one only once it is complete; update then schedules one
    // repaint.
    image_ = std::move(image);
    update();
}

void LcdView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fills the whole widget, border included, then draws the image 4 pixels in, which matches the
    // +8 in sizeHint.
    p.fillRect(rect(), QColor(40, 40, 40));
    p.drawImage(4, 4, image_);
}

// ---------------------------------------------------------------- front keys

RemoteKey::RemoteKey(int key, const QString& name, QWidget* parent)
    : QWidget(parent), key_(key), name_(name), indicator_(common::ToQColor(kKeyUp)) {
    setObjectName(QStringLiteral("BTN_RDV4Key%1").arg(key));
    setMinimumSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void RemoteKey::setLit(bool lit) {
    const QColor colour = common::ToQColor(lit ? kKeyDown : kKeyUp);
    // Compares the new colour with the current one, so repeated views with the same key state
    // cause no repaint.
    if (colour != indicator_) {
        indicator_ = colour;
        update();
    }
}

void RemoteKey::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    // The indicator.
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(indicator_);
    // The indicator is a circle of radius 6 centred at y = 9. The key's rectangle starts below it
    // at y = 20, with a 4-pixel margin left, right and bottom.
    p.drawEllipse(QPointF(w / 2.0, 9), 6, 6);
    // The key's picture, sunk while held.
    const QRectF keyRect(4, 20, w - 8, height() - 24);
    p.setBrush(held_ ? QColor(150, 150, 150) : QColor(215, 215, 215));
    p.setPen(QPen(held_ ? Qt::black : Qt::darkGray, held_ ? 2 : 1));
    p.drawRoundedRect(keyRect, 5, 5);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(keyRect, Qt::AlignCenter, name_);
}

void RemoteKey::mousePressEvent(QMouseEvent* event) {
    // Other buttons are ignored, and a second press while held emits nothing, so each hold gives
    // one pressed.
    if (event->button() != Qt::LeftButton || held_) {
        return;
    }
    held_ = true;
    update();
    emit pressed(key_);
}

void RemoteKey::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        letGo();
    }
}

void RemoteKey::mouseMoveEvent(QMouseEvent* event) {
    // While the button is down the key has the mouse: leaving shows here.
    if (held_ && !rect().contains(event->position().toPoint())) {
        letGo();
    }
}

// Leaving and hiding also let go, so a key does not stay held once the mouse or the key is gone.
void RemoteKey::leaveEvent(QEvent* event) {
    letGo();
    QWidget::leaveEvent(event);
}

void RemoteKey::hideEvent(QHideEvent* event) {
    letGo();
    QWidget::hideEvent(event);
}

// Every way out of a hold ends here. The held_ check means that release, move-out, leave and hide
// together emit released at most once per pressed.
void RemoteKey::letGo() {
    if (!held_) {
        return;
    }
    held_ = false;
    update();
    emit released(key_);
}

// ---------------------------------------------------------------------- page

DisplayPageWidget::DisplayPageWidget(Post post, ViewSource views, QWidget* parent)
    : QWidget(parent), post_(std::move(post)), views_(std::move(views)) {
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout();
    outer->addLayout(left);
    // Lines are built in order, so lines_[i] pairs with view.lines[i] in draw.
    for (int line = 0; line < pages::kDisplayLines; ++line) {
        buildLine(line, this);
        left->addWidget(lines_[static_cast<size_t>(line)].box);
    }

    general_ = new QGroupBox(DefaultCaption(kGeneral), this);
    general_->setObjectName(QStringLiteral("GBX_RDV4General"));
    auto* generalRow = new QHBoxLayout(general_);
    auto* labelGrid = new QGridLayout();
    generalRow->addLayout(labelGrid, 1);
    for (int i = 0; i < pages::kDisplayLabels; ++i) {
        // Label i has dictionary number kFirstLabel + i, which is also its key in captions_ and
        // kTips.
        const uint32_t number = kFirstLabel + static_cast<uint32_t>(i);
        auto* caption = new QLabel(DefaultCaption(number), general_);
        SetTip(caption, kTips, number);
        caption->setTextFormat(Qt::PlainText);
        captions_[number] = caption;
        auto* edit = new BoundLineEdit(general_);
        edit->setObjectName(QStringLiteral("ED_RDV4Label%1").arg(i));
        edit->setMinimumWidth(120);
        labels_[static_cast<size_t>(i)] = edit;
        // The custom label sits where the first alias does: the two are
        // never shown together.
        const int row = i == 0 ? 0 : i - 1;
        // Label i ≥ 1 takes grid rows 2(i−1) and 2(i−1)+1, with the caption above the edit. Label
        // 0 shares rows 0 and 1 with label 1, and label 3, for example, lands in rows 4 and 5.
        labelGrid->addWidget(caption, 2 * row, 0);
        labelGrid->addWidget(edit, 2 * row + 1, 0);
        connect(edit, &BoundLineEdit::typed, this, [this, i](const QString& text) {
            post_([i, t = common::QStringToDevice(text)](pages::DisplayPage& m) {
                m.LabelTyped(i, t);
            });
        });
        connect(edit, &BoundLineEdit::entered, this,
                [this, i] { post_([i](pages::DisplayPage& m) { m.LabelEnter(i); }); });
        connect(edit, &BoundLineEdit::escaped, this,
                [this, i] { post_([i](pages::DisplayPage& m) { m.LabelEscape(i); }); });
    }
    // Row 6, below the rows used by labels up to 3, takes the spare height so the labels stay at
    // the top.
    labelGrid->setRowStretch(6, 1);
    contrast_ = buildLevel(kContrast, general_, false);
    brightness_ = buildLevel(kBrightness, general_, true);
    // Each level gets its own column. The title runs across the top, and the slider spans rows 1
    // to 3 with the maximum text at its top and the minimum at its bottom. Stretching row 2 pushes
    // those two apart, and the level's text sits underneath.
    for (const Level* level : {&contrast_, &brightness_}) {
        auto* column = new QGridLayout();
        column->addWidget(captions_[level == &contrast_ ? kContrast : kBrightness], 0, 0, 1, 2,
                          Qt::AlignHCenter);
        column->addWidget(level->slider, 1, 0, 3, 1, Qt::AlignHCenter);
        column->addWidget(level->maximum, 1, 1, Qt::AlignTop);
        column->addWidget(level->minimum, 3, 1, Qt::AlignBottom);
        column->addWidget(level->text, 4, 0, 1, 2, Qt::AlignHCenter);
        column->setRowStretch(2, 1);
        generalRow->addLayout(column);
    }
    left->addWidget(general_);
    left->addStretch(1);

    auto* right = new QVBoxLayout();
    outer->addLayout(right);
    auto* lcdRow = new QHBoxLayout();
    lcd_ = new LcdView(this);
    lcdRow->addWidget(lcd_);
    activity_ = new QLabel(this);
    activity_->setObjectName(QStringLiteral("SH_RDV4Activity"));
    activity_->setFixedSize(10, 10);
    activity_->setFrameShape(QFrame::Panel);
    activity_->setFrameShadow(QFrame::Sunken);
    activity_->setAutoFillBackground(true);
    // Starting colour until draw sets view.activity.
    SetBackground(activity_, 0x808080);
    lcdRow->addWidget(activity_, 0, Qt::AlignTop);
    lcdRow->addStretch(1);
    right->addLayout(lcdRow);
    auto* keyRow = new QHBoxLayout();
    for (int k = 0; k < pages::kDisplayKeys; ++k) {
        // Key names come from the model's list. Index k doubles as the key number passed in
        // pressed, released, KeyDown and KeyUp, and as bit k of keyState in draw.
        const std::string_view name = pages::DisplayKeyNames()[static_cast<size_t>(k)];
        auto* key =
            new RemoteKey(k, QString::fromLatin1(name.data(), static_cast<int>(name.size())), this);
        keys_[static_cast<size_t>(k)] = key;
        keyRow->addWidget(key);
        connect(key, &RemoteKey::pressed, this,
                [this](int k2) { post_([k2](pages::DisplayPage& m) { m.KeyDown(k2); }); });
        connect(key, &RemoteKey::released, this,
                [this](int k2) { post_([k2](pages::DisplayPage& m) { m.KeyUp(k2); }); });
    }
    keyRow->addStretch(1);
    right->addLayout(keyRow);
    right->addStretch(1);
    outer->addStretch(1);

    // Another window taking the focus, or the application going to the
    // background, lets go of the keys as well.
    appState_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                        [this](Qt::ApplicationState state) {
                            if (state != Qt::ApplicationActive) {
                                releaseKeys();
                            }
                        });
    // focusWindowChanged passes nullptr when no window has focus. That case, and focus moving to
    // another top-level window, both release the keys.
    focusWindow_ =
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
            if (focus == nullptr || focus != window()->windowHandle()) {
                releaseKeys();
            }
        });
}

DisplayPageWidget::~DisplayPageWidget() {
    // The lambdas above capture this. Disconnecting before the base destructors run keeps a late
    // applicationStateChanged or focusWindowChanged from calling releaseKeys while the widget is
    // being torn down.
    disconnect(appState_);
    disconnect(focusWindow_);
}

void DisplayPageWidget::buildLine(int line, QWidget* parent) {
    Line& l = lines_[static_cast<size_t>(line)];
    const uint32_t base = kCaptionGroup + kLineStep * static_cast<uint32_t>(line);
    l.box = new QGroupBox(DefaultCaption(base), parent);
    l.box->setObjectName(QStringLiteral("GBX_RDV4Line%1").arg(line + 1));
    auto* grid = new QGridLayout(l.box);
    for (uint32_t item = 1; item <= 3; ++item) {
        auto* caption = new QLabel(DefaultCaption(base + item), l.box);
        // Tips are keyed by the first line's numbers, so both lines share the same tips.
        SetTip(caption, kTips, kCaptionGroup + item);
        caption->setTextFormat(Qt::PlainText);
        captions_[base + item] = caption;
        grid->addWidget(caption, 0, static_cast<int>(item) - 1);
    }
    l.source = new QComboBox(l.box);
    l.source->setObjectName(QStringLiteral("CBX_RDV4Source%1").arg(line + 1));
    l.source->setMinimumWidth(200);
    grid->addWidget(l.source, 1, 0);
    l.value = new QLineEdit(l.box);
    l.value->setReadOnly(true);
    l.value->setFocusPolicy(Qt::NoFocus);
    l.value->setAlignment(Qt::AlignRight);
    l.value->setMinimumWidth(110);
    grid->addWidget(l.value, 1, 1);
    l.unit = new QLabel(l.box);
    l.unit->setTextFormat(Qt::PlainText);
    l.unit->setMinimumWidth(40);
    grid->addWidget(l.unit, 1, 2);
    grid->setColumnStretch(0, 1);
    connect(l.source, &QComboBox::activated, this, [this, line](int item) {
        post_([line, item](pages::DisplayPage& m) { m.SourceChosen(line, item); });
    });
}

// Returns the Level by value. Its widgets are parented to parent, and the caller's layout places
// them.
DisplayPageWidget::Level DisplayPageWidget::buildLevel(uint32_t caption, QWidget* parent,
                                                       bool brightness) {
    Level level;
    auto* title = new QLabel(DefaultCaption(caption), parent);
    title->setTextFormat(Qt::PlainText);
    captions_[caption] = title;
    level.slider = new QSlider(Qt::Vertical, parent);
    level.slider->setObjectName(brightness ? QStringLiteral("TB_RDV4Brightness")
                                           : QStringLiteral("TB_RDV4Contrast"));
    // Positions run from the top: the top end is the largest value.
    level.slider->setInvertedAppearance(true);
    level.slider->setInvertedControls(true);
    // Without tracking, valueChanged fires only when the user lets go of the handle, so one drag
    // posts one ContrastMoved or BrightnessMoved rather than one per step.
    level.slider->setTracking(false);
    level.slider->setMinimumHeight(120);
    // Stays disabled until a view reports the level as known.
    level.slider->setEnabled(false);
    level.minimum = new QLabel(parent);
    level.maximum = new QLabel(parent);
    level.text = new QLabel(parent);
    for (QLabel* l : {level.minimum, level.maximum, level.text}) {
        l->setTextFormat(Qt::PlainText);
    }
    // The brightness flag chosen at build time decides which model call a move posts.
    connect(level.slider, &QSlider::valueChanged, this, [this, brightness](int position) {
        post_([brightness, position](pages::DisplayPage& m) {
            if (brightness) {
                m.BrightnessMoved(position);
            } else {
                m.ContrastMoved(position);
            }
        });
    });
    return level;
}

QLabel* DisplayPageWidget::caption(uint32_t number) const {
    const auto it = captions_.find(number);
    return it != captions_.end() ? it->second : nullptr;
}

QString DisplayPageWidget::applyCaption(uint32_t number, const QString& text) {
    // The two line group boxes are matched by their base numbers and the general box by kGeneral.
    // Every other caption, including the contrast and brightness titles, is found through
    // captions_, and anything else returns a null string.
    if (number == kCaptionGroup || number == kCaptionGroup + kLineStep) {
        return SwapCaption(lines_[number == kCaptionGroup ? 0 : 1].box, text);
    }
    if (number == kGeneral) {
        return SwapCaption(general_, text);
    }
    if (QLabel* label = caption(number)) {
        return SwapCaption(label, text);
    }
    return {};
}

void DisplayPageWidget::sync() {
    if (views_) {
        draw(views_());
    }
}

void DisplayPageWidget::draw(const pages::DisplayView& view) {
    // drawnRevision_ starts at all ones, so the first view is drawn; an unchanged revision skips
    // the redraw.
    if (view.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = view.revision;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line& l = lines_[i];
        const pages::DisplayLineView& v = view.lines[i];
        {
            // Signals stay blocked while the items and index come from the view. A source beyond
            // the new list selects nothing (index -1).
            const QSignalBlocker block(l.source);
            common::SetDeviceItems(l.source, view.sourceItems);
            l.source->setCurrentIndex(v.source < l.source->count() ? v.source : -1);
        }
        l.value->setText(common::DeviceToQString(v.value));
        l.unit->setText(common::DeviceToQString(v.unit));
        const uint32_t base = kCaptionGroup + kLineStep * static_cast<uint32_t>(i);
        // Value, unit and the second and third captions follow v.shown; the source chooser and the
        // first caption stay visible.
        for (QWidget* w : std::initializer_list<QWidget*>{l.value, l.unit, captions_[base + 2],
                                                          captions_[base + 3]}) {
            w->setVisible(v.shown);
        }
    }
    for (size_t i = 0; i < labels_.size(); ++i) {
        labels_[i]->showEdit(view.labels[i]);
        labels_[i]->setVisible(view.labelShown[i]);
        captions_[kFirstLabel + static_cast<uint32_t>(i)]->setVisible(view.labelShown[i]);
    }
    for (auto [level, v] :
         {std::pair{&contrast_, &view.contrast}, std::pair{&brightness_, &view.brightness}}) {
        // Blocking the slider keeps a position set from the view from being posted back as a user
        // move.
        const QSignalBlocker block(level->slider);
        level->slider->setEnabled(v->known);
        if (v->known) {
            // The range is set before the value so the old range cannot clamp the position. With
            // an old range of 0..10, position 40 in 0..63 would otherwise become 10.
            level->slider->setRange(v->minimum, v->maximum);
            if (level->slider->value() != v->position) {
                level->slider->setValue(v->position);
            }
            level->maximum->setText(QString::number(v->maximum));
            level->minimum->setText(QString::number(v->minimum));
        } else {
            level->maximum->clear();
            level->minimum->clear();
        }
        level->text->setText(QString::fromStdString(v->text));
    }
    // The LCD image is rebuilt only when frameRevision changes, which is tracked apart from the
    // view revision.
    if (view.frameRevision != drawnFrame_) {
        drawnFrame_ = view.frameRevision;
        lcd_->setPicture(view.frame, view.inverted);
    }
    SetBackground(activity_, view.activity);
    for (size_t k = 0; k < keys_.size(); ++k) {
        // Bit k of keyState lights key k, so keyState 0b101 lights keys 0 and 2.
        keys_[k]->setLit(((view.keyState >> k) & 1u) != 0);
    }
}

void DisplayPageWidget::releaseKeys() {
    // drop clears each hold without emitting released. A single ReleaseKeys post then lets go of
    // every key on the model side, instead of one KeyUp per key.
    for (RemoteKey* key : keys_) {
        key->drop();
    }
    post_([](pages::DisplayPage& m) { m.ReleaseKeys(); });
}

void DisplayPageWidget::changeEvent(QEvent* event) {
    // Losing the active window releases the keys, as the application-state and focus handlers in
    // the constructor also do.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        releaseKeys();
    }
    QWidget::changeEvent(event);
}

void DisplayPageWidget::hideEvent(QHideEvent* event) {
    // A hidden page cannot get the mouse release, so every hold ends here.
    releaseKeys();
    QWidget::hideEvent(event);
}

}  // namespace mzt::ui
