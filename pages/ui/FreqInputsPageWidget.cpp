/*
 * Builds the frequency inputs page from three group boxes. Groups A and B each have two live value
 * fields, a pole count edit, a source chooser and a fixed value edit; the quadrature group has two
 * live fields, three edits and two track fields. Captions and group titles come from dictionary
 * numbers and are kept by number so that applyCaption can replace them later. Edits and choosers
 * post what the user does to the FreqInputsPage model as closures carrying the edit or input
 * index. draw then sets visibility, texts, chooser items and group colours from a FreqInputsView,
 * skipping repeated revisions.
 */
#include "pages/ui/FreqInputsPageWidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "common/ui/Captions.h"
#include "common/ui/DeviceText.h"
#include "pages/ui/BoundLineEdit.h"
#include "shell/Dictionary.h"

namespace mzt::ui {

namespace {

// Tooltips keyed by dictionary number, each with an English and a German text; SetTip attaches the
// matching entry to a caption label.
constexpr CaptionTip kTips[] = {
    {0x00110003, "Minimum frequency of the four-quadrant input, in Hz (parameter 6060)",
     "Mindestfrequenz des Vierquadranten-Eingangs, in Hz (Parameter 6060)"},
    {0x00110004, "Number of poles of the four-quadrant input (parameter 6061)",
     "Polzahl des Vierquadranten-Eingangs (Parameter 6061)"},
    {0x00110005,
     "Gate time of the four-quadrant input, in seconds with one decimal (parameter "
     "6062)",
     "Torzeit des Vierquadranten-Eingangs, in Sekunden mit einer Nachkommastelle (Parameter "
     "6062)"},
    {0x00110006, "Yes while both tracks of the four-quadrant input are OK",
     "Ja, solange beide Spuren des Vierquadranten-Eingangs in Ordnung sind"},
    {0x00110007, "Yes while the device knows the direction of rotation",
     "Ja, solange das Gerät die Drehrichtung kennt"},
    {0x00110013, "Number of poles of input A (parameter 6050)",
     "Polzahl von Eingang A (Parameter 6050)"},
    {0x00110014,
     "Measuring input: the device measures input A; Fixed value: it uses the value "
     "below instead",
     "Messeingang: das Gerät misst Eingang A; Festwert: es nimmt stattdessen den Wert "
     "darunter"},
    {0x00110015, "The frequency the device uses instead of measuring input A (parameter 3600)",
     "Die Frequenz, die das Gerät nimmt, statt Eingang A zu messen (Parameter 3600)"},
    {0x00110023, "Number of poles of input B (parameter 6051)",
     "Polzahl von Eingang B (Parameter 6051)"},
    {0x00110024,
     "Measuring input: the device measures input B; Fixed value: it uses the value "
     "below instead",
     "Messeingang: das Gerät misst Eingang B; Festwert: es nimmt stattdessen den Wert "
     "darunter"},
    {0x00110025, "The frequency the device uses instead of measuring input B (parameter 3601)",
     "Die Frequenz, die das Gerät nimmt, statt Eingang B zu messen (Parameter 3601)"},
};

// Read-only display fields that never take focus, so tabbing skips them.
QLineEdit* ReadOnly(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

}  // namespace

FreqInputsPageWidget::FreqInputsPageWidget(Post post, ViewSource views, QWidget* parent)
    : QWidget(parent), post_(std::move(post)), views_(std::move(views)) {
    // These helper lambdas capture by reference and are used only inside the constructor.
    auto group = [&](uint32_t number) {
        auto* box = new QGroupBox(CaptionText(shell::DictBuiltinText(number)), this);
        return box;
    };
    // Each caption is remembered under its dictionary number for caption() and applyCaption.
    auto caption = [&](QGroupBox* box, QGridLayout* grid, uint32_t number, int row) {
        auto* label = new QLabel(CaptionText(shell::DictBuiltinText(number)), box);
        SetTip(label, kTips, number);
        label->setTextFormat(Qt::PlainText);
        grid->addWidget(label, row, 0);
        captions_[number] = label;
    };
    auto bound = [&](QGroupBox* box, QGridLayout* grid, int e, int row) {
        auto* edit = new BoundLineEdit(box);
        grid->addWidget(edit, row, 1);
        edits_[static_cast<size_t>(e)] = edit;
        // The text is converted to device encoding at once and carried by value in the closure,
        // because the closure runs later on the model.
        connect(edit, &BoundLineEdit::typed, this, [this, e](const QString& text) {
            post_([e, t = common::QStringToDevice(text)](pages::FreqInputsPage& m) {
                m.EditTyped(e, t);
            });
        });
        connect(edit, &BoundLineEdit::entered, this,
                [this, e] { post_([e](pages::FreqInputsPage& m) { m.EditEnter(e); }); });
        connect(edit, &BoundLineEdit::escaped, this,
                [this, e] { post_([e](pages::FreqInputsPage& m) { m.EditEscape(e); }); });
    };
    auto liveField = [&](QGroupBox* box, QGridLayout* grid, int i, int row) {
        live_[static_cast<size_t>(i)] = ReadOnly(box);
        grid->addWidget(live_[static_cast<size_t>(i)], row, 1);
    };

    // Input groups A and B.
    for (int input = 0; input < 2; ++input) {
        // In each group the title is base and the captions are base plus 1 to 5; for example,
        // input B's pole count caption is 0x00110023.
        const uint32_t base = input == 0 ? 0x00110010 : 0x00110020;
        QGroupBox* box = group(base);
        box->setObjectName(input == 0 ? QStringLiteral("GBX_RDV1A") : QStringLiteral("GBX_RDV1B"));
        auto* grid = new QGridLayout(box);
        caption(box, grid, base + 1, 0);
        // Live field indices are 0 and 1 for quadrature, 2 and 4 for input A, and 3 and 5 for
        // input B, so view.live must list them in that order.
        liveField(box, grid, 2 + input, 0);
        caption(box, grid, base + 2, 1);
        liveField(box, grid, 4 + input, 1);
        caption(box, grid, base + 3, 2);
        bound(box, grid, input == 0 ? pages::kFreqPolesA : pages::kFreqPolesB, 2);
        caption(box, grid, base + 4, 3);
        auto* chooser = new QComboBox(box);
        grid->addWidget(chooser, 3, 1);
        sources_[static_cast<size_t>(input)] = chooser;
        // activated fires only on a user's choice, so the index changes that draw makes are not
        // sent back to the model.
        connect(chooser, &QComboBox::activated, this, [this, input](int item) {
            post_([input, item](pages::FreqInputsPage& m) { m.SourceChosen(input, item); });
        });
        caption(box, grid, base + 5, 4);
        bound(box, grid, input == 0 ? pages::kFreqFixedA : pages::kFreqFixedB, 4);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(5, 1);
        (input == 0 ? groupA_ : groupB_) = box;
    }

    // The quadrature group sits where group A does; only one of them shows.
    groupQuad_ = group(0x00110000);
    groupQuad_->setObjectName(QStringLiteral("GBX_RDV1Quad"));
    auto* grid = new QGridLayout(groupQuad_);
    caption(groupQuad_, grid, 0x00110001, 0);
    liveField(groupQuad_, grid, 0, 0);
    caption(groupQuad_, grid, 0x00110002, 1);
    liveField(groupQuad_, grid, 1, 1);
    caption(groupQuad_, grid, 0x00110003, 2);
    bound(groupQuad_, grid, pages::kFreqMinimum, 2);
    caption(groupQuad_, grid, 0x00110004, 3);
    bound(groupQuad_, grid, pages::kFreqQuadPoles, 3);
    caption(groupQuad_, grid, 0x00110005, 4);
    bound(groupQuad_, grid, pages::kFreqGateTime, 4);
    caption(groupQuad_, grid, 0x00110006, 5);
    tracks_ = ReadOnly(groupQuad_);
    grid->addWidget(tracks_, 5, 1);
    caption(groupQuad_, grid, 0x00110007, 6);
    direction_ = ReadOnly(groupQuad_);
    grid->addWidget(direction_, 6, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(7, 1);

    auto* layout = new QHBoxLayout(this);
    auto* first = new QVBoxLayout;
    first->addWidget(groupA_);
    first->addWidget(groupQuad_);
    first->addStretch(1);
    auto* second = new QVBoxLayout;
    second->addWidget(groupB_);
    second->addStretch(1);
    layout->addLayout(first, 1);
    layout->addLayout(second, 1);
    // Only group A shows until the first draw decides which groups are visible.
    groupB_->hide();
    groupQuad_->hide();
}

QLabel* FreqInputsPageWidget::caption(uint32_t number) const {
    const auto it = captions_.find(number);
    return it != captions_.end() ? it->second : nullptr;
}

// Group numbers replace group box titles; any other number is looked up among the captions, and an
// unknown number returns a null QString.
QString FreqInputsPageWidget::applyCaption(uint32_t number, const QString& text) {
    switch (number) {
        case 0x00110000:
            return SwapCaption(groupQuad_, text);
        case 0x00110010:
            return SwapCaption(groupA_, text);
        case 0x00110020:
            return SwapCaption(groupB_, text);
        default:
            break;
    }
    if (QLabel* label = caption(number)) {
        return SwapCaption(label, text);
    }
    return {};
}

void FreqInputsPageWidget::sync() {
    if (views_) {
        draw(views_());
    }
}

void FreqInputsPageWidget::draw(const pages::FreqInputsView& view) {
    if (view.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = view.revision;
    groupA_->setVisible(view.groupA);
    groupB_->setVisible(view.groupB);
    groupQuad_->setVisible(view.groupQuad);
    for (size_t e = 0; e < edits_.size(); ++e) {
        edits_[e]->showEdit(view.edits[e]);
    }
    for (size_t input = 0; input < 2; ++input) {
        QComboBox* chooser = sources_[input];
        const QSignalBlocker block(chooser);
        // Items are rebuilt only when their count changes; otherwise their texts are replaced in
        // place, and both paths run with signals blocked.
        if (chooser->count() != static_cast<int>(view.sourceItems.size())) {
            chooser->clear();
            for (const std::string& item : view.sourceItems) {
                chooser->addItem(common::DeviceToQString(item));
            }
        } else {
            for (int i = 0; i < chooser->count(); ++i) {
                chooser->setItemText(
                    i, common::DeviceToQString(view.sourceItems[static_cast<size_t>(i)]));
            }
        }
        // view.source holds each chooser's item index, set here without emitting signals.
        chooser->setCurrentIndex(view.source[input]);
        const bool fixed = view.fixedShown[input];
        const uint32_t fixedCaption = input == 0 ? 0x00110015 : 0x00110025;
        // The fixed value caption and its edit show only while fixedShown is set for that input.
        caption(fixedCaption)->setVisible(fixed);
        edits_[input == 0 ? pages::kFreqFixedA : pages::kFreqFixedB]->setVisible(fixed);
    }
    for (size_t i = 0; i < live_.size(); ++i) {
        live_[i]->setText(common::DeviceToQString(view.live[i]));
    }
    tracks_->setText(common::DeviceToQString(view.tracksOk));
    direction_->setText(common::DeviceToQString(view.directionKnown));
    // Both track captions and both track fields share the one view.trackFields flag.
    for (uint32_t number : {0x00110006u, 0x00110007u}) {
        caption(number)->setVisible(view.trackFields);
    }
    tracks_->setVisible(view.trackFields);
    direction_->setVisible(view.trackFields);
    SetGroupColour(groupA_, view.colourA);
    SetGroupColour(groupB_, view.colourB);
    SetGroupColour(groupQuad_, view.colourQuad);
}

}  // namespace mzt::ui
