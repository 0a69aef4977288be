#include "shell/ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include "common/ui/Colours.h"
#include "common/ui/DeviceText.h"
#include "shell/PageTable.h"
#include "shell/StatusTexts.h"
#include "shell/ui/TabStrip.h"

namespace mzt::ui {

namespace {

QColor Colour(uint32_t c) {
    return common::ToQColor(common::SystemColourValue(c));
}

QLabel* PlainLabel(const QString& text = {}, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

Lamp::Lamp(QWidget* parent, int diameter) : QWidget(parent), colour_(Qt::red), diameter_(diameter) {
    setFixedSize(diameter_ + 2, diameter_ + 2);
}

void Lamp::setColour(const QColor& colour) {
    if (colour != colour_) {
        colour_ = colour;
        update();
    }
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(colour_);
    p.drawEllipse(QRectF(1, 1, diameter_, diameter_));
}

void DeviceSelector::showPopup() {
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

MainWindow::MainWindow(shell::Shell& shell, QWidget* parent) : QMainWindow(parent), shell_(shell) {
    setWindowTitle(QStringLiteral("Varnik Configuration Tool"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    buildHeader(central, layout);

    tabs_ = new TabStrip(central);
    tabs_->setObjectName(QStringLiteral("PC_Main"));
    tabs_->setMultiRow(shell_.GetSettings().expandScreen);
    stack_ = new QStackedWidget(central);
    for (int page = 0; page < shell::kPageCount; ++page) {
        const QString name = QString::fromLatin1(shell::PageTabName(page).data(),
                                                 static_cast<int>(shell::PageTabName(page).size()));
        tabs_->addTab(name.mid(3));  // captions come from the dictionary later
        panels_[page] = new QWidget(stack_);
        panels_[page]->setObjectName(name);
        stack_->addWidget(panels_[page]);
    }
    layout->addWidget(tabs_);
    layout->addWidget(stack_, 1);
    connect(tabs_, &TabStrip::tabRequested, this, [this](int page) {
        shell_.RequestTab(page);
        sync();
    });
    setCentralWidget(central);

    buildSystemPage();
    buildStatusBar();
    buildMenus();
    buildWelcome();

    timer_.setInterval(100);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &MainWindow::onTick);
    resize(980, 680);
    sync();
}

void MainWindow::buildHeader(QWidget* parent, QVBoxLayout* layout) {
    auto* row = new QHBoxLayout();
    devices_ = new DeviceSelector(parent);
    devices_->setObjectName(QStringLiteral("CBX_Devices"));
    devices_->setMinimumWidth(340);
    connect(devices_, &DeviceSelector::aboutToShowPopup, this, [this] {
        shell_.DeviceSelectorOpened();
        sync();
    });
    connect(devices_, &QComboBox::activated, this, [this](int item) {
        shell_.DeviceChosen(item);
        sync();
    });
    connectLamp_ = new Lamp(parent, 18);
    connectLamp_->setObjectName(QStringLiteral("SHP_Connect"));
    connectLabel_ = PlainLabel(QStringLiteral("USB"), parent);
    row->addWidget(PlainLabel(QStringLiteral("Device:"), parent));
    row->addWidget(devices_);
    row->addSpacing(12);
    row->addWidget(connectLamp_);
    row->addWidget(connectLabel_);
    row->addStretch(1);
    layout->addLayout(row);
}

void MainWindow::buildSystemPage() {
    QWidget* page = panels_[shell::kPageSystem];
    auto* grid = new QGridLayout(page);

    auto* status = new QGroupBox(QStringLiteral("System status"), page);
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

    deviceGroup_ = new QGroupBox(QStringLiteral("Device"), page);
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
    connect(restart_, &QPushButton::clicked, this, [this] {
        shell_.ResetBox();
        sync();
    });
    form->addRow(restart_);
    grid->addWidget(deviceGroup_, 0, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(2, 1);
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("SB_Status"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 5; ++i) {
        statusPanels_[i] = PlainLabel({}, bar);
        statusPanels_[i]->setFrameShape(QFrame::StyledPanel);
        statusPanels_[i]->setMinimumWidth(shell::kStatusPanelWidths[i]);
        if (i < 4) {
            statusPanels_[i]->setAlignment(Qt::AlignCenter);
        }
        statusPanels_[i]->installEventFilter(this);
        bar->addWidget(statusPanels_[i], i == 2 ? 1 : 0);
    }
    progress_ = new QProgressBar(statusPanels_[4]);
    progress_->setTextVisible(false);
    progress_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: red; }"));
    progress_->hide();
    if (shell_.UserLevel() > 0) {
        bar->setToolTip(QString::fromLatin1(shell::kStatusBarHint.data(),
                                            static_cast<int>(shell::kStatusBarHint.size())));
    }
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* quit = file->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, &MainWindow::close);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    QAction* refresh = tools->addAction(QStringLiteral("Refresh"));
    refresh->setShortcut(QKeySequence(Qt::Key_F2));
    connect(refresh, &QAction::triggered, this, [this] {
        shell_.PageRefreshAll();
        sync();
    });
    toolsMenu_ = tools->menuAction();
    toolsMenu_->setVisible(shell_.UserLevel() > 0);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* info = help->addAction(QStringLiteral("Info"));
    info->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    connect(info, &QAction::triggered, this, [this] {
        shell_.SetWelcomeOpen(true);
        sync();
    });
}

void MainWindow::buildWelcome() {
    welcome_ = new QWidget(centralWidget());
    welcome_->setObjectName(QStringLiteral("TS_RDV5"));
    welcome_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(welcome_);
    layout->addStretch(1);
    for (const char* line : {"MZT - service and configuration tool", "for Kestrane controllers",
                             "Help: see the README that comes with the program"}) {
        auto* label = PlainLabel(QString::fromLatin1(line), welcome_);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), welcome_);
    ok->setObjectName(QStringLiteral("BTN_Welcome"));
    connect(ok, &QPushButton::clicked, this, [this] {
        shell_.SetWelcomeOpen(false);
        shell_.ShowPage(shell::kPageSystem, true);
        sync();
    });
    layout->addWidget(ok, 0, Qt::AlignCenter);
    layout->addStretch(1);
    welcome_->hide();
}

void MainWindow::startCycle() {
    timer_.start();
}

void MainWindow::onTick() {
    // The timer is single-shot: a tick never starts inside a running one.
    shell_.Tick();
    sync();
    if (!shell_.Quitting()) {
        timer_.start();
    }
}

void MainWindow::sync() {
    const shell::ShellView& v = shell_.View();
    if (v.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = v.revision;

    {
        const QSignalBlocker block(devices_);
        if (devices_->count() != static_cast<int>(v.deviceItems.size())) {
            devices_->clear();
            for (const std::string& item : v.deviceItems) {
                devices_->addItem(common::DeviceToQString(item));
            }
        } else {
            for (int i = 0; i < devices_->count(); ++i) {
                devices_->setItemText(i, common::DeviceToQString(v.deviceItems[i]));
            }
        }
        devices_->setCurrentIndex(v.deviceSelected);
    }
    connectLamp_->setColour(Colour(v.connectLamp));

    for (int page = 0; page < shell::kPageCount; ++page) {
        tabs_->setTabVisible(page, v.tabShown[page]);
        const int state = v.tabState[page];
        tabs_->setTabColour(
            page, state == shell::kTabNormal ? QColor() : Colour(shell::TabStateColour(state)));
    }
    tabs_->setCurrent(v.activeTab);
    stack_->setCurrentIndex(v.activeTab);

    welcome_->setGeometry(centralWidget()->rect());
    welcome_->setVisible(v.welcomeOpen);
    if (v.welcomeOpen) {
        welcome_->raise();
    }
    tabs_->setEnabled(!v.welcomeOpen);

    for (int i = 0; i < 5; ++i) {
        statusPanels_[i]->setText(common::DeviceToQString(v.panels[i]));
    }
    progress_->setVisible(v.progressBar);
    if (v.progressBar) {
        progress_->setGeometry(statusPanels_[4]->rect().adjusted(2, 2, -2, -2));
        progress_->setMaximum(static_cast<int>(std::min<int64_t>(v.progressMax, INT32_MAX)));
        progress_->setValue(static_cast<int>(std::min<int64_t>(v.progressPos, INT32_MAX)));
    }

    deviceInfo_->setText(common::DeviceToQString(v.deviceInfo));
    nickname_->setText(common::DeviceToQString(v.nickname));
    servicePin_->setText(QString::fromLatin1(v.servicePin.c_str()));
    oemPin_->setText(QString::fromLatin1(v.oemPin.c_str()));
    deviceGroup_->setEnabled(v.deviceGroupEnabled && !v.busy);
    restart_->setVisible(v.restartShown);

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

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < 5; ++i) {
            if (watched == statusPanels_[i]) {
                shell_.StatusBarClicked(i);
                sync();
                break;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    timer_.stop();
    shell_.Quit();
    emit quitRequested();
    event->accept();
}

}  // namespace mzt::ui
