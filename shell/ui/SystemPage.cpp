#include "shell/ui/SystemPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/ui/Colours.h"
#include "common/ui/DeviceText.h"
#include "shell/ui/MainWindow.h"

namespace mzt::ui {

namespace {

QColor Colour(uint32_t c) {
    return common::ToQColor(common::SystemColourValue(c));
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

SystemPage::SystemPage(shell::Shell& shell, QWidget* parent) : QWidget(parent), shell_(shell) {
    setObjectName(QStringLiteral("SystemPage"));
    auto* grid = new QGridLayout(this);

    auto* status = new QGroupBox(QStringLiteral("System status"), this);
    auto* statusLayout = new QGridLayout(status);
    auto* lamps = new QHBoxLayout();
    for (int i = 0; i < 3; ++i) {
        statusLamp_[i] = new Lamp(status, 20);
        lamps->addWidget(statusLamp_[i]);
    }
    lamps->addStretch(1);
    statusLayout->addLayout(lamps, 0, 0, 1, 2);
    errorBox_ = new QLineEdit(status);
    errorBox_->setObjectName(QStringLiteral("ED_SystemError2"));
    errorBox_->setReadOnly(true);
    errorBox_->setFocusPolicy(Qt::NoFocus);
    QFont bold = errorBox_->font();
    bold.setBold(true);
    errorBox_->setFont(bold);
    errorBox_->setFixedWidth(90);
    statusLayout->addWidget(PlainLabel(QStringLiteral("Error"), status), 1, 0);
    statusLayout->addWidget(errorBox_, 1, 1);
    operatingTime_ = PlainLabel({}, status);
    upTime_ = PlainLabel({}, status);
    temperature0_ = PlainLabel({}, status);
    temperature1_ = PlainLabel({}, status);
    statusLayout->addWidget(PlainLabel(QStringLiteral("Operating time"), status), 2, 0);
    statusLayout->addWidget(operatingTime_, 2, 1);
    statusLayout->addWidget(PlainLabel(QStringLiteral("Up time"), status), 3, 0);
    statusLayout->addWidget(upTime_, 3, 1);
    statusLayout->addWidget(PlainLabel(QStringLiteral("Temperatures"), status), 4, 0);
    auto* temps = new QHBoxLayout();
    temps->addWidget(temperature0_);
    temps->addWidget(temperature1_);
    temps->addStretch(1);
    statusLayout->addLayout(temps, 4, 1);
    grid->addWidget(status, 0, 0);

    deviceGroup_ = new QGroupBox(QStringLiteral("Device"), this);
    auto* form = new QFormLayout(deviceGroup_);
    deviceInfo_ = PlainLabel({}, deviceGroup_);
    deviceInfo_->setObjectName(QStringLiteral("LB_RDV0_DeviceInfo"));
    nickname_ = new QLineEdit(deviceGroup_);
    nickname_->setObjectName(QStringLiteral("ED_RDV0_NickName"));
    nickname_->setReadOnly(true);
    servicePin_ = new QLineEdit(deviceGroup_);
    servicePin_->setObjectName(QStringLiteral("ED_RDV0_SrvPin"));
    servicePin_->setReadOnly(true);
    oemPin_ = new QLineEdit(deviceGroup_);
    oemPin_->setObjectName(QStringLiteral("ED_RDV0_OemPin"));
    oemPin_->setReadOnly(true);
    form->addRow(deviceInfo_);
    form->addRow(QStringLiteral("Nickname"), nickname_);
    form->addRow(QStringLiteral("Service PIN"), servicePin_);
    form->addRow(QStringLiteral("OEM PIN"), oemPin_);
    restart_ = new QPushButton(QStringLiteral("Restart"), deviceGroup_);
    restart_->setObjectName(QStringLiteral("BTN_RDV0_Restart"));
    connect(restart_, &QPushButton::clicked, this, &SystemPage::restartRequested);
    form->addRow(restart_);
    grid->addWidget(deviceGroup_, 0, 1);

    extras_ = new QGroupBox(QStringLiteral("Extras"), this);
    auto* extras = new QVBoxLayout(extras_);
    auto* langRow = new QHBoxLayout();
    lang0_ = new QPushButton(QStringLiteral("Deutsch"), extras_);
    lang0_->setObjectName(QStringLiteral("BBTN_Lang0"));
    lang1_ = new QPushButton(QStringLiteral("English"), extras_);
    lang1_->setObjectName(QStringLiteral("BBTN_Lang1"));
    connect(lang0_, &QPushButton::clicked, this, [this] { emit languageChosen(0); });
    connect(lang1_, &QPushButton::clicked, this, [this] { emit languageChosen(1); });
    langRow->addWidget(lang0_);
    langRow->addWidget(lang1_);
    extras->addLayout(langRow);
    dictStar_ = new QCheckBox(QStringLiteral("Show \"star\""), extras_);
    dictStar_->setObjectName(QStringLiteral("CBX_SystemDictStar"));
    dictCode_ = new QCheckBox(QStringLiteral("Show \"code\""), extras_);
    dictCode_->setObjectName(QStringLiteral("CBX_SystemDictCode"));
    dictText_ = new QCheckBox(QStringLiteral("Show \"text\""), extras_);
    dictText_->setObjectName(QStringLiteral("CBX_SystemDictText"));
    int option = 0;
    for (QCheckBox* box : {dictStar_, dictCode_, dictText_}) {
        extras->addWidget(box);
        // Only the user's clicks count; programmatic changes are blocked.
        connect(box, &QCheckBox::clicked, this,
                [this, option](bool on) { emit dictionaryOptionChanged(option, on); });
        ++option;
    }
    expert_ = new QCheckBox(QStringLiteral("Expert mode"), extras_);
    expert_->setObjectName(QStringLiteral("CBX_ExpertMode"));
    connect(expert_, &QCheckBox::clicked, this, [this](bool on) { shell_.SetExpertMode(on); });
    extras->addWidget(expert_);
    extras->addStretch(1);
    grid->addWidget(extras_, 0, 2);

    grid->setRowStretch(1, 1);
    grid->setColumnStretch(3, 1);
    setOptionBoxes(false, false);
}

void SystemPage::setOptionBoxes(bool dictionaryOptions, bool expertMode) {
    dictStar_->setVisible(dictionaryOptions);
    dictCode_->setVisible(dictionaryOptions);
    dictText_->setVisible(dictionaryOptions);
    expert_->setVisible(expertMode);
}

void SystemPage::setDictionaryOptions(bool star, bool code, bool text) {
    const QSignalBlocker b0(dictStar_);
    const QSignalBlocker b1(dictCode_);
    const QSignalBlocker b2(dictText_);
    dictStar_->setChecked(star);
    dictCode_->setChecked(code);
    dictText_->setChecked(text);
}

void SystemPage::applyCaption(uint32_t number, const QString& text) {
    switch (number) {
        case 0x00180002:
            expert_->setText(text);
            break;
        case 0x00180003:
            dictStar_->setText(text);
            break;
        case 0x00180004:
            dictCode_->setText(text);
            break;
        case 0x00180005:
            dictText_->setText(text);
            break;
        default:
            break;
    }
}

void SystemPage::sync(const shell::ShellView& v) {
    deviceInfo_->setText(common::DeviceToQString(v.deviceInfo));
    nickname_->setText(common::DeviceToQString(v.nickname));
    servicePin_->setText(QString::fromLatin1(v.servicePin.c_str()));
    oemPin_->setText(QString::fromLatin1(v.oemPin.c_str()));
    deviceGroup_->setEnabled(v.deviceGroupEnabled && !v.busy);
    restart_->setVisible(v.restartShown);
    extras_->setVisible(v.extrasShown);
    lang0_->setEnabled(!v.busy);
    lang1_->setEnabled(!v.busy);

    errorBox_->setEnabled(v.errorBoxEnabled);
    errorBox_->setText(common::DeviceToQString(v.errorBox.text));
    errorBox_->setToolTip(v.errorBox.hintShown ? common::DeviceToQString(v.errorBox.hint)
                                               : QString());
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

}  // namespace mzt::ui
