/*
 * Builds the I/O cards page as a grid of fixed-size slot panels and repaints it from published
 * views. The constructor lays out one frame per slot: inputs go in grid rows 0 and 1, outputs in
 * rows 2 and 3. Each frame holds three pin labels, seven field labels and a Check button, and each
 * of these is named with its slot in upper-case hex. draw() copies a view into those widgets and
 * is skipped when the view's revision equals the last one drawn; sync() pulls a view from views_
 * first. Only the conv, offset and range labels are filtered: hovering makes them bold and
 * coloured, and a press on an enabled one becomes a model call posted through post_.
 */
#include "pages/ui/IoCardsPageWidget.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/ui/Colours.h"
#include "common/ui/DeviceText.h"

namespace mzt::ui {

namespace {

// Panel width and row pitch in pixels. A panel is nine rows tall plus eight pixels, and the ninth
// row holds the Check button.
constexpr int kPanelWidth = 86;
constexpr int kRowHeight = 18;
constexpr uint32_t kHoverText = 0xFF0000;  // blue

// Turns a colour value into a QColor through the system colour lookup, so view colours and
// kHoverText take the same path.
QColor ColourOf(uint32_t colour) {
    return common::ToQColor(common::SystemColourValue(colour));
}

void SetBackground(QWidget* w, uint32_t colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ColourOf(colour));
    w->setPalette(pal);
}

// Calls setText only when the shown text differs, so redrawing unchanged text does not touch the
// label.
void SetText(QLabel* label, const std::string& text) {
    const QString shown = common::DeviceToQString(text);
    if (label->text() != shown) {
        label->setText(shown);
    }
}

// Creates one sunken, filled, plain-text field at height y inside a panel frame, inset two pixels
// on each side and one pixel shorter than a row. Its name is the prefix plus the slot in
// upper-case hex, e.g. prefix LB_Slot_Raw_S with slot 11 gives LB_Slot_Raw_SB; clicked() reads the
// slot back from that last character.
QLabel* Field(QFrame* frame, const QString& name, int slot, int y) {
    auto* label = new QLabel(frame);
    label->setObjectName(name + QString::number(slot, 16).toUpper());
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAutoFillBackground(true);
    label->setGeometry(2, y, kPanelWidth - 4, kRowHeight - 1);
    return label;
}

}  // namespace

IoCardsPageWidget::IoCardsPageWidget(Post post, ViewSource views, QWidget* parent)
    : QWidget(parent), post_(std::move(post)), views_(std::move(views)) {
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto* inner = new QWidget(scroll);
    scroll->setWidget(inner);
    auto* grid = new QGridLayout(inner);
    // Panel text uses 85 percent of the page font's point size.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);

    for (int slot = 0; slot < pages::kIoCardSlots; ++slot) {
        Panel& p = panels_[static_cast<size_t>(slot)];
        // Slots 0 to 7 are inputs and the rest are outputs. For example, slot 10 is titled OUT 2,
        // sits in grid column 2, and uses grid row 2 for its title and row 3 for its frame.
        const bool input = slot < 8;
        auto* title = new QLabel(
            input ? QStringLiteral("IN %1").arg(slot) : QStringLiteral("OUT %1").arg(slot - 8),
            inner);
        title->setAlignment(Qt::AlignCenter);
        p.frame = new QFrame(inner);
        p.frame->setObjectName(
            QStringLiteral("PNL_Slot_S%1").arg(QString::number(slot, 16).toUpper()));
        p.frame->setFrameShape(QFrame::Box);
        p.frame->setAutoFillBackground(true);
        p.frame->setFixedSize(kPanelWidth, 9 * kRowHeight + 8);
        p.frame->setFont(small);
        const char* pins[] = {"LB_Slot_PinA_S", "LB_Slot_PinB_S", "LB_Slot_PinC_S"};
        for (int t = 0; t < 3; ++t) {
            // All three pin labels start on the top row; their real x, width and visibility come
            // from each view in draw().
            QLabel* pin = Field(p.frame, QString::fromLatin1(pins[t]), slot, 2);
            QFont bold = small;
            bold.setBold(true);
            pin->setFont(bold);
            p.terminals[static_cast<size_t>(t)] = pin;
        }
        p.id = Field(p.frame, QStringLiteral("LB_Slot_ID_S"), slot, 2 + kRowHeight);
        p.raw = Field(p.frame, QStringLiteral("LB_Slot_Raw_S"), slot, 2 + 2 * kRowHeight);
        p.conv = Field(p.frame, QStringLiteral("LB_Slot_Conv_S"), slot, 2 + 3 * kRowHeight);
        p.state = Field(p.frame, QStringLiteral("LB_Slot_State_S"), slot, 2 + 4 * kRowHeight);
        p.offset = Field(p.frame, QStringLiteral("LB_Slot_Offset_S"), slot, 2 + 5 * kRowHeight);
        p.appVal = Field(p.frame, QStringLiteral("LB_Slot_AppVal_S"), slot, 2 + 6 * kRowHeight);
        p.range = Field(p.frame, QStringLiteral("LB_Slot_Range_S"), slot, 2 + 7 * kRowHeight);
        // Only these three fields react to the mouse, and eventFilter() depends on this filter to
        // see their hover and press events.
        for (QLabel* clickable : {p.conv, p.offset, p.range}) {
            clickable->installEventFilter(this);
            clickable->setCursor(Qt::PointingHandCursor);
        }
        p.check = new QPushButton(QStringLiteral("Check"), p.frame);
        p.check->setObjectName(
            QStringLiteral("BTN_Slot_Cal_S%1").arg(QString::number(slot, 16).toUpper()));
        p.check->setGeometry(2, 3 + 8 * kRowHeight, kPanelWidth - 4, kRowHeight + 2);
        p.check->setFocusPolicy(Qt::NoFocus);

        const int row = input ? 0 : 2;
        grid->addWidget(title, row, slot % 8, Qt::AlignHCenter);
        grid->addWidget(p.frame, row + 1, slot % 8, Qt::AlignHCenter);
    }
    // Stretch on the empty row and column after the panels keeps the panels packed at the top left
    // instead of spread across the page.
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(8, 1);
    diag_ = new QLabel(this);
    diag_->setObjectName(QStringLiteral("LB_IoCardsDiag"));
    diag_->setTextFormat(Qt::PlainText);
    outer->addWidget(diag_);
}

