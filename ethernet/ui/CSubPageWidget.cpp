/*
 * Builds the sub-module page out of four boxes (module, Ethernet lamps, configuration and the
 * device table) and connects their clicks to actions on the page model. No click acts directly:
 * each one hands a lambda taking `ethernet::CSubPage&` to `post_`, which runs it later, so every
 * value the action needs is captured by value. `draw` takes a `CSubView` snapshot and copies it
 * onto the widgets, looking them up by object name in `labels_`. It also disables everything in
 * `busyControls_` while the view reports busy. Enter in the mail edits is caught by `eventFilter`.
 * Typing state in those edits (red text, `passwordTyped_`) decides whether `draw` may overwrite
 * them and what Enter sends.
 */
#include "ethernet/ui/CSubPageWidget.h"

#include <QEnterEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/ui/Colours.h"
#include "common/ui/DeviceText.h"
#include "common/ui/Lamp.h"
#include "common/ui/ToolFileDialog.h"

namespace mzt::ui {

namespace {

// Goes through the system colour value first, so both system colour indexes such as the window
// text and plain RGB values in `shell::Colour` end up as a `QColor`.
QColor Colour(shell::Colour c) {
    return common::ToQColor(common::SystemColourValue(c));
}

// Sets both roles so that one call colours a `QLabel` (which uses WindowText) and a `QLineEdit`
// (which uses Text).
void SetTextColour(QWidget* w, shell::Colour c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, Colour(c));
    p.setColor(QPalette::Text, Colour(c));
    w->setPalette(p);
}

// Accepts both the main Return key and the keypad Enter key.
bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// Plain text keeps device strings containing `<` or `&` from being read as rich text. The hand
// cursor and minimum width mark the label as clickable.
ButtonLabel::ButtonLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(90);
}

// Fires on press rather than release and passes which mouse button was used; the alarm lamp's
// handler turns that button into a repeat count.
void ButtonLabel::mousePressEvent(QMouseEvent* event) {
    emit clicked(event->button());
}

