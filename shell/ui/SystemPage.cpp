/*
 * Builds the system page's widgets and ties them to a SystemPageModel that the page owns. Each
 * user action goes through toModel, which posts a closure to the device side through post_ and
 * then emits changed(). Drawing runs the other way: sync takes the shell view and the page view,
 * and drawModel skips revisions it has already drawn. Several drawn* fields remember what was last
 * written, so fields the user is editing are only overwritten when the device value changes or
 * after Enter. Programmatic updates run under QSignalBlocker or rely on signals that only user
 * actions raise (clicked, activated, idClicked, textEdited), so drawing never feeds back into the
 * model. An event filter handles the clickable device time, the error box, and Enter and Escape in
 * the edit fields.
 */
#include "shell/ui/SystemPage.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/ui/Captions.h"
#include "common/ui/Colours.h"
#include "common/ui/DeviceText.h"
#include "link/CommandsSystem.h"
#include "shell/Dictionary.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/myMsg.h"

namespace mzt::ui {

namespace {

QColor Colour(uint32_t c) {
    // Shell colours arrive as system colour values and are turned into concrete QColors before
    // they reach Qt.
    return common::ToQColor(common::SystemColourValue(c));
}

// A caption as the control shows it until a dictionary is loaded.
QString DefaultCaption(uint32_t number) {
    return CaptionText(shell::DictBuiltinText(number));
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text, so device texts are never read as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Disabled controls keep the style's disabled colours.
void SetTextColour(QWidget* w, uint32_t colour) {
    QPalette pal = w->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, Colour(colour));
        pal.setColor(group, QPalette::Text, Colour(colour));
    }
    w->setPalette(pal);
}

void SetBaseColour(QWidget* w, uint32_t colour) {
    QPalette pal = w->palette();
    // setColor without a group sets Base in every group, disabled included, so the field
    // background follows the view whether the field is enabled or not.
    pal.setColor(QPalette::Base, Colour(colour));
    w->setPalette(pal);
}

bool IsEnter(int key) {
    // Both the main Return key and the keypad Enter count as Enter.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

SystemPage::SystemPage(shell::Shell& shell, shell::SystemPageServices services, Post post,
                       QWidget* parent)
    : QWidget(parent), shell_(shell), post_(std::move(post)) {
    setObjectName(QStringLiteral("SystemPage"));
    // The model belongs to the page. toModel's closures hold a raw pointer to it, not to the
    // widget, so they can run on the device side.
    model_ = std::make_unique<shell::SystemPageModel>(shell_, std::move(services));

    auto* grid = new QGridLayout(this);

    // ---- time and date
    basics_ = new QGroupBox(DefaultCaption(0x00100000), this);
    basics_->setObjectName(QStringLiteral("GBX_RDV0Basics"));
    auto* basics = new QGridLayout(basics_);
    deviceTimeCaption_ = PlainLabel(DefaultCaption(0x00100001), basics_);
    pcTimeCaption_ = PlainLabel(DefaultCaption(0x00100002), basics_);
    autoSyncCaption_ = PlainLabel(DefaultCaption(0x00100003), basics_);
    dlstCaption_ = PlainLabel(DefaultCaption(0x00100004), basics_);
    utcCaption_ = PlainLabel(DefaultCaption(0x00100005), basics_);
    SetTip(autoSyncCaption_,
           "Checked: the device clock is set from the PC's clock on entering the page and on "
           "each click",
           "Angekreuzt: die Uhr des Geräts wird beim Öffnen der Seite und bei jedem Klick nach "
           "der Uhr des PCs gestellt");
    SetTip(dlstCaption_,
           "Daylight saving time of the device clock: off or on, fixed or switched automatically",
           "Sommerzeit der Geräteuhr: aus oder ein, fest oder automatisch umgeschaltet");
    SetTip(utcCaption_,
           "The device clock's difference from UTC in minutes; Enter sends it, Escape takes it "
           "back",
           "Der Unterschied der Geräteuhr zu UTC in Minuten; Enter sendet ihn, Escape nimmt ihn "
           "zurück");
    stampAsc_ = PlainLabel({}, basics_);
    stampAsc_->setObjectName(QStringLiteral("LB_RDV0StampASC"));
    stampAsc_->setCursor(Qt::PointingHandCursor);
    // Through the event filter the label acts like a button: hovering turns it bold and blue, and
    // a press asks the model to handle the device time click.
    stampAsc_->installEventFilter(this);
    // Wide enough for a full stamp in this pattern plus 8 pixels, so the layout does not jump as
    // the time text changes.
    stampAsc_->setMinimumWidth(
        stampAsc_->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00 (WED)")) +
        8);
    stampDos_ = PlainLabel({}, basics_);
    stampDos_->setObjectName(QStringLiteral("LB_RDV0StampDOS"));
    autoSync_ = new QCheckBox(DefaultCaption(0x00100006), basics_);
    autoSync_->setObjectName(QStringLiteral("CBX_RDV0AutoSync"));
    // Only a starting value: the forced drawModel at the end of the constructor sets the box from
    // the default view.
    autoSync_->setChecked(true);
    connect(autoSync_, &QCheckBox::clicked, this, [this](bool on) {
        toModel([on](shell::SystemPageModel& m) { m.AutoSyncClicked(on); });
    });
    dlst_ = new QComboBox(basics_);
    dlst_->setObjectName(QStringLiteral("CBX_RDV0Dlst"));
    dlst_->setProperty("tag", 3816);
    // Four items for captions 0x00100007 to 0x0010000A in order; applyCaption relies on this order
    // to map a caption number to an item index.
    for (uint32_t item = 0x00100007; item <= 0x0010000A; ++item) {
        dlst_->addItem(DefaultCaption(item));
    }
    // activated is raised only by a user choice, not by setCurrentIndex in drawModel.
    connect(dlst_, &QComboBox::activated, this, [this](int index) {
        toModel([index](shell::SystemPageModel& m) { m.DaylightSavingChosen(index); });
    });
    utcDiff_ = new QLineEdit(basics_);
    utcDiff_->setObjectName(QStringLiteral("ED_RDV0UtcDiff"));
    utcDiff_->setProperty("tag", 3815);
    utcDiff_->setMaximumWidth(80);
    utcDiff_->installEventFilter(this);
    // Only a change of its text turns the field red; keys that move through
    // it (Tab, arrows, Home, End) do not.
    connect(utcDiff_, &QLineEdit::textEdited, this,
            [this] { toModel([](shell::SystemPageModel& m) { m.UtcDifferenceTyped(); }); });
    basics->addWidget(deviceTimeCaption_, 0, 0);
    basics->addWidget(stampAsc_, 0, 1);
    basics->addWidget(pcTimeCaption_, 1, 0);
    basics->addWidget(stampDos_, 1, 1);
    basics->addWidget(autoSyncCaption_, 2, 0);
    basics->addWidget(autoSync_, 2, 1);
    basics->addWidget(dlstCaption_, 3, 0);
    basics->addWidget(dlst_, 3, 1, Qt::AlignLeft);
    basics->addWidget(utcCaption_, 4, 0);
    basics->addWidget(utcDiff_, 4, 1, Qt::AlignLeft);
    basics->setColumnStretch(1, 1);
    basics->setRowStretch(5, 1);
    grid->addWidget(basics_, 0, 0);

    // ---- operating mode
    opMode_ = new QGroupBox(DefaultCaption(0x00100010), this);
    opMode_->setObjectName(QStringLiteral("RG_RDV0OpMde"));
    auto* opMode = new QVBoxLayout(opMode_);
    opModeButtons_ = new QButtonGroup(opMode_);
    // Button ids 0 to 3 match the captions 0x00100011 plus i and are the values drawModel looks up
    // from the view's operatingMode.
    for (int i = 0; i < 4; ++i) {
        opModeItems_[i] =
            new QRadioButton(DefaultCaption(0x00100011 + static_cast<uint32_t>(i)), opMode_);
        opModeButtons_->addButton(opModeItems_[i], i);
        opMode->addWidget(opModeItems_[i]);
    }
    // Only clicks of the user arrive here; the page sets the choice with
    // the signals blocked.
    connect(opModeButtons_, &QButtonGroup::idClicked, this, [this](int id) {
        // Resetting the drawn revision makes the next drawModel repaint the buttons from the view
        // even if the revision is unchanged, so the device's choice shows again when it did not
        // take the click.
        drawnModel_ = ~uint64_t{0};  // the device's choice is drawn again
        toModel([id](shell::SystemPageModel& m) { m.OperatingModeClicked(id); });
    });
    grid->addWidget(opMode_, 1, 0);

    // ---- system settings
    system_ = new QGroupBox(DefaultCaption(0x00100030), this);
    system_->setObjectName(QStringLiteral("GBX_Rdv0System"));
    auto* sys = new QGridLayout(system_);
    deviceInfoCaption_ = PlainLabel(DefaultCaption(0x00100031), system_);
    nicknameCaption_ = PlainLabel(DefaultCaption(0x00100032), system_);
    hoursCaption_ = PlainLabel(DefaultCaption(0x00100033), system_);
    temperatureCaption_ = PlainLabel(DefaultCaption(0x00100034), system_);
    pinCaption_ = PlainLabel(DefaultCaption(0x00100035), system_);
    deviceInfo_ = PlainLabel({}, system_);
    deviceInfo_->setObjectName(QStringLiteral("LB_RDV0_DeviceInfo"));
    deviceInfo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    nickname_ = new QLineEdit(system_);
    nickname_->setObjectName(QStringLiteral("ED_RDV0_NickName"));
    // A nickname can be at most 32 characters long.
    nickname_->setMaxLength(32);
    nickname_->installEventFilter(this);
    connect(nickname_, &QLineEdit::textEdited, this,
            [this] { toModel([](shell::SystemPageModel& m) { m.NicknameTyped(); }); });
    servicePin_ = new QLineEdit(system_);
    servicePin_->setObjectName(QStringLiteral("ED_RDV0_SrvPin"));
    servicePin_->setToolTip(DefaultCaption(0x00900005));
    oemPin_ = new QLineEdit(system_);
    oemPin_->setObjectName(QStringLiteral("ED_RDV0_OemPin"));
    oemPin_->setToolTip(DefaultCaption(0x00900006));
    for (QLineEdit* pin : {servicePin_, oemPin_}) {
        // Each PIN field holds up to 8 characters, and its input method hints ask for hidden text
        // without prediction.
        pin->setMaxLength(8);
        pin->setMaximumWidth(90);
        pin->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                 Qt::ImhHiddenText);
        pin->installEventFilter(this);
    }
    // Every edit of the user arrives here, however the text came in; a
    // programmatic setText does not.
    connect(servicePin_, &QLineEdit::textEdited, this,
            [this](const QString& text) { pinEdited(servicePin_, link::kPinService, text); });
    connect(oemPin_, &QLineEdit::textEdited, this,
            [this](const QString& text) { pinEdited(oemPin_, link::kPinOem, text); });
    operatingTime_ = PlainLabel({}, system_);
    upTime_ = PlainLabel({}, system_);
    upTime_->setToolTip(DefaultCaption(0x00900007));
    temperature0_ = PlainLabel({}, system_);
    temperature1_ = PlainLabel({}, system_);
    restart_ = new QPushButton(DefaultCaption(0x00900003), system_);
    restart_->setObjectName(QStringLiteral("BTN_SystemReboot"));
    connect(restart_, &QPushButton::clicked, this,
            [this] { toModel([](shell::SystemPageModel& m) { m.Restart(); }); });
    sys->addWidget(deviceInfoCaption_, 0, 0, Qt::AlignTop);
    sys->addWidget(deviceInfo_, 0, 1, 1, 2);
    sys->addWidget(nicknameCaption_, 1, 0);
    sys->addWidget(nickname_, 1, 1, 1, 2);
    sys->addWidget(hoursCaption_, 2, 0);
    sys->addWidget(operatingTime_, 2, 1);
    sys->addWidget(upTime_, 2, 2);
    sys->addWidget(temperatureCaption_, 3, 0);
    sys->addWidget(temperature0_, 3, 1);
    sys->addWidget(temperature1_, 3, 2);
    sys->addWidget(pinCaption_, 4, 0);
    sys->addWidget(servicePin_, 4, 1);
    sys->addWidget(oemPin_, 4, 2);
    sys->addWidget(restart_, 5, 0, Qt::AlignLeft);
    sys->setColumnStretch(2, 1);
    sys->setRowStretch(6, 1);
    grid->addWidget(system_, 0, 1);

    // ---- status
    status_ = new QGroupBox(DefaultCaption(0x00900002), this);
    auto* statusLayout = new QHBoxLayout(status_);
    // Three lamps, coloured from the view's red, yellow and green in that order on each sync.
    for (int i = 0; i < 3; ++i) {
        statusLamp_[i] = new Lamp(status_, 20);
        statusLayout->addWidget(statusLamp_[i]);
    }
    statusLayout->addSpacing(12);
    // Read-only and never focused; a press on it is caught in eventFilter and becomes
    // ErrorBoxClicked.
    errorBox_ = new QLineEdit(status_);
    errorBox_->setObjectName(QStringLiteral("ED_SystemError2"));
    errorBox_->setReadOnly(true);
    errorBox_->setFocusPolicy(Qt::NoFocus);
    errorBox_->installEventFilter(this);
    QFont bold = errorBox_->font();
    bold.setBold(true);
    errorBox_->setFont(bold);
    errorBox_->setFixedWidth(90);
    statusLayout->addWidget(errorBox_);
    statusLayout->addStretch(1);
    grid->addWidget(status_, 1, 1, Qt::AlignTop);

    // ---- extras
    extras_ = new QGroupBox(DefaultCaption(0x00900004), this);
    auto* extras = new QVBoxLayout(extras_);
    identify_ = new QPushButton(DefaultCaption(0x00180000), extras_);
    identify_->setObjectName(QStringLiteral("BTN_SystemIdentify"));
    connect(identify_, &QPushButton::clicked, this,
            [this] { toModel([](shell::SystemPageModel& m) { m.Identify(); }); });
    facDef_ = new QPushButton(DefaultCaption(0x00180001), extras_);
    facDef_->setObjectName(QStringLiteral("BTN_SystemFacDef"));
    connect(facDef_, &QPushButton::clicked, this,
            [this] { toModel([](shell::SystemPageModel& m) { m.FactoryDefault(); }); });
    extras->addWidget(identify_);
    extras->addWidget(facDef_);
    auto* langRow = new QHBoxLayout();
    lang0_ = new QPushButton(QStringLiteral("Deutsch"), extras_);
    lang0_->setObjectName(QStringLiteral("BBTN_Lang0"));
    lang1_ = new QPushButton(QStringLiteral("English"), extras_);
    lang1_->setObjectName(QStringLiteral("BBTN_Lang1"));
    // The language buttons do not go through the model; they leave the page as the languageChosen
    // signal with index 0 or 1.
    connect(lang0_, &QPushButton::clicked, this, [this] { emit languageChosen(0); });
    connect(lang1_, &QPushButton::clicked, this, [this] { emit languageChosen(1); });
    langRow->addWidget(lang0_);
    langRow->addWidget(lang1_);
    extras->addLayout(langRow);
    dictStar_ = new QCheckBox(DefaultCaption(0x00180003), extras_);
    dictStar_->setObjectName(QStringLiteral("CBX_SystemDictStar"));
    dictCode_ = new QCheckBox(DefaultCaption(0x00180004), extras_);
    dictCode_->setObjectName(QStringLiteral("CBX_SystemDictCode"));
    dictText_ = new QCheckBox(DefaultCaption(0x00180005), extras_);
    dictText_->setObjectName(QStringLiteral("CBX_SystemDictText"));
    // option counts 0, 1 and 2 for the star, code and text boxes; it is the index
    // dictionaryOptionChanged carries.
    int option = 0;
    for (QCheckBox* box : {dictStar_, dictCode_, dictText_}) {
        extras->addWidget(box);
        // Only the user's clicks count; programmatic changes are blocked.
        connect(box, &QCheckBox::clicked, this,
                [this, option](bool on) { emit dictionaryOptionChanged(option, on); });
        ++option;
    }
    expert_ = new QCheckBox(DefaultCaption(0x00180002), extras_);
    expert_->setObjectName(QStringLiteral("CBX_ExpertMode"));
    connect(expert_, &QCheckBox::clicked, this, [this](bool on) {
        toModel([on](shell::SystemPageModel& m) { m.ExpertModeClicked(on); });
    });
    extras->addWidget(expert_);
    extras->addStretch(1);
    grid->addWidget(extras_, 0, 2, 2, 1);

    grid->setRowStretch(2, 1);
    grid->setColumnStretch(3, 1);
    // The dictionary option boxes and the expert box start hidden until setOptionBoxes is called
    // with true.
    setOptionBoxes(false, false);
    // A forced draw of an empty view gives every field a defined value and sets drawnModel_ to
    // that view's revision.
    drawModel(shell::SystemPageView{}, true);
}

SystemPage::~SystemPage() = default;

void SystemPage::keepRoom() {
    // Activates each inner layout first so that its size hint is current. It then raises the
    // group's minimum width to that hint and never lowers it, so a group does not shrink after its
    // texts change.
    for (QGroupBox* group : {basics_, opMode_, system_, status_, extras_}) {
        if (QLayout* inner = group->layout()) {
            inner->activate();
        }
        group->setMinimumWidth(std::max(group->minimumWidth(), group->sizeHint().width()));
    }
}

void SystemPage::toModel(std::function<void(shell::SystemPageModel&)> action) {
    shell::SystemPageModel* model = model_.get();
    // changed() is emitted right after posting, before the action has run on the device side.
    post_([model, action = std::move(action)] { action(*model); });
    done();
}

void SystemPage::done() {
    emit changed();
}

void SystemPage::setOptionBoxes(bool dictionaryOptions, bool expertMode) {
    dictStar_->setVisible(dictionaryOptions);
    dictCode_->setVisible(dictionaryOptions);
    dictText_->setVisible(dictionaryOptions);
    expert_->setVisible(expertMode);
}

void SystemPage::setDictionaryOptions(bool star, bool code, bool text) {
    // The boxes are set without signals; in any case the page only listens to clicked, which
    // setChecked does not raise.
    const QSignalBlocker b0(dictStar_);
    const QSignalBlocker b1(dictCode_);
    const QSignalBlocker b2(dictText_);
    dictStar_->setChecked(star);
    dictCode_->setChecked(code);
    dictText_->setChecked(text);
}

QString SystemPage::applyCaption(uint32_t number, const QString& text) {
    // Entry 0 is a placeholder, so number minus 0x00100000 indexes the array directly; for example
    // 0x00100003 gives autoSyncCaption_. 0x00100000 itself is handled by the switch below.
    QLabel* labels[] = {nullptr,          deviceTimeCaption_, pcTimeCaption_,
                        autoSyncCaption_, dlstCaption_,       utcCaption_};
    if (number >= 0x00100001 && number <= 0x00100005) {
        return SwapCaption(labels[number - 0x00100000], text);
    }
    // For example, 0x00100009 is item 2 of dlst_, and 0x00100013 below is operating-mode button 2.
    if (number >= 0x00100007 && number <= 0x0010000A) {
        return SwapItemCaption(dlst_, static_cast<int>(number - 0x00100007), text);
    }
    if (number >= 0x00100011 && number <= 0x00100014) {
        return SwapCaption(opModeItems_[number - 0x00100011], text);
    }
    // Any number not listed returns an empty string and changes nothing.
    switch (number) {
        case 0x00100000:
            return SwapCaption(basics_, text);
        case 0x00100006:
            return SwapCaption(autoSync_, text);
        case 0x00100010:
            return SwapCaption(opMode_, text);
        case 0x00100030:
            return SwapCaption(system_, text);
        case 0x00100031:
            return SwapCaption(deviceInfoCaption_, text);
        case 0x00100032:
            return SwapCaption(nicknameCaption_, text);
        case 0x00100033:
            return SwapCaption(hoursCaption_, text);
        case 0x00100034:
            return SwapCaption(temperatureCaption_, text);
        case 0x00100035:
            return SwapCaption(pinCaption_, text);
        case 0x00180000:
            return SwapCaption(identify_, text);
        case 0x00180001:
            return SwapCaption(facDef_, text);
        case 0x00180002:
            return SwapCaption(expert_, text);
        case 0x00180003:
            return SwapCaption(dictStar_, text);
        case 0x00180004:
            return SwapCaption(dictCode_, text);
        case 0x00180005:
            return SwapCaption(dictText_, text);
        case 0x00900002:
            return SwapCaption(status_, text);
        case 0x00900003:
            return SwapCaption(restart_, text);
        case 0x00900004:
            return SwapCaption(extras_, text);
        case 0x00900005:
            return SwapToolTip(servicePin_, text);
        case 0x00900006:
            return SwapToolTip(oemPin_, text);
        case 0x00900007:
            return SwapToolTip(upTime_, text);
        default:
            return {};
    }
}

void SystemPage::drawModel(const shell::SystemPageView& v, bool force) {
    // Unless forced, a view whose revision has already been drawn is skipped completely.
    if (!force && v.revision == drawnModel_) {
        return;
    }
    drawnModel_ = v.revision;
    stampAsc_->setText(common::DeviceToQString(v.deviceTime));
    // While the mouse is over the device time, the hover colour set in eventFilter is kept.
    if (!stampHovered_) {
        SetTextColour(stampAsc_, v.deviceTimeColour);
    }
    stampDos_->setText(common::DeviceToQString(v.pcTime));
    {
        const QSignalBlocker block(autoSync_);
        autoSync_->setChecked(v.autoSync);
    }
    {
        const QSignalBlocker block(dlst_);
        dlst_->setCurrentIndex(v.daylightSaving);
    }
    {
        const QSignalBlocker block(opModeButtons_);
        // A mode without a button finds none and leaves the previous choice checked.
        if (QAbstractButton* b = opModeButtons_->button(v.operatingMode)) {
            b->setChecked(true);
        }
    }
    // The UTC text is rewritten only when forced, after Enter or Escape (redrawUtc_), or when the
    // device value changes, so a value being typed survives redraws of an unchanged view.
    if (force || redrawUtc_ || v.utcDifference != drawnUtc_) {
        redrawUtc_ = false;
        drawnUtc_ = v.utcDifference;
        utcDiff_->setText(common::DeviceToQString(v.utcDifference));
    }
    // The colours are applied on every draw, including when the text is kept.
    SetBaseColour(utcDiff_, v.utcDifferenceColour);
    SetTextColour(nickname_, v.nicknameColour);
}

void SystemPage::showPin(QLineEdit* field, const std::string& text, std::string& drawn,
                         uint32_t colour) {
    // The field is written only when the view's text differs from what was last drawn, so a redraw
    // of the same state text leaves typed digits alone.
    if (text != drawn) {
        drawn = text;
        // The state texts "????" and "****" are shown as they are; what the
        // user types is masked.
        field->setEchoMode(QLineEdit::Normal);
        field->setText(QString::fromLatin1(text.c_str()));
    }
    // The text colour follows the view on every call.
    SetTextColour(field, colour);
}

void SystemPage::sync(const shell::ShellView& v, const shell::SystemPageView& page) {
    // The page model is drawn first; drawModel does nothing when its revision is unchanged.
    drawModel(page, false);
    // Kept for eventFilter, which ignores clicks on the device time while busy.
    busy_ = v.busy;
    deviceInfo_->setText(common::DeviceToQString(v.deviceInfo));
    // As with the PINs, the nickname is only rewritten when the device value changes, so typing is
    // not overwritten.
    if (v.nickname != drawnNickname_) {
        drawnNickname_ = v.nickname;
        nickname_->setText(common::DeviceToQString(v.nickname));
    }
    showPin(servicePin_, v.servicePin, drawnServicePin_, v.servicePinColour);
    showPin(oemPin_, v.oemPin, drawnOemPin_, v.oemPinColour);
    // The three device groups follow one flag. Everything that starts a device action is disabled
    // while busy, and the system group also needs deviceGroupEnabled.
    basics_->setVisible(v.deviceGroupsShown);
    opMode_->setVisible(v.deviceGroupsShown);
    system_->setVisible(v.deviceGroupsShown);
    basics_->setEnabled(!v.busy);
    opMode_->setEnabled(!v.busy);
    system_->setEnabled(v.deviceGroupEnabled && !v.busy);
    restart_->setVisible(v.restartShown);
    extras_->setVisible(v.extrasShown);
    identify_->setEnabled(!v.busy);
    facDef_->setEnabled(!v.busy);
    lang0_->setEnabled(!v.busy);
    lang1_->setEnabled(!v.busy);
    // A new request is only taken while the extras are shown, nothing is busy, the welcome is
    // closed and the page is visible; otherwise it waits for a later sync.
    if (v.focusIdentify != servedFocus_ && v.extrasShown && !v.busy && !v.welcomeOpen &&
        isVisible()) {
        // Each request is served once: later draws leave the focus where
        // the user put it.
        servedFocus_ = v.focusIdentify;
        identify_->setFocus(Qt::OtherFocusReason);
    }

    errorBox_->setEnabled(v.errorBoxEnabled);
    errorBox_->setText(common::DeviceToQString(v.errorBox.text));
    // The hint appears as a tooltip only when hintShown is set; otherwise the tooltip is cleared.
    errorBox_->setToolTip(v.errorBox.hintShown ? common::DeviceToQString(v.errorBox.hint)
                                               : QString());
    // The error box's background and text colours come from the view on every sync.
    QPalette pal = errorBox_->palette();
    pal.setColor(QPalette::Base, Colour(v.errorBox.colour));
    pal.setColor(QPalette::Text, Colour(v.errorBox.textColour));
    errorBox_->setPalette(pal);
    statusLamp_[0]->setColour(Colour(v.statusLamp.red));
    statusLamp_[1]->setColour(Colour(v.statusLamp.yellow));
    statusLamp_[2]->setColour(Colour(v.statusLamp.green));
    operatingTime_->setText(common::DeviceToQString(v.operatingTime));
    upTime_->setText(common::DeviceToQString(v.upTime));
    temperature0_->setText(common::DeviceToQString(v.temperature0));
    temperature1_->setText(common::DeviceToQString(v.temperature1));
}

bool SystemPage::pinKey(QLineEdit* field, int which, int key) {
    // Enter sends the typed PIN only while the field is masked, meaning the user typed into it.
    // When it still shows a state text, an empty string is sent. Returning true consumes the
    // Enter.
    if (IsEnter(key)) {
        const std::string typed = field->echoMode() == QLineEdit::Password
                                      ? common::QStringToDevice(field->text())
                                      : std::string();
        field->clear();
        // Drawn again from the shell's view once the PIN went out.
        drawnServicePin_.clear();
        drawnOemPin_.clear();
        toModel([which, typed](shell::SystemPageModel& m) { m.PinEnter(which, typed); });
        return true;
    }
    // What is typed arrives through textEdited (pinEdited).
    return false;
}

void SystemPage::pinEdited(QLineEdit* field, int which, const QString& text) {
    const bool masked = field->echoMode() == QLineEdit::Password;
    // When not masked, the field shows a state text, and that drawn state is passed as the prior
    // text.
    const std::string& state = field == servicePin_ ? drawnServicePin_ : drawnOemPin_;
    // PinFieldEdited gets the prior text and mask flag together with the new text. Its result
    // decides whether the field switches to masked and what text it then shows.
    const shell::PinField after = shell::PinFieldEdited(
        {masked ? common::QStringToDevice(text) : state, masked}, common::QStringToDevice(text));
    if (after.masked && !masked) {
        // Masked before the window paints again: the digits never show.
        field->setEchoMode(QLineEdit::Password);
        field->setText(common::DeviceToQString(after.text));
    }
    // The model hears of every edit, masked or not.
    toModel([which](shell::SystemPageModel& m) { m.PinTyped(which); });
}

bool SystemPage::eventFilter(QObject* watched, QEvent* event) {
    // The device time label: hover changes its font and colour, and a press is turned into
    // DeviceTimeClicked.
    if (watched == stampAsc_) {
        switch (event->type()) {
            case QEvent::Enter: {
                stampHovered_ = true;
                QFont f = stampAsc_->font();
                f.setBold(true);
                stampAsc_->setFont(f);
                SetTextColour(stampAsc_, shell::Rgb(0, 0, 255));
                break;
            }
            case QEvent::Leave: {
                stampHovered_ = false;
                QFont f = stampAsc_->font();
                f.setBold(false);
                stampAsc_->setFont(f);
                SetTextColour(stampAsc_, shell::kColourWindowText);
                break;
            }
            case QEvent::MouseButtonPress:
                if (!busy_) {
                    toModel([](shell::SystemPageModel& m) { m.DeviceTimeClicked(); });
                }
                // The press is consumed even while busy, so the label never passes it on; the
                // model is only told when not busy.
                return true;
            default:
                break;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == errorBox_) {
        // A press on the read-only error box becomes ErrorBoxClicked and is consumed.
        if (event->type() == QEvent::MouseButtonPress) {
            toModel([](shell::SystemPageModel& m) { m.ErrorBoxClicked(); });
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // The edit fields below only react to key presses; all other events pass on unchanged.
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    if (watched == utcDiff_) {
        if (IsEnter(k)) {
            // redrawUtc_ makes the next draw rewrite the field from the view, so after Enter or
            // Escape it shows the device's value, not the typed text.
            redrawUtc_ = true;
            toModel([typed = common::QStringToDevice(utcDiff_->text())](shell::SystemPageModel& m) {
                m.UtcDifferenceEnter(typed);
            });
            return true;
        }
        if (k == Qt::Key_Escape) {
            redrawUtc_ = true;
            toModel([](shell::SystemPageModel& m) { m.UtcDifferenceEscape(); });
            return true;
        }
    } else if (watched == nickname_) {
        if (IsEnter(k)) {
            // Clearing the drawn nickname makes the next sync write the device's nickname back
            // after Enter.
            drawnNickname_.clear();
            toModel([typed = common::QStringToDevice(nickname_->text())](
                        shell::SystemPageModel& m) { m.NicknameEnter(typed); });
            return true;
        }
    } else if (watched == servicePin_) {
        // pinKey decides whether the key is consumed: only Enter is, and all other keys reach the
        // field.
        return pinKey(servicePin_, link::kPinService, k);
    } else if (watched == oemPin_) {
        return pinKey(oemPin_, link::kPinOem, k);
    }
    // Keys other than Enter and Escape in the UTC field, and other than Enter in the nickname
    // field, reach the widget as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace mzt::ui