void IoCardsPageWidget::sync() {
    if (views_) {
        draw(views_());
    }
}

void IoCardsPageWidget::draw(const pages::IoCardsView& view) {
    // drawnRevision_ starts at the largest uint64_t, so a first view with any other revision is
    // drawn, and repeated views with an unchanged revision cost nothing.
    if (view.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = view.revision;
    for (size_t slot = 0; slot < panels_.size(); ++slot) {
        const pages::IoCardPanel& v = view.panels[slot];
        Panel& p = panels_[slot];
        for (size_t t = 0; t < 3; ++t) {
            const pages::IoCardTerminal& term = v.terminals[t];
            QLabel* pin = p.terminals[t];
            pin->setGeometry(term.x, 2, term.width, kRowHeight - 1);
            pin->setVisible(term.visible);
            SetText(pin, term.text);
            SetBackground(pin, term.colour);
            // The pin text colour is set to white after the background, so pins read the same
            // whatever terminal colour the view gives.
            QPalette pal = pin->palette();
            pal.setColor(QPalette::WindowText, Qt::white);
            pin->setPalette(pal);
        }
        SetText(p.id, v.id);
        SetBackground(p.id, v.idBackground);
        p.id->setToolTip(common::DeviceToQString(v.idHint));
        SetText(p.raw, v.raw);
        SetText(p.conv, v.conv);
        SetBackground(p.conv, v.convBackground);
        SetText(p.state, v.state);
        SetText(p.offset, v.offset);
        // The offset field's enabled state comes from offsetEnabled alone, not from v.enabled as
        // the neighbouring fields' states do.
        p.offset->setEnabled(v.offsetEnabled);
        SetText(p.appVal, v.appVal);
        SetText(p.range, v.range);
        SetBackground(p.frame, v.panelBackground);
        // These fields, unlike id and conv which take their own backgrounds above, show the I/O
        // field colour when the card is enabled and silver when it is not.
        for (QLabel* field : {p.raw, p.state, p.offset, p.appVal, p.range}) {
            SetBackground(field, v.enabled ? pages::kIoFieldBackground : shell::kRgbSilver);
        }
        p.raw->setEnabled(v.enabled);
        p.conv->setEnabled(v.enabled);
        p.state->setEnabled(v.enabled);
        p.appVal->setEnabled(v.enabled);
        p.range->setEnabled(v.enabled);
        p.check->setEnabled(v.checkEnabled);
        p.check->setText(common::DeviceToQString(v.checkCaption));
        QPalette pal = p.check->palette();
        pal.setColor(QPalette::ButtonText, ColourOf(v.checkText));
        p.check->setPalette(pal);
    }
    SetText(diag_, view.diag);
}

bool IoCardsPageWidget::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    // Watched objects that are not labels go to the default handling unchanged.
    if (label == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave: {
            const bool over = event->type() == QEvent::Enter;
            QFont f = label->font();
            f.setBold(over);
            label->setFont(f);
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText,
                         over ? ColourOf(kHoverText) : palette().color(QPalette::WindowText));
            label->setPalette(pal);
            break;
        }
        case QEvent::MouseButtonPress:
            // The press is consumed whether or not the field is enabled, so a disabled field
            // neither posts a call nor passes the press on.
            if (label->isEnabled()) {
                clicked(label);
            }
            return true;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void IoCardsPageWidget::clicked(QObject* field) {
    // The slot is the last character of the field's name, in hexadecimal.
    const QString name = field->objectName();
    bool ok = false;
    // For example, LB_Slot_Range_SF yields 15. A last character that is not hex makes ok false,
    // and the click is dropped.
    const int slot = name.right(1).toInt(&ok, 16);
    if (!ok) {
        return;
    }
    // The name prefix picks the model call, and only the slot number travels in the posted lambda,
    // with no widget pointer.
    if (name.startsWith(QStringLiteral("LB_Slot_Conv_S"))) {
        post_([slot](pages::IoCardsPage& m) { m.ConvClicked(slot); });
    } else if (name.startsWith(QStringLiteral("LB_Slot_Offset_S"))) {
        post_([slot](pages::IoCardsPage& m) { m.OffsetClicked(slot); });
    } else if (name.startsWith(QStringLiteral("LB_Slot_Range_S"))) {
        post_([slot](pages::IoCardsPage& m) { m.RangeClicked(slot); });
    }
}

}  // namespace mzt::ui