// Hover highlight: bold blue text while the mouse is over the label.
void ButtonLabel::enterEvent(QEnterEvent*) {
    QFont f = font();
    f.setBold(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    setPalette(p);
}

// Restores the default palette, which also drops any colour `setLabel` applied. That colour comes
// back only when a later `draw` with a new revision sets the label again.
void ButtonLabel::leaveEvent(QEvent*) {
    QFont f = font();
    f.setBold(false);
    setFont(f);
    setPalette(QPalette());
}

// Places the caption in column `col` and the value in `col + 1`. The value is registered in
// `labels_` under its object name, which is how `setLabel` and the connections below find it. It
// is also listed in `busyControls_`, so `draw` disables it while the view is busy.
ButtonLabel* CSubPageWidget::addValue(QWidget* box, QGridLayout* grid, int row, int col,
                                      const char* caption, const char* name) {
    auto* cap = new QLabel(QString::fromLatin1(caption), box);
    auto* value = new ButtonLabel(box);
    value->setObjectName(QString::fromLatin1(name));
    grid->addWidget(cap, row, col);
    grid->addWidget(value, row, col + 1);
    labels_.insert(value->objectName(), value);
    busyControls_.push_back(value);
    return value;
}

// A name with no registered label is silently ignored. The colour is skipped while the mouse is
// over the label so that the hover highlight stays; the text is still updated.
void CSubPageWidget::setLabel(const char* name, const std::string& text, shell::Colour colour) {
    QLabel* l = labels_.value(QString::fromLatin1(name));
    if (l == nullptr) {
        return;
    }
    l->setText(common::DeviceToQString(text));
    if (!l->underMouse()) {
        SetTextColour(l, colour);
    }
}

// Each box fills its own grid. The module and Ethernet boxes sit side by side in the top row, and
// the configuration and device boxes sit below them.
CSubPageWidget::CSubPageWidget(Post post, QWidget* parent)
    : QWidget(parent), post_(std::move(post)) {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    outer->addLayout(top);

    // ---- module: version, clock, battery, NVR, counters, actions
    moduleBox_ = new QGroupBox(QStringLiteral("Module"), this);
    auto* mg = new QGridLayout(moduleBox_);
    // Read-only values: plain `QLabel`s that take no clicks and are not disabled while busy.
    const auto plain = [&](int row, int col, const char* caption, const char* name) {
        auto* cap = new QLabel(QString::fromLatin1(caption), moduleBox_);
        auto* v = new QLabel(moduleBox_);
        v->setTextFormat(Qt::PlainText);
        v->setObjectName(QString::fromLatin1(name));
        mg->addWidget(cap, row, col);
        mg->addWidget(v, row, col + 1);
        labels_.insert(v->objectName(), v);
        return v;
    };
    plain(0, 0, "Version", "LB_CSubVersion");
    // Clicking the module clock posts the same clock sync as the SYNC button; the connection is
    // made further down.
    addValue(moduleBox_, mg, 1, 0, "Module clock", "LB_CSubStampAsc")
        ->setToolTip(QStringLiteral("Click to synchronize"));
    plain(2, 0, "PC clock", "LB_CSubStampDos");
    plain(3, 0, "Clock", "LB_CSubRtc");
    plain(4, 0, "Battery", "LB_CSubBatt");
    addValue(moduleBox_, mg, 5, 0, "NVR", "LB_CSubNvr");
    addValue(moduleBox_, mg, 6, 0, "Calibration", "LB_CSubCal");
    plain(7, 0, "Resets", "LB_CSubResCnt");
    plain(8, 0, "Debug", "LB_CSubDebug");
    addValue(moduleBox_, mg, 1, 2, "Time zone", "LB_CSubTZone");
    addValue(moduleBox_, mg, 2, 2, "Daylight saving", "LB_CSubDayLightSaving");
    addValue(moduleBox_, mg, 3, 2, "SMTP notify", "LB_CSubNotify");
    addValue(moduleBox_, mg, 4, 2, "Alarm", "LB_CSubAlarm");
    addValue(moduleBox_, mg, 5, 2, "NTP", "LB_ENetUseNtp");
    plain(6, 2, "On / connected", "LB_EnetTimePowCon");
    plain(7, 2, "Errors", "LB_CSubEnetErrors");
    plain(8, 2, "Bind count", "LB_EnetBindCount");
    auto* info = new QLabel(moduleBox_);
    info->setObjectName(QStringLiteral("LB_PiggyStatusInfo"));
    info->setTextFormat(Qt::PlainText);
    // One unbroken run of hexadecimal digits: wrapping would only cut it;
    // the page scrolls where it is too narrow for the whole line.
    labels_.insert(info->objectName(), info);
    // Spans all four columns of row 9, below both value columns.
    mg->addWidget(info, 9, 0, 1, 4);
    auto* buttons = new QGridLayout();
    // `act` is copied into the click lambda and posted as is, so the button never touches the page
    // model itself.
    const auto button = [&](int row, int col, const char* text, const char* name,
                            std::function<void(ethernet::CSubPage&)> act) {
        auto* b = new QPushButton(QString::fromLatin1(text), moduleBox_);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, act] { post_(act); });
        buttons->addWidget(b, row, col);
        busyControls_.push_back(b);
        return b;
    };
    button(0, 0, "SYNC", "BTN_CSubSync", [](auto& m) { m.SyncModuleClock(); });
    button(0, 1, "Confirm NVR", "BTN_CSubNvrConfirm", [](auto& m) { m.NvrConfirm(); });
    button(0, 2, "Clear NVR", "BTN_CSubNvrClr", [](auto& m) { m.NvrClearAsked(); });
    button(0, 3, "Kill NVR", "BTN_CSubKillNvr", [](auto& m) { m.KillNvr(); });
    button(1, 0, "Dump", "BTN_CSubDump", [](auto& m) { m.Dump(); });
    button(1, 1, "RESET", "BTN_CSubReset", [](auto& m) { m.Reset(); });
    button(1, 2, "Reset IP stack", "BTN_CSubRestartStack", [](auto& m) { m.RestartStack(); });
    button(1, 3, "DEFAULT cfg", "BTN_CSubDefaultConfigMemory", [](auto& m) { m.DefaultConfig(); });
    mg->addLayout(buttons, 10, 0, 1, 4);
    top->addWidget(moduleBox_);

    // ---- Ethernet status word and lamps
    ethernetBox_ = new QGroupBox(QStringLiteral("Ethernet"), this);
    auto* eg = new QGridLayout(ethernetBox_);
    auto* status = new ButtonLabel(ethernetBox_);
    status->setObjectName(QStringLiteral("LB_ENetStatus"));
    labels_.insert(status->objectName(), status);
    busyControls_.push_back(status);
    eg->addWidget(new QLabel(QStringLiteral("Status"), ethernetBox_), 0, 0);
    eg->addWidget(status, 0, 1, 1, 3);
    // Both tables are indexed by lamp number, so their order must follow the `ethernet` lamp
    // indexes and `kLampCaptions`.
    static constexpr const char* kLampNames[ethernet::kLampCount] = {
        "SHP_ENetLink",  "SHP_ENetSock", "SHP_ENetDhcp",    "SHP_ENetNtp",    "SHP_ENetSmtp",
        "SHP_ENetAlarm", "SHP_ENetSave", "SHP_ENetBCastRx", "SHP_ENetBCastTx"};
    static constexpr const char* kLampLabels[ethernet::kLampCount] = {
        "LB_ENetLink",  "LB_ENetSock", "LB_ENetDhcp",    "LB_ENetNtp",    "LB_ENetSmtp",
        "LB_ENetAlarm", "LB_ENetSave", "LB_ENetBCastRx", "LB_ENetBCastTx"};
    for (int i = 0; i < ethernet::kLampCount; ++i) {
        lamps_[i] = new Lamp(ethernetBox_, 14);
        lamps_[i]->setObjectName(QString::fromLatin1(kLampNames[i]));
        auto* cap = new ButtonLabel(ethernetBox_);
        cap->setMinimumWidth(40);
        cap->setObjectName(QString::fromLatin1(kLampLabels[i]));
        const std::string_view text = ethernet::kLampCaptions[static_cast<size_t>(i)];
        cap->setText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
        labels_.insert(cap->objectName(), cap);
        busyControls_.push_back(cap);
        // Two lamps per row from row 1, e.g. lamp 5 goes to row 3, column 2. Each cell spans two
        // grid columns (lamp plus caption).
        const int row = 1 + i / 2;
        const int col = (i % 2) * 2;
        auto* cell = new QHBoxLayout();
        cell->addWidget(lamps_[i]);
        cell->addWidget(cap, 1);
        eg->addLayout(cell, row, col, 1, 2);
        // `i` is captured per lamp. Lamps without a case below (link, socket, save) ignore clicks
        // even though their caption is clickable.
        connect(cap, &ButtonLabel::clicked, this, [this, i](Qt::MouseButton b) {
            switch (i) {
                case ethernet::kLampNtp:
                    post_([](auto& m) { m.ModuleAction(4); });
                    break;
                case ethernet::kLampAlarm: {
                    // Right click gives 10, middle click gives 100, and any other button gives 1;
                    // the count is passed to `AlarmClicked`.
                    const int times = b == Qt::RightButton ? 10 : b == Qt::MiddleButton ? 100 : 1;
                    post_([times](auto& m) { m.AlarmClicked(times); });
                    break;
                }
                case ethernet::kLampDhcp:
                    post_([](auto& m) { m.ModuleAction(6); });
                    break;
                case ethernet::kLampSmtp:
                    post_([](auto& m) { m.SmtpTrigger(); });
                    break;
                case ethernet::kLampBcastTx:
                    post_([](auto& m) { m.BroadcastTx(); });
                    break;
                case ethernet::kLampBcastRx:
                    post_([](auto& m) { m.BroadcastRx(); });
                    break;
                default:
                    break;
            }
        });
    }
    // These lookups find captions that the loop above inserted under their `kLampLabels` names.
    labels_.value(QStringLiteral("LB_ENetNtp"))
        ->setToolTip(QStringLiteral("Click to start NTP request"));
    labels_.value(QStringLiteral("LB_ENetAlarm"))
        ->setToolTip(QStringLiteral("Click to trigger ALARM message"));
    labels_.value(QStringLiteral("LB_ENetDhcp"))
        ->setToolTip(QStringLiteral("Click to re-obtain IP address"));
    labels_.value(QStringLiteral("LB_ENetSmtp"))
        ->setToolTip(QStringLiteral("Click to trigger SMTP message"));
    // Row 6 is the first free row: nine lamps at two per row fill rows 1 to 5.
    auto* anc = new ButtonLabel(ethernetBox_);
    anc->setObjectName(QStringLiteral("LB_ENetAnnounce"));
    anc->setText(QStringLiteral("ANC"));
    auto* inject = new ButtonLabel(ethernetBox_);
    inject->setObjectName(QStringLiteral("LB_ENetBCastInject"));
    inject->setText(QStringLiteral("INJCT"));
    eg->addWidget(anc, 6, 0);
    eg->addWidget(inject, 6, 2);
    busyControls_.push_back(anc);
    busyControls_.push_back(inject);
    connect(anc, &ButtonLabel::clicked, this, [this] { post_([](auto& m) { m.Announce(); }); });
    connect(inject, &ButtonLabel::clicked, this, [this] { post_([](auto& m) { m.Inject(); }); });
    connect(status, &ButtonLabel::clicked, this,
            [this] { post_([](auto& m) { m.StatusWordClicked(); }); });
    top->addWidget(ethernetBox_);

    // ---- configuration
    configBox_ = new QGroupBox(QStringLiteral("Configuration"), this);
    auto* cg = new QGridLayout(configBox_);
    auto* version = new QLabel(configBox_);
    version->setObjectName(QStringLiteral("LB_ENetVersion"));
    version->setTextFormat(Qt::PlainText);
    labels_.insert(version->objectName(), version);
    cg->addWidget(new QLabel(QStringLiteral("IP Stack"), configBox_), 0, 0);
    cg->addWidget(version, 0, 1, 1, 3);
    struct FieldSpec {
        const char* caption;
        const char* name;
    };
    // Laid out two per row from row 1, using `i / 2` for the row and `(i % 2) * 2` for the caption
    // column.
    static constexpr FieldSpec kFields[] = {
        {"IP address", "LB_ENetIPAddress"},     {"Subnet mask", "LB_ENetSubMsk"},
        {"Gateway", "LB_ENetGatWay"},           {"Primary DNS", "LB_ENetPriDns"},
        {"Secondary DNS", "LB_ENetSecDns"},     {"DHCP", "LB_ENetUseDhcp"},
        {"NetBIOS name", "LB_ENetNetBiosName"}, {"MAC", "LB_ENetMacAddress"},
        {"Server port", "LB_ENetServerPort"},   {"Broadcast port", "LB_ENetBCastPort"},
        {"NTP server", "LB_ENetNtpIP"},         {"NTP port", "LB_ENetNtpPort"},
        {"Alarm server", "LB_ENetAlmIP"},       {"Alarm port", "LB_ENetAlmPort"},
    };
    int row = 1;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        ButtonLabel* v = addValue(configBox_, cg, row + static_cast<int>(i / 2),
                                  static_cast<int>(i % 2) * 2, kFields[i].caption, kFields[i].name);
        const std::string control = kFields[i].name;
        // The MAC value gets no click handler. It is still a `ButtonLabel`, so it shows the hover
        // highlight and is disabled while busy.
        if (control != "LB_ENetMacAddress") {
            connect(v, &ButtonLabel::clicked, this,
                    [this, control] { post_([control](auto& m) { m.FieldClicked(control); }); });
        }
    }
    // Rounds up so that an odd field count still gets its last row: 14 fields give 7 rows, so the
    // mail edits start at row 8.
    row += static_cast<int>((std::size(kFields) + 1) / 2);
    // The rows follow `SmtpTexts` indexes; `eventFilter` and `draw` rely on edit `i` being text
    // `i`.
    static constexpr const char* kSmtp[ethernet::SmtpTexts::kCount][2] = {
        {"Sender", "ED_ENetSmtpFrom"},        {"Receiver", "ED_ENetSmtpTO"},
        {"Subject", "ED_ENetSmtpSubject"},    {"Server", "ED_ENetSmtpServer"},
        {"User name", "ED_ENetSmtpUserName"}, {"Password", "ED_ENetSmtpPassword"}};
    for (int i = 0; i < ethernet::SmtpTexts::kCount; ++i) {
        auto* e = new QLineEdit(configBox_);
        e->setObjectName(QString::fromLatin1(kSmtp[i][1]));
        // Lets `eventFilter` see Enter before the edit does.
        e->installEventFilter(this);
        smtp_[static_cast<size_t>(i)] = e;
        busyControls_.push_back(e);
        cg->addWidget(new QLabel(QString::fromLatin1(kSmtp[i][0]), configBox_), row + i / 2,
                      (i % 2) * 2);
        cg->addWidget(e, row + i / 2, (i % 2) * 2 + 1);
        // `textEdited` fires only for user typing, not for `setText` in `draw`. Red therefore
        // marks text the module does not hold yet, and for the password it records that the stars
        // were replaced.
        connect(e, &QLineEdit::textEdited, this, [this, e, i] {
            SetTextColour(e, shell::kRgbRed);
            if (i == ethernet::SmtpTexts::kPassword) {
                passwordTyped_ = true;
            }
        });
    }
    smtp_[ethernet::SmtpTexts::kPassword]->setEchoMode(QLineEdit::Password);
    // The six listed mail edits take three rows of two.
    row += 3;
    auto* save = new QPushButton(QStringLiteral("SAVE"), configBox_);
    save->setObjectName(QStringLiteral("BTN_ENetConfigSave"));
    auto* load = new QPushButton(QStringLiteral("LOAD"), configBox_);
    load->setObjectName(QStringLiteral("BTN_ENetConfigLoad"));
    busyControls_.push_back(save);
    busyControls_.push_back(load);
    cg->addWidget(save, row, 1);
    cg->addWidget(load, row, 3);
    connect(save, &QPushButton::clicked, this, [this] { post_([](auto& m) { m.Save(); }); });
    // `LoadAsked` is queued before the file dialog opens, so it runs ahead of `Load`. The chosen
    // path is converted to the local file-name encoding before it is posted.
    connect(load, &QPushButton::clicked, this, [this] {
        post_([](auto& m) { m.LoadAsked(); });
        const QString path =
            common::ChooseToolFile(this, QStringLiteral("Select ethernet config file"),
                                   configFolder_, QStringLiteral("NETCFG"));
        const std::string p = QFile::encodeName(path).toStdString();
        post_([p](auto& m) { m.Load(p); });
    });

    // Only labels made by `addValue` are listed, which is what makes the `ButtonLabel` cast hold.
    // `number` is copied into `n` because a structured binding cannot be captured by a lambda
    // before C++20.
    for (const auto& [name, number] : std::initializer_list<std::pair<const char*, uint16_t>>{
             {"LB_CSubCal", ethernet::kParmCalibration},
             {"LB_CSubNotify", ethernet::kParmSmtpNotify},
             {"LB_ENetUseNtp", ethernet::kParmNtpOn},
             {"LB_CSubTZone", ethernet::kParmTimeZone},
             {"LB_CSubDayLightSaving", ethernet::kParmDaylightSaving},
             {"LB_CSubAlarm", ethernet::kParmAlarmOn}}) {
        auto* l = static_cast<ButtonLabel*>(labels_.value(QString::fromLatin1(name)));
        const uint16_t n = number;
        connect(l, &ButtonLabel::clicked, this,
                [this, n] { post_([n](auto& m) { m.ParameterClicked(n); }); });
    }
    // The clock and NVR values act as shortcuts for the SYNC and Confirm NVR buttons.
    connect(static_cast<ButtonLabel*>(labels_.value(QStringLiteral("LB_CSubStampAsc"))),
            &ButtonLabel::clicked, this, [this] { post_([](auto& m) { m.SyncModuleClock(); }); });
    connect(static_cast<ButtonLabel*>(labels_.value(QStringLiteral("LB_CSubNvr"))),
            &ButtonLabel::clicked, this, [this] { post_([](auto& m) { m.NvrConfirm(); }); });

    // ---- device list
    devicesBox_ = new QGroupBox(QStringLiteral("Devices"), this);
    auto* dl = new QVBoxLayout(devicesBox_);
    // Starts with no rows; `draw` sets the row count from the view. Cells cannot be edited.
    devices_ = new QTableWidget(0, ethernet::kColumnCount, devicesBox_);
    devices_->setObjectName(QStringLiteral("SGD_Enet"));
    devices_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    devices_->verticalHeader()->hide();
    // One line per device: a narrow column cuts its text rather than
    // doubling the row, so that the box shows as many devices as it can.
    devices_->setWordWrap(false);
    // Fixes each row to the font height plus 6 pixels, which fits the one-line rows described
    // above.
    devices_->verticalHeader()->setDefaultSectionSize(devices_->fontMetrics().height() + 6);
    for (int c = 0; c < ethernet::kColumnCount; ++c) {
        const ethernet::ColumnInfo& col = ethernet::DeviceColumns()[static_cast<size_t>(c)];
        devices_->setHorizontalHeaderItem(
            c, new QTableWidgetItem(
                   QString::fromLatin1(col.header.data(), static_cast<int>(col.header.size()))));
        // Adds 10 pixels to each column's listed width as margin.
        devices_->setColumnWidth(c, col.width + 10);
    }
    dl->addWidget(devices_);
    outer->addWidget(configBox_);
    // Only the device box gets stretch, so extra height goes to the table.
    outer->addWidget(devicesBox_, 1);
}

