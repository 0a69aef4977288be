/*
 * Builds the limitators page and mirrors each new LimitatorsView into it. The page holds a row of
 * channel lamps with clickable numbers, the run lamp and status texts, and the channel settings.
 * The settings include the type and source choosers, a search field, the 16 and 32 filters,
 * clickable limit fields with the derived a0 to b1 values, and the clear, save and load buttons.
 * Each user action is wrapped as a call on LimitatorsPage and handed to post_; the widget does not
 * change the model directly. draw() copies a view only when its revision is new, and blocks
 * signals while it rewrites the choosers and checkboxes.
 */
#include "limits/ui/LimitatorsPageWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/ui/DeviceText.h"
#include "limits/ui/LimitWidgets.h"

namespace mzt::ui {

namespace {

QLabel* Plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

LimitatorsPageWidget::LimitatorsPageWidget(Post post, QWidget* parent)
    : QWidget(parent), post_(std::move(post)) {
    auto* outer = new QVBoxLayout(this);

    // Alarm lamps and channel numbers.
    auto* lampBox = new QGroupBox(QStringLiteral("Channels"), this);
    auto* lampGrid = new QGridLayout(lampBox);
    // Each channel gets a lamp in row 0 and a number in row 1. Both post ChannelClicked with the
    // zero-based index i, while the number shows i + 1.
    for (int i = 0; i < limits::kChannels; ++i) {
        auto* lamp = new RoundLamp(lampBox, 16);
        auto* number = new ClickLabel(lampBox);
        number->setMinimumWidth(24);
        number->setAlignment(Qt::AlignCenter);
        number->setText(QString::number(i + 1));
        lampGrid->addWidget(lamp, 0, i, Qt::AlignCenter);
        lampGrid->addWidget(number, 1, i, Qt::AlignCenter);
        lamps_[static_cast<size_t>(i)] = lamp;
        numbers_[static_cast<size_t>(i)] = number;
        const auto choose = [this, i] {
            post_([i](limits::LimitatorsPage& m) { m.ChannelClicked(i); });
        };
        connect(lamp, &RoundLamp::clicked, this, choose);
        connect(number, &ClickLabel::clicked, this, choose);
    }
    outer->addWidget(lampBox);

    auto* row = new QHBoxLayout();
    run_ = new RoundLamp(this, 14);
    row->addWidget(Plain(QStringLiteral("Running"), this));
    row->addWidget(run_);
    row->addSpacing(12);
    row->addWidget(Plain(QStringLiteral("Notifications"), this));
    notifications_ = Plain(QString(), this);
    notifications_->setObjectName(QStringLiteral("LB_LmtsNotifics"));
    row->addWidget(notifications_);
    row->addStretch(1);
    statusInfo_ = Plain(QString(), this);
    statusInfo_->setObjectName(QStringLiteral("LB_LmtsStatusInfo"));
    row->addWidget(statusInfo_);
    outer->addLayout(row);

    auto* settings = new QGroupBox(QStringLiteral("Channel"), this);
    auto* grid = new QGridLayout(settings);
    int r = 0;
    grid->addWidget(Plain(QStringLiteral("Type"), settings), r, 0);
    type_ = new QComboBox(settings);
    type_->setObjectName(QStringLiteral("CBX_LmtsType"));
    grid->addWidget(type_, r, 1);
    grid->addWidget(Plain(QStringLiteral("Label"), settings), r, 2);
    label_ = new ClickLabel(settings);
    label_->setObjectName(QStringLiteral("LB_LmtsLabel"));
    grid->addWidget(label_, r, 3, 1, 3);
    ++r;
    grid->addWidget(Plain(QStringLiteral("Source"), settings), r, 0);
    source_label_ = new ClickLabel(settings);
    source_label_->setObjectName(QStringLiteral("LB_LmtsSource"));
    grid->addWidget(source_label_, r, 1);
    ++r;
    sourceCaption_ = Plain(QStringLiteral("Signal Sources"), settings);
    grid->addWidget(sourceCaption_, r, 0);
    source_ = new QComboBox(settings);
    source_->setObjectName(QStringLiteral("CBX_LmtsSignalSource"));
    source_->setMinimumWidth(320);
    grid->addWidget(source_, r, 1, 1, 3);
    want16_ = new QCheckBox(QStringLiteral("16"), settings);
    want32_ = new QCheckBox(QStringLiteral("32"), settings);
    grid->addWidget(want16_, r, 4);
    grid->addWidget(want32_, r, 5);
    ++r;
    grid->addWidget(Plain(QStringLiteral("Search"), settings), r, 0);
    search_ = new QLineEdit(settings);
    search_->setObjectName(QStringLiteral("ED_LmtsSearchMask"));
    grid->addWidget(search_, r, 1, 1, 2);
    clearSearch_ = new QPushButton(QStringLiteral("X"), settings);
    clearSearch_->setObjectName(QStringLiteral("BTN_LmtsClearSearchMask"));
    grid->addWidget(clearSearch_, r, 3);
    ++r;

    struct Field {
        int selector;
        const char* caption;
        const char* name;
    };
    // The selectors index fields_, which draw() uses to put each value text in its label. Clicking
    // a field posts EditNumber with its selector.
    const Field editable[] = {
        {limits::kLmtsLimitA, "Limit A", "LB_LmtsLimitA"},
        {limits::kLmtsHystA, "Hyst. A", "LB_LmtsHystA"},
        {limits::kLmtsLimitB, "Limit B", "LB_LmtsLimitB"},
        {limits::kLmtsHystB, "Hyst. B", "LB_LmtsHystB"},
        {limits::kLmtsInc, "Ramp up", "LB_LmtsInc"},
        {limits::kLmtsDec, "Ramp down", "LB_LmtsDec"},
        {limits::kLmtsMax, "Maximum", "LB_LmtsMax"},
    };
    int i = 0;
    for (const Field& f : editable) {
        auto* field = new ClickLabel(settings);
        field->setObjectName(QString::fromLatin1(f.name));
        // The seven fields fill two column pairs of four rows each. For example, "Ramp up" (i = 4)
        // goes to row r in columns 2 and 3, and "Maximum" (i = 6) goes to row r + 2 in columns 2
        // and 3.
        grid->addWidget(Plain(QString::fromLatin1(f.caption), settings), r + i % 4, (i / 4) * 2);
        grid->addWidget(field, r + i % 4, (i / 4) * 2 + 1);
        fields_[f.selector] = field;
        const int selector = f.selector;
        connect(field, &ClickLabel::clicked, this, [this, selector] {
            post_([selector](limits::LimitatorsPage& m) { m.EditNumber(selector); });
        });
        ++i;
    }
    const char* derivedNames[] = {"a0", "a1", "b0", "b1"};
    // The derived values sit in columns 4 and 5 of the same four rows. They are plain labels, so
    // they cannot be clicked.
    for (int d = 0; d < 4; ++d) {
        auto* label = Plain(QString(), settings);
        label->setFrameShape(QFrame::StyledPanel);
        grid->addWidget(Plain(QString::fromLatin1(derivedNames[d]), settings), r + d, 4);
        grid->addWidget(label, r + d, 5);
        derived_[static_cast<size_t>(d)] = label;
    }
    // This moves past the four rows used by the fields and derived values.
    r += 4;
    grid->addWidget(Plain(QStringLiteral("Value"), settings), r, 0);
    value_ = Plain(QString(), settings);
    value_->setObjectName(QStringLiteral("LB_LmtsValue"));
    grid->addWidget(value_, r, 1);
    grid->addWidget(Plain(QStringLiteral("Counter"), settings), r, 2);
    counter_ = Plain(QString(), settings);
    grid->addWidget(counter_, r, 3);
    grid->addWidget(Plain(QStringLiteral("Status"), settings), r, 4);
    status_ = Plain(QString(), settings);
    grid->addWidget(status_, r, 5);
    ++r;
    diagramCaption_ = Plain(QStringLiteral("Function diagram"), settings);
    grid->addWidget(diagramCaption_, r, 0);
    diagram_picture_ = new QLabel(settings);
    grid->addWidget(diagram_picture_, r, 1, 1, 3);
    outer->addWidget(settings);

    auto* buttons = new QHBoxLayout();
    auto* clearThis = new QPushButton(QStringLiteral("CLEAR (this)"), this);
    auto* clearAll = new QPushButton(QStringLiteral("CLEAR (all)"), this);
    auto* save = new QPushButton(QStringLiteral("SAVE config"), this);
    auto* load = new QPushButton(QStringLiteral("LOAD config"), this);
    load->setObjectName(QStringLiteral("BTN_LmtsLoadConfig"));
    clearThis->setObjectName(QStringLiteral("BTN_LmtsClearThis"));
    clearAll->setObjectName(QStringLiteral("BTN_LmtsClearAll"));
    save->setObjectName(QStringLiteral("BTN_LmtsSaveConfig"));
    buttons->addWidget(clearThis);
    buttons->addWidget(clearAll);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(load);
    outer->addLayout(buttons);
    outer->addStretch(1);

    connect(type_, &QComboBox::activated, this,
            [this](int item) { post_([item](limits::LimitatorsPage& m) { m.TypeChosen(item); }); });
    connect(source_, &QComboBox::activated, this, [this](int item) {
        post_([item](limits::LimitatorsPage& m) { m.SourceChosen(item); });
    });
    connect(source_label_, &ClickLabel::clicked, this,
            [this] { post_([](limits::LimitatorsPage& m) { m.EditSource(); }); });
    connect(label_, &ClickLabel::clicked, this,
            [this] { post_([](limits::LimitatorsPage& m) { m.EditLabel(); }); });
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string search = common::QStringToDevice(text);
        post_([search](limits::LimitatorsPage& m) { m.SearchChanged(search); });
    });
    connect(clearSearch_, &QPushButton::clicked, this, [this] {
        // Clearing the text from code does not emit textEdited, so the empty search is posted here
        // explicitly.
        search_->clear();
        post_([](limits::LimitatorsPage& m) { m.SearchChanged(""); });
    });
    // Both boxes are read on either click, so the model always receives the current pair.
    const auto filters = [this] {
        const bool w16 = want16_->isChecked();
        const bool w32 = want32_->isChecked();
        post_([w16, w32](limits::LimitatorsPage& m) { m.TypeFilterChanged(w16, w32); });
    };
    connect(want16_, &QCheckBox::clicked, this, filters);
    connect(want32_, &QCheckBox::clicked, this, filters);
    connect(clearThis, &QPushButton::clicked, this,
            [this] { post_([](limits::LimitatorsPage& m) { m.ClearThis(); }); });
    connect(clearAll, &QPushButton::clicked, this,
            [this] { post_([](limits::LimitatorsPage& m) { m.ClearAll(); }); });
    connect(load, &QPushButton::clicked, this, [this] {
        // The file chooser hook may be unset. An empty path, either from no hook or from a
        // cancelled choice, loads nothing.
        const QString path = chooseConfigFile_ ? chooseConfigFile_() : QString();
        if (path.isEmpty()) {
            return;
        }
        // The path is converted to the local 8-bit file name encoding before it is handed to the
        // model.
        const std::string p = QFile::encodeName(path).toStdString();
        post_([p](limits::LimitatorsPage& m) { m.LoadConfig(p); });
    });
    connect(save, &QPushButton::clicked, this,
            [this] { post_([](limits::LimitatorsPage& m) { m.SaveConfig(); }); });
}

