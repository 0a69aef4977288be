/*
 * Builds one group box per current output, each with range and source choosers, editable fixed,
 * From, To and filter fields, read-only output and actual fields, a unit label and a hidden load
 * warning, and keeps each group's widgets in groups_. User actions do not touch the model
 * directly: each is wrapped as a function on pages::CurrentOutputsPage and handed to post_. sync
 * pulls a view from views_, and draw copies it onto the widgets, skipping a revision it has
 * already drawn. applyCaption maps a dictionary number back to the group and caption it names and
 * swaps in the new text.
 */
#include "pages/ui/CurrentOutputsPageWidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/ui/Captions.h"
#include "common/ui/DeviceText.h"
#include "common/ui/ImageResources.h"
#include "pages/ui/BoundLineEdit.h"
#include "shell/Dictionary.h"

namespace mzt::ui {

namespace {

// First dictionary number of this page's captions; DefaultCaption and applyCaption both count from
// it.
constexpr uint32_t kCaptionGroup = 0x00160000;

// Distance between the two outputs' caption numbers. Output 1, item 4 is 0x00160000 + 1 × 0x10 + 4
// = 0x00160014, and applyCaption splits numbers by the same step.
constexpr uint32_t kOutputStep = 0x10;

// Tips by the number within an output's captions.
constexpr CaptionTip kTips[] = {
    {1, "Output range: 0-20 mA or 4-20 mA", "Ausgangsbereich: 0-20 mA oder 4-20 mA"},
    {2, "A fixed current, or the measured value the output follows",
     "Ein fester Strom oder der Messwert, dem der Ausgang folgt"},
    {3, "The current the output gives while no source is chosen",
     "Der Strom, den der Ausgang gibt, solange keine Quelle gewählt ist"},
    {4, "The source's value at which the output gives the range's lowest current",
     "Der Wert der Quelle, bei dem der Ausgang den kleinsten Strom des Bereichs gibt"},
    {5, "The source's value at which the output gives 20 mA",
     "Der Wert der Quelle, bei dem der Ausgang 20 mA gibt"},
    {6, "Filter time of the output, in seconds with one decimal",
     "Filterzeit des Ausgangs, in Sekunden mit einer Nachkommastelle"},
    {7, "The current the output gives now", "Der Strom, den der Ausgang jetzt gibt"},
    {8, "The source's value now", "Der Wert der Quelle jetzt"},
};

// A caption as the control shows it until a dictionary is loaded.
QString DefaultCaption(int output, uint32_t item) {
    // The number is group + output × step + item. Item 0 is the group box title and items 1 to 9
    // are the labels built in buildGroup.
    return CaptionText(
        shell::DictBuiltinText(kCaptionGroup + static_cast<uint32_t>(output) * kOutputStep + item));
}

// Read-only fields for values the page only shows. NoFocus keeps them out of the tab order, so the
// keyboard lands only on editable fields.
QLineEdit* ReadOnly(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

}  // namespace

CurrentOutputsPageWidget::CurrentOutputsPageWidget(Post post, ViewSource views, QWidget* parent)
    : QWidget(parent), post_(std::move(post)), views_(std::move(views)) {
    auto* layout = new QHBoxLayout(this);
    // Groups are built in output order, so groups_[i] pairs with view.outputs[i] in draw. Stretch
    // factor 1 on each gives the groups equal shares of the width.
    for (int output = 0; output < pages::kCurrentOutputs; ++output) {
        buildGroup(output);
        layout->addWidget(groups_[static_cast<size_t>(output)].box, 1, Qt::AlignTop);
    }
}

void CurrentOutputsPageWidget::buildGroup(int output) {
    Group& g = groups_[static_cast<size_t>(output)];
    g.box = new QGroupBox(DefaultCaption(output, 0), this);
    g.box->setObjectName(QStringLiteral("GBX_RDV3Output%1").arg(output + 1));
    auto* grid = new QGridLayout(g.box);
    // Makes the label for caption `offset` and takes its tip from kTips by the same offset. It
    // stores the label in g.captions under that offset, the key that applyCaption and draw use to
    // find it.
    auto caption = [&](uint32_t offset, int row) {
        auto* label = new QLabel(DefaultCaption(output, offset), g.box);
        SetTip(label, kTips, offset);
        label->setTextFormat(Qt::PlainText);
        grid->addWidget(label, row, 0);
        g.captions[offset] = label;
        return label;
    };
    caption(1, 0);
    g.range = new QComboBox(g.box);
    g.range->addItems({QStringLiteral("0-20mA"), QStringLiteral("4-20mA")});
    grid->addWidget(g.range, 0, 1, 1, 2);
    caption(2, 1);
    g.source = new QComboBox(g.box);
    g.source->setMinimumWidth(180);
    grid->addWidget(g.source, 1, 1, 1, 2);
    caption(3, 2);
    g.fixed = new BoundLineEdit(g.box);
    grid->addWidget(g.fixed, 2, 1);
    caption(4, 3);
    g.from = new BoundLineEdit(g.box);
    grid->addWidget(g.from, 3, 1);
    caption(5, 4);
    g.to = new BoundLineEdit(g.box);
    grid->addWidget(g.to, 4, 1);
    g.unit = new QLabel(g.box);
    g.unit->setTextFormat(Qt::PlainText);
    // The unit label spans rows 3 and 4 in column 2, so it sits beside both From and To, which
    // share one unit.
    grid->addWidget(g.unit, 3, 2, 2, 1);
    caption(6, 5);
    g.filter = new BoundLineEdit(g.box);
    grid->addWidget(g.filter, 5, 1);
    caption(7, 6);
    g.output = ReadOnly(g.box);
    grid->addWidget(g.output, 6, 1);
    caption(8, 7);
    g.actual = ReadOnly(g.box);
    grid->addWidget(g.actual, 7, 1);
    // Caption 9 is the load warning. It gets a grid row like the others, but it is styled bold and
    // red and stays hidden, with its picture, until draw sees loadWarning.
    g.load = caption(9, 8);
    QFont bold = g.load->font();
    bold.setBold(true);
    g.load->setFont(bold);
    QPalette warn = g.load->palette();
    warn.setColor(QPalette::WindowText, Qt::red);
    g.load->setPalette(warn);
    g.loadImage = new QLabel(g.box);
    g.loadImage->setFixedSize(48, 48);
    g.loadImage->setScaledContents(true);
    QPixmap attention;
    // If the image resource does not load, the picture label stays empty but keeps its 48 × 48
    // place.
    if (common::LoadImageResource(QStringLiteral("IMG_ATTN"), attention)) {
        g.loadImage->setPixmap(attention);
    }
    grid->addWidget(g.loadImage, 8, 1, Qt::AlignLeft);
    g.load->hide();
    g.loadImage->hide();
    grid->setColumnStretch(1, 1);

    // activated fires only on a user's choice, so filling the combo boxes from a view in draw does
    // not post a choice back.
    connect(g.range, &QComboBox::activated, this, [this, output](int item) {
        post_([output, item](pages::CurrentOutputsPage& m) { m.RangeChosen(output, item); });
    });
    connect(g.source, &QComboBox::activated, this, [this, output](int item) {
        post_([output, item](pages::CurrentOutputsPage& m) { m.SourceChosen(output, item); });
    });
    // Connects a BoundLineEdit's typed, entered and escaped signals to posts of the three given
    // callables. Typed text is converted with QStringToDevice before it is copied into the posted
    // function.
    auto bind = [this](BoundLineEdit* edit, auto typed, auto enter, auto escape) {
        connect(edit, &BoundLineEdit::typed, this, [this, typed](const QString& text) {
            post_([typed, t = common::QStringToDevice(text)](pages::CurrentOutputsPage& m) {
                typed(m, t);
            });
        });
        connect(edit, &BoundLineEdit::entered, this,
                [this, enter] { post_([enter](pages::CurrentOutputsPage& m) { enter(m); }); });
        connect(edit, &BoundLineEdit::escaped, this,
                [this, escape] { post_([escape](pages::CurrentOutputsPage& m) { escape(m); }); });
    };
    using M = pages::CurrentOutputsPage;
    bind(
        g.fixed, [output](M& m, const std::string& t) { m.FixedTyped(output, t); },
        [output](M& m) { m.FixedEnter(output); }, [output](M& m) { m.FixedEscape(output); });
    bind(
        g.filter, [output](M& m, const std::string& t) { m.FilterTyped(output, t); },
        [output](M& m) { m.FilterEnter(output); }, [output](M& m) { m.FilterEscape(output); });
    // One loop binds both scale ends. When `to` is false it binds g.from, when true g.to, and the
    // same flag is passed on to ScaleTyped, ScaleEnter and ScaleEscape.
    for (const bool to : {false, true}) {
        bind(
            to ? g.to : g.from,
            [output, to](M& m, const std::string& t) { m.ScaleTyped(output, to, t); },
            [output, to](M& m) { m.ScaleEnter(output, to); },
            [output, to](M& m) { m.ScaleEscape(output, to); });
    }
}

QString CurrentOutputsPageWidget::applyCaption(uint32_t number, const QString& text) {
    // For example, 0x00160015 gives offset 0x15, which is output 1, item 5: the caption beside To.
    // Numbers below kCaptionGroup wrap round in unsigned arithmetic to large offsets and fail the
    // check below.
    const uint32_t offset = number - kCaptionGroup;
    const size_t output = offset >= 0x10 ? 1 : 0;
    const uint32_t item = offset & 0x0F;
    // Offsets past the second output, and items 10 to 15 within an output, name no control here,
    // so they return a null string.
    if (offset >= 0x20 || item > 9) {
        return {};
    }
    Group& g = groups_[output];
    if (item == 0) {
        return SwapCaption(g.box, text);
    }
    const auto it = g.captions.find(item);
    return it != g.captions.end() ? SwapCaption(it->second, text) : QString();
}

void CurrentOutputsPageWidget::sync() {
    if (views_) {
        draw(views_());
    }
}

void CurrentOutputsPageWidget::draw(const pages::CurrentOutputsView& view) {
    // drawnRevision_ starts at all ones, so the first view is drawn unless it carries that
    // revision. An unchanged revision skips the whole redraw.
    if (view.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = view.revision;
    for (size_t i = 0; i < groups_.size(); ++i) {
        Group& g = groups_[i];
        const pages::CurrentOutputView& o = view.outputs[i];
        g.box->setVisible(o.shown);
        {
            // The combo boxes' signals are blocked while their items and index are replaced from
            // the view, and unblocked at the end of this block.
            const QSignalBlocker blockRange(g.range);
            const QSignalBlocker blockSource(g.source);
            g.range->setCurrentIndex(o.range);
            // Source items are set before the index so that the index refers to the new list.
            common::SetDeviceItems(g.source, view.sourceItems);
            g.source->setCurrentIndex(o.source);
        }
        g.fixed->showEdit(o.fixed);
        g.from->showEdit(o.from);
        g.to->showEdit(o.to);
        g.filter->showEdit(o.filter);
        g.output->setText(common::DeviceToQString(o.output));
        g.actual->setText(common::DeviceToQString(o.actual));
        g.unit->setText(common::DeviceToQString(o.unit));
        // The fixed field and its caption follow fixedShown. Captions 4 to 8 and the From, To,
        // filter, output, actual and unit widgets all follow scaleShown.
        g.captions[3]->setVisible(o.fixedShown);
        g.fixed->setVisible(o.fixedShown);
        for (uint32_t item : {4u, 5u, 6u, 7u, 8u}) {
            g.captions[item]->setVisible(o.scaleShown);
        }
        for (QWidget* w :
             std::initializer_list<QWidget*>{g.from, g.to, g.filter, g.output, g.actual, g.unit}) {
            w->setVisible(o.scaleShown);
        }
        g.load->setVisible(o.loadWarning);
        g.loadImage->setVisible(o.loadWarning);
        SetGroupColour(g.box, o.colour);
    }
}

}  // namespace mzt::ui