// Consumes only Enter in one of the mail edits: returning true keeps the edit from handling that
// key. Every other event goes to the base class. The typed text goes back to the normal colour
// because it is now being sent.
bool CSubPageWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        for (int i = 0; i < ethernet::SmtpTexts::kCount; ++i) {
            QLineEdit* e = smtp_[static_cast<size_t>(i)];
            if (watched != e || !IsEnter(static_cast<QKeyEvent*>(event)->key())) {
                continue;
            }
            SetTextColour(e, shell::kColourWindowText);
            if (i == ethernet::SmtpTexts::kPassword && !passwordTyped_) {
                // The edit shows stars for the password it holds: Enter
                // keeps that password and never sends the stars.
                post_([](auto& m) { m.PasswordEnterUnchanged(); });
            } else {
                // Converted to the device encoding here, on the widget side, and captured by value
                // because the posted action runs later.
                const std::string text = common::QStringToDevice(e->text());
                post_([i, text](auto& m) { m.SmtpEnter(i, text); });
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Does nothing when the revision equals the last one drawn, so a snapshot must carry a new
// revision for any change to appear. The device box is hidden both with the Ethernet panels and
// whenever the list is empty.
void CSubPageWidget::draw(const ethernet::CSubView& v) {
    if (v.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = v.revision;
    ethernetBox_->setVisible(v.ethernetPanels);
    configBox_->setVisible(v.ethernetPanels);
    devicesBox_->setVisible(v.ethernetPanels && !v.devices.empty());
    QPalette ep = ethernetBox_->palette();
    ep.setColor(QPalette::Window, Colour(v.ethernetPanelColour));
    // The background is filled only for a non-default colour, so the button-face case keeps the
    // box's ordinary look.
    ethernetBox_->setAutoFillBackground(v.ethernetPanelColour != shell::kColourButtonFace);
    ethernetBox_->setPalette(ep);

    setLabel("LB_CSubVersion", v.version, v.versionColour);
    setLabel("LB_CSubStampAsc", v.stampAsc, v.stampColour);
    setLabel("LB_CSubStampDos", v.stampDos);
    setLabel("LB_CSubRtc", v.rtc, v.rtcColour);
    setLabel("LB_CSubBatt", v.battery, v.batteryColour);
    setLabel("LB_CSubNvr", v.nvr, v.nvrColour);
    setLabel("LB_CSubCal", v.calibration);
    setLabel("LB_CSubResCnt", v.resetCount);
    setLabel("LB_CSubDebug", v.debug);
    setLabel("LB_EnetTimePowCon", v.timePowCon);
    setLabel("LB_CSubEnetErrors", v.enetErrors);
    setLabel("LB_EnetBindCount", v.bindCount);
    setLabel("LB_PiggyStatusInfo", v.diag);
    setLabel("LB_ENetStatus", v.statusWord);
    const ethernet::NetConfigShown& c = v.config;
    setLabel("LB_CSubTZone", c.timeZone);
    setLabel("LB_CSubDayLightSaving", c.daylightSaving);
    setLabel("LB_CSubNotify", c.smtpEnabled);
    setLabel("LB_CSubAlarm", c.alarmEnabled);
    setLabel("LB_ENetUseNtp", c.ntpEnabled);
    setLabel("LB_ENetVersion", c.version);
    setLabel("LB_ENetIPAddress", c.ipAddress);
    setLabel("LB_ENetSubMsk", c.subnetMask);
    setLabel("LB_ENetGatWay", c.gateway);
    setLabel("LB_ENetPriDns", c.primaryDns);
    setLabel("LB_ENetSecDns", c.secondaryDns);
    setLabel("LB_ENetUseDhcp", c.useDhcp);
    setLabel("LB_ENetNetBiosName", c.netBiosName);
    setLabel("LB_ENetMacAddress", c.mac);
    setLabel("LB_ENetServerPort", c.serverPort);
    setLabel("LB_ENetBCastPort", c.broadcastPort);
    setLabel("LB_ENetNtpIP", c.ntpIp);
    setLabel("LB_ENetNtpPort", c.ntpPort);
    setLabel("LB_ENetAlmIP", c.alarmIp);
    setLabel("LB_ENetAlmPort", c.alarmPort);
    for (int i = 0; i < ethernet::kLampCount; ++i) {
        const QColor colour = Colour(v.lamps[static_cast<size_t>(i)]);
        // A lamp is repainted only when its colour actually changes.
        if (lamps_[static_cast<size_t>(i)]->colour() != colour) {
            lamps_[static_cast<size_t>(i)]->setColour(colour);
        }
    }
    // The mail edits follow the module unless the user is typing into them.
    for (int i = 0; i < ethernet::SmtpTexts::kPassword; ++i) {
        QLineEdit* e = smtp_[static_cast<size_t>(i)];
        const QString text = common::DeviceToQString(c.smtp[static_cast<size_t>(i)]);
        if (!e->hasFocus() && e->text() != text) {
            e->setText(text);
            SetTextColour(e, shell::kColourWindowText);
        }
    }
    // Refilled only when `passwordShown` changes, with one star per held character (a length of 8
    // shows "********"). Clearing `passwordTyped_` means the next Enter keeps the held password
    // instead of sending the stars.
    if (v.passwordShown != passwordShown_) {
        passwordShown_ = v.passwordShown;
        QLineEdit* pw = smtp_[ethernet::SmtpTexts::kPassword];
        pw->setText(QString(static_cast<int>(v.passwordLength), QLatin1Char('*')));
        SetTextColour(pw, shell::kColourWindowText);
        passwordTyped_ = false;
    }
    // Shrinking drops the extra rows; growing adds empty rows whose items are created below.
    if (devices_->rowCount() != static_cast<int>(v.devices.size())) {
        devices_->setRowCount(static_cast<int>(v.devices.size()));
    }
    for (size_t r = 0; r < v.devices.size(); ++r) {
        for (int col = 0; col < ethernet::kColumnCount; ++col) {
            const QString text = common::DeviceToQString(v.devices[r][static_cast<size_t>(col)]);
            // Null for rows just added; existing items are only touched when their text differs.
            QTableWidgetItem* item = devices_->item(static_cast<int>(r), col);
            if (item == nullptr) {
                devices_->setItem(static_cast<int>(r), col, new QTableWidgetItem(text));
            } else if (item->text() != text) {
                item->setText(text);
            }
        }
    }
    // Disables the clickable values, buttons, lamp captions, ANC/INJCT and mail edits together.
    // The plain labels, lamps and device table stay as they are.
    for (QWidget* w : busyControls_) {
        w->setEnabled(!v.busy);
    }
}

}  // namespace mzt::ui