QLabel* LimitatorsPageWidget::numberLabel(int i) const {
    return numbers_[static_cast<size_t>(i)];
}

QLabel* LimitatorsPageWidget::labelText() const {
    return label_;
}

void LimitatorsPageWidget::draw(const limits::LimitatorsView& v) {
    // An unchanged revision means there is nothing new to draw.
    if (v.revision == drawn_) {
        return;
    }
    drawn_ = v.revision;
    for (int i = 0; i < limits::kChannels; ++i) {
        const auto at = static_cast<size_t>(i);
        // Lamps beyond v.count are hidden but still receive their colour and outline.
        const bool shown = i < v.count;
        lamps_[at]->setVisible(shown);
        numbers_[at]->setVisible(shown);
        lamps_[at]->setColour(LimitColour(v.lamps[at]));
        // The selected channel's lamp is drawn with a 3-pixel outline; all other lamps use 1
        // pixel.
        lamps_[at]->setOutline(i == v.selected ? 3 : 1);
    }
    run_->setColour(LimitColour(v.runLamp));
    SetDeviceText(notifications_, v.notifications);
    SetDeviceText(statusInfo_, v.statusInfo);
    {
        // The blockers keep the rewrites below from emitting the choosers' or checkboxes' change
        // signals. This matters because the checkboxes post on clicked and the choosers on
        // activated.
        const QSignalBlocker blockType(type_);
        const QSignalBlocker blockSource(source_);
        const QSignalBlocker block16(want16_);
        const QSignalBlocker block32(want32_);
        common::SetDeviceItems(type_, v.typeItems);
        type_->setCurrentIndex(v.typeIndex);
        common::SetDeviceItems(source_, v.sourceItems);
        source_->setCurrentIndex(v.sourceIndex);
        want16_->setChecked(v.want16);
        want32_->setChecked(v.want32);
        // The search text is the user's; it is only emptied by a set-up.
        if (v.search.empty() && !search_->text().isEmpty() && !search_->hasFocus()) {
            search_->clear();
        }
    }
    clearSearch_->setEnabled(v.clearSearchEnabled);
    SetDeviceText(sourceCaption_, v.sourceCaption);
    SetDeviceText(source_label_, v.source);
    // Each value text goes to the label registered under its selector in the constructor.
    SetDeviceText(fields_[limits::kLmtsLimitA], v.limitA);
    SetDeviceText(fields_[limits::kLmtsHystA], v.hystA);
    SetDeviceText(fields_[limits::kLmtsLimitB], v.limitB);
    SetDeviceText(fields_[limits::kLmtsHystB], v.hystB);
    SetDeviceText(fields_[limits::kLmtsInc], v.inc);
    SetDeviceText(fields_[limits::kLmtsDec], v.dec);
    SetDeviceText(fields_[limits::kLmtsMax], v.max);
    const std::string* derived[] = {&v.a0, &v.a1, &v.b0, &v.b1};
    for (size_t d = 0; d < 4; ++d) {
        SetDeviceText(derived_[d], *derived[d]);
    }
    SetDeviceText(label_, v.label);
    SetDeviceText(value_, v.value);
    SetDeviceText(counter_, v.counter);
    SetDeviceText(status_, v.status);
    // The diagram is reloaded only when the view's image name changes.
    if (v.typeImage != diagram_) {
        diagram_ = v.typeImage;
        ShowPicture(diagram_picture_, diagram_);
    }
    // The "Function diagram" caption is hidden whenever the view names no diagram.
    diagramCaption_->setVisible(!v.typeImage.empty());
}

}  // namespace mzt::ui
