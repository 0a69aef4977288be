/*
 * Builds and drives the main window: a header with a device selector and connection lamp, a tab
 * strip over a stack of scrolling page sheets, the system page and the plug-in page slots, a
 * status bar, menus, a hidden shortcut menu and the welcome screen. User actions become tasks
 * handed to the device executor through post(). On the device side publish() puts the shell,
 * system page and slot views on the board, whose notify queues sync() on the window thread to draw
 * them. Dictionary captions pass through applyCaption and setCaption, which remember each
 * control's own text so that it can be restored.
 */
#include "shell/ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "common/ThreadRole.h"
#include "common/ui/Captions.h"
#include "common/ui/Colours.h"
#include "common/ui/DeviceText.h"
#include "common/ui/ImageResources.h"
#include "shell/BuildInfo.h"
#include "shell/DiagDump.h"
#include "shell/Dictionary.h"
#include "shell/InstallPaths.h"
#include "shell/PageTable.h"
#include "shell/ShellSounds.h"
#include "shell/StatusTexts.h"
#include "shell/ui/Dialogs.h"
#include "shell/ui/SubWindow.h"
#include "shell/ui/SystemPage.h"
#include "shell/ui/TabStrip.h"
#include "shell/ui/myInp.h"

namespace mzt::ui {

namespace {

// A system colour code is first turned into its colour value, then into a QColor.
QColor Colour(uint32_t c) {
    return common::ToQColor(common::SystemColourValue(c));
}

// Plain text format keeps a device text that contains '<' from being read as rich text.
QLabel* PlainLabel(const QString& text = {}, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The window's own pages: the system page and the welcome screen.
struct OwnPage {
    // Page index; takeRow ignores rows outside 0..kPageCount-1.
    int page;
    const char* word;
    // Dictionary number of the tab's caption; 0 maps no caption number to the tab.
    uint32_t captionNumber;
};
// The narrowest the tab row gets (the header row above it needs more).
constexpr int kNarrowestTabRow = 440;

// Own pages are taken with englishFirst false, so their tabs start with the tab name minus its
// first three characters until a dictionary caption replaces it.
constexpr OwnPage kOwnPages[] = {{shell::kPageSystem, "system", 0x00180011},
                                 {shell::kPageWelcome, "welcome", 0x00180019}};

// The numbers applyCaption hands to the system page: those of no tab, no
// menu and no control of the window's own.
bool SystemPageCaption(uint32_t number) {
    // The high 16 bits are the caption group. Example: 0x00180040, the Tools menu, lies in
    // 0x00180030..0x00180051 and is refused, while 0x00180021 goes to the page.
    switch (number >> 16) {
        case 0x0010:
            return true;
        case 0x0018:
            return number < 0x00180030 || number > 0x00180051;
        case 0x0090:
            // In group 0x0090 the window keeps 0x00900000 and 0x00900001 (the header labels) and
            // 0x00900030..0x00900033 (the welcome lines and OK); the rest goes to the page.
            return number > 0x00900001 && (number < 0x00900030 || number > 0x00900033);
        default:
            return false;
    }
}

// Dictionary texts carry CR for a line break.
QString Caption(const std::string& display) {
    QString text = common::DeviceToQString(display);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Menu captions show a line break as a space.
QString MenuCaption(const QString& caption) {
    QString text = caption;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// A menu's or an entry's caption; returns the one it replaces.
QString SwapMenuCaption(QAction* action, const QString& caption) {
    QString before = action->text();
    action->setText(MenuCaption(caption));
    return before;
}

// The note beside the status panels takes the room the bar leaves and
// shortens its text with "..." where it does not fit (the whole text is its
// tooltip): a long note never widens the window.
class NoteLabel : public QLabel {
  public:
    using QLabel::QLabel;
    // Twelve average characters wide at least, small enough that the status bar squeezes the note
    // instead of growing to fit its text.
    QSize minimumSizeHint() const override {
        return {fontMetrics().averageCharWidth() * 12, QLabel::minimumSizeHint().height()};
    }

  protected:
    // The text is drawn here, elided to the contents rectangle less 3 pixels on each side, so
    // QLabel never sizes itself to the full text.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawFrame(&p);
        const QRect r = contentsRect().adjusted(3, 0, -3, 0);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

}  // namespace

// Emitted before the list drops down; the header's connection posts DeviceSelectorOpened to the
// device side at that moment.
void DeviceSelector::showPopup() {
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

// The order of steps matters: the header, tabs and sheets come first; buildPages puts the slots on
// their sheets before the system page is made; reserveCaptionRoom needs both the tab caption map
// and the system page; the final sync draws whatever the board holds.
MainWindow::MainWindow(shell::Shell& shell, shell::DeviceExecutor& device,
                       shell::SystemPageServices systemServices, std::vector<PageEntry> pages,
                       QWidget* parent)
    : QMainWindow(parent), shell_(shell), device_(device) {
    // The thread that makes the window is the window thread: device-side
    // entry points called on it end the program in checking builds.
    common::SetThreadRole(common::ThreadRole::kWindow);
    // The board calls this on the device thread when a publication has not yet been told; the
    // queued invoke runs sync() on the window thread, and the board's told flag keeps at most one
    // such call pending until Take.
    board_.SetNotify([this] {
        QMetaObject::invokeMethod(
            this, [this] { sync(); }, Qt::QueuedConnection);
    });
    setWindowTitle(QStringLiteral("Varnik Configuration Tool"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    buildHeader(central, layout);

    tabs_ = new TabStrip(central);
    tabs_->setObjectName(QStringLiteral("PC_Main"));
    // Tabs wrap onto several rows when the settings ask for an expanded screen.
    tabs_->setMultiRow(shell_.GetSettings().expandScreen);
    // A little narrower than the header row: the rows the tabs need there
    // are part of the window's minimum height.
    tabs_->setMinimumWidth(kNarrowestTabRow);
    stack_ = new QStackedWidget(central);
    std::array<QString, shell::kPageCount> ownCaptions{};
    // Records a page's word, its English-first caption and the tab that its caption number maps
    // to. Because the page entries are taken after kOwnPages, a page entry for the same page
    // overwrites the own-page row.
    auto takeRow = [&](int page, const char* word, bool englishFirst, uint32_t captionNumber) {
        if (page < 0 || page >= shell::kPageCount) {
            return;
        }
        pageWords_[static_cast<size_t>(page)] = word;
        if (englishFirst) {
            ownCaptions[static_cast<size_t>(page)] =
                CaptionText(shell::DictBuiltinText(captionNumber));
        }
        if (captionNumber != 0) {
            tabOfCaption_[captionNumber] = page;
        }
    };
    for (const OwnPage& row : kOwnPages) {
        takeRow(row.page, row.word, false, row.captionNumber);
    }
    for (const PageEntry& row : pages) {
        takeRow(row.page, row.word, row.englishFirst, row.captionNumber);
    }
    // One tab, one panel and one scroll area for each page index, so the tab index, the stack
    // index and the page number stay equal; sync sets both the strip and the stack from activeTab
    // on that basis.
    for (int page = 0; page < shell::kPageCount; ++page) {
        const std::string_view tab = shell::PageTabName(page);
        const QString name = QString::fromLatin1(tab.data(), static_cast<int>(tab.size()));
        const QString& own = ownCaptions[static_cast<size_t>(page)];
        // Without an own caption the tab shows the page's tab name without its first three
        // characters.
        tabs_->addTab(!own.isEmpty() ? own : name.mid(3));
        panels_[page] = new QWidget(stack_);
        panels_[page]->setObjectName(name);
        auto* panelLayout = new QVBoxLayout(panels_[page]);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        // A page that does not fit the window scrolls; it is never squeezed
        // below the size its layout needs.
        auto* scroller = new QScrollArea(panels_[page]);
        scroller->setObjectName(QStringLiteral("SA_") + name);
        scroller->setFrameShape(QFrame::NoFrame);
        // A resizable content widget grows with the viewport, and its minimum size makes the area
        // scroll instead of shrinking it.
        scroller->setWidgetResizable(true);
        panelLayout->addWidget(scroller);
        stack_->addWidget(panels_[page]);
    }
    layout->addWidget(tabs_);
    layout->addWidget(stack_, 1);
    // The ticket from PageRequested goes back through PageTaken only after the device side has
    // switched the tab, pairing this request with its completion.
    connect(tabs_, &TabStrip::tabRequested, this, [this](int page) {
        const uint64_t ticket = shell_.Choices().PageRequested(page);
        post([this, page, ticket] {
            shell_.RequestTab(page);
            shell_.Choices().PageTaken(ticket);
        });
    });
    // Sub-windows exist only above user level 0.
    if (shell_.UserLevel() > 0) {
        connect(tabs_, &TabStrip::rowDoubleClicked, this,
                [this] { post([this] { shell_.SubWindowOpenByUser(); }); });
    }
    // Read once at construction; moveEvent docks the sub-windows only when it was set here.
    secondaryLock_ = shell_.GetSettings().secondaryLock;
    // The virtual geometry spans every screen; the device side receives it for placing
    // sub-windows.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->virtualGeometry();
        const shell::ScreenRect desktop{desk.x(), desk.y(), desk.width(), desk.height()};
        post([this, desktop] { shell_.SetSubWindowDesktop(desktop); });
    }
    setCentralWidget(central);

    buildPages(std::move(pages));
    // The system page posts its device work through the same executor as the window.
    systemPage_ = new SystemPage(
        shell_, std::move(systemServices),
        [this](std::function<void()> task) { post(std::move(task)); }, panels_[shell::kPageSystem]);
    putOnSheet(shell::kPageSystem, systemPage_);
    // Page 0 gets the model's hooks, so the shell drives the system page through hooks as it
    // drives every slot.
    shell_.SetPageHooks(shell::kPageSystem, systemPage_->model().Hooks());
    // Must run after both buildPages and the system page exist, because it lays out the tabs and
    // the page in every built-in language.
    reserveCaptionRoom();
    // A change on the system page redraws at once on the window thread.
    connect(systemPage_, &SystemPage::changed, this, &MainWindow::sync);
    connect(systemPage_, &SystemPage::languageChosen, this, [this](int index) {
        loadLanguage(index);
        post([this] { shell_.PlaySound(shell::SND_KEY); });
    });
    // The dictionary is shared between threads, so the option change and the reads that follow
    // happen under DictMutex; the page's boxes are then redrawn from the dictionary's new state.
    connect(systemPage_, &SystemPage::dictionaryOptionChanged, this, [this](int option, bool on) {
        const std::lock_guard<std::recursive_mutex> lock(shell::DictMutex());
        shell::TheDictionary().SetOption(static_cast<shell::Dictionary::Option>(option), on);
        const shell::Dictionary& dict = shell::TheDictionary();
        systemPage_->setOptionBoxes(dict.OptionBoxesVisible(), dict.ExpertModeVisible());
        systemPage_->setDictionaryOptions(dict.Options().star, dict.Options().code,
                                          dict.Options().text);
        post([this] { shell_.PlaySound(shell::SND_KEY); });
    });

    buildStatusBar();
    buildMenus();
    buildSecretMenu();
    buildWelcome();

    // The log control gets callbacks rather than the shell itself: it stores the last data file
    // and reads or switches the link's COM log through them.
    shell::LogControl::Setup logSetup;
    logSetup.log = &shell::TheLog();
    logSetup.setLastDataFile = [this](const std::string& path) { shell_.SetLastDataFile(path); };
    logSetup.comLog = [this] { return shell_.Odi().ComLog(); };
    logSetup.setComLog = [this](bool on) { shell_.Odi().SetComLog(on); };
    logSetup.userLevel = shell_.UserLevel();
    logSetup.developer = shell_.Developer();
    // Used on the device side only: it switches the link's COM log.
    logControl_ = std::make_unique<shell::LogControl>(logSetup);

    // The starting size; sync then draws what the board holds, and nothing before the first
    // publish.
    resize(980, 680);
    sync();
}

void MainWindow::reserveCaptionRoom() {
    // The tabs and the system page keep room for their captions in every
    // built-in language, so that changing it moves nothing under the
    // pointer. The system page is laid out in each language in turn; the
    // dictionary loaded afterwards sets the captions it shows.
    for (int index = 0; index <= 1; ++index) {
        // Indexes 0 and 1 are the two built-in dictionaries; an index with no built-in resource is
        // skipped.
        const std::optional<std::string_view> raw =
            shell::DictBuiltinResource(shell::DictName(index));
        if (!raw) {
            continue;
        }
        for (const shell::DictLine& line : shell::DictParse(shell::DictStripComments(*raw)).lines) {
            // Each line is composed as the dictionary would show it, then turned into a caption
            // with CR as a line break.
            const QString text = Caption(shell::DictCompose(line.number, line.text, true, {}));
            const auto tab = tabOfCaption_.find(line.number);
            if (tab != tabOfCaption_.end()) {
                tabs_->addAlternateCaption(tab->second, text);
            } else if (SystemPageCaption(line.number)) {
                // applyCaption returns the text it replaced; try_emplace keeps only the first such
                // text for a number, which is the page's own caption from before any dictionary
                // text.
                const QString before = systemPage_->applyCaption(line.number, text);
                if (!before.isNull()) {
                    ownCaptions_.try_emplace(line.number, before);
                }
            }
        }
        // keepRoom runs once per language, after all of that language's captions have been
        // applied.
        systemPage_->keepRoom();
    }
    // The page shows its own captions until a dictionary is loaded.
    for (const auto& [number, own] : ownCaptions_) {
        // Puts back the page's own texts that the loop above replaced.
        systemPage_->applyCaption(number, own);
    }
}

// Every device-side action leaves the window thread here as a task for the device executor.
void MainWindow::post(std::function<void()> task) {
    device_.Post(std::move(task));
}

// Runs on the device side. Each registered publisher runs first; when neither revision has moved
// and no slot reports a change, nothing is published, so the board's version and the window's
// queued sync follow only real changes.
void MainWindow::publish() {
    for (const auto& publisher : publishers_) {
        publisher();
    }
    const shell::ShellView& shellView = shell_.View();
    const shell::SystemPageView& systemView = systemPage_->model().View();
    const bool pageChanged = std::any_of(slots_.begin(), slots_.end(),
                                         [](const auto& slot) { return slot.second->Changed(); });
    if (shellView.revision == publishedShell_ && systemView.revision == publishedSystem_ &&
        !pageChanged) {
        return;
    }
    // The pages first: the window, told by the last, finds them all new.
    for (const auto& [page, slot] : slots_) {
        slot->Publish();
    }
    publishedShell_ = shellView.revision;
    publishedSystem_ = systemView.revision;
    // The revisions are stored before the board publishes, so an unchanged view next time returns
    // early.
    board_.Publish(WindowViews{shellView, systemView});
}

MainWindow::~MainWindow() {
    // Drops the window role that the constructor set, back to kAny.
    common::SetThreadRole(common::ThreadRole::kAny);
}

QLabel* MainWindow::deviceInfoLabel() const {
    return systemPage_->deviceInfoLabel();
}
QLineEdit* MainWindow::errorBox() const {
    return systemPage_->errorBox();
}

// Header row: caption, device selector, a 12-pixel gap, the connection lamp and its label, then a
// stretch that takes the spare width.
void MainWindow::buildHeader(QWidget* parent, QVBoxLayout* layout) {
    auto* row = new QHBoxLayout();
    devices_ = new DeviceSelector(parent);
    devices_->setObjectName(QStringLiteral("CBX_Devices"));
    // As wide as the longest device name while the row has room, never
    // narrower than 340 pixels, and never widening the window by itself.
    devices_->setMinimumWidth(340);
    devices_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(devices_, &DeviceSelector::aboutToShowPopup, this,
            [this] { post([this] { shell_.DeviceSelectorOpened(); }); });
    // activated fires on a user's choice only, unlike currentIndexChanged, so sync's own
    // setCurrentIndex never posts DeviceChosen.
    connect(devices_, &QComboBox::activated, this,
            [this](int item) { post([this, item] { shell_.DeviceChosen(item); }); });
    connectLamp_ = new Lamp(parent, 18);
    connectLamp_->setObjectName(QStringLiteral("SHP_Connect"));
    // Built-in texts first; a loaded dictionary replaces them through setCaption under the numbers
    // 0x00900001 and 0x00900000.
    connectLabel_ = PlainLabel(CaptionText(shell::DictBuiltinText(0x00900001)), parent);
    connectLabel_->setObjectName(QStringLiteral("LB_Connect"));
    deviceCaption_ = PlainLabel(CaptionText(shell::DictBuiltinText(0x00900000)), parent);
    deviceCaption_->setObjectName(QStringLiteral("LB_Devices"));
    row->addWidget(deviceCaption_);
    row->addWidget(devices_);
    row->addSpacing(12);
    row->addWidget(connectLamp_);
    row->addWidget(connectLabel_);
    row->addStretch(1);
    layout->addLayout(row);
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("SB_Status"));
    bar->setSizeGripEnabled(false);
    // Five panels: panel 2 takes the stretch, and panel 4, which carries the progress bar, is the
    // only one not centred.
    for (int i = 0; i < 5; ++i) {
        statusPanels_[i] = PlainLabel({}, bar);
        statusPanels_[i]->setFrameShape(QFrame::StyledPanel);
        statusPanels_[i]->setMinimumWidth(shell::kStatusPanelWidths[i]);
        if (i < 4) {
            statusPanels_[i]->setAlignment(Qt::AlignCenter);
        }
        // The filter reports a press on each panel to the device side as StatusBarClicked with the
        // panel's index.
        statusPanels_[i]->installEventFilter(this);
        bar->addWidget(statusPanels_[i], i == 2 ? 1 : 0);
    }
    statusNote_ = new NoteLabel(bar);
    statusNote_->setTextFormat(Qt::PlainText);
    statusNote_->setObjectName(QStringLiteral("LB_StatusNote"));
    statusNote_->setFrameShape(QFrame::StyledPanel);
    statusNote_->hide();
    bar->addWidget(statusNote_, 0);
    // The progress bar is a child of panel 4 with no layout; sync places it over the panel each
    // time it shows.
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
    // The built-in English texts until a dictionary is loaded; "&" marks
    // the Alt key's letter.
    const auto text = [](uint32_t number) {
        return MenuCaption(CaptionText(shell::DictBuiltinText(number)));
    };
    // The numbers 0x00180030..0x00180051 used here are the ones SystemPageCaption refuses, so
    // setCaption handles them itself.
    fileMenu_ = menuBar()->addMenu(text(0x00180030));
    quitAction_ = fileMenu_->addAction(text(0x00180031));
    quitAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quitAction_, &QAction::triggered, this, &MainWindow::close);

    toolsMenu_ = menuBar()->addMenu(text(0x00180040));
    refreshAction_ = toolsMenu_->addAction(text(0x00180041));
    refreshAction_->setShortcut(QKeySequence(Qt::Key_F2));
    connect(refreshAction_, &QAction::triggered, this,
            [this] { post([this] { shell_.PageRefreshAll(); }); });
    // Level 0 users get neither the Tools menu nor the F2 refresh.
    toolsMenu_->menuAction()->setVisible(shell_.UserLevel() > 0);
    refreshAction_->setEnabled(shell_.UserLevel() > 0);

    helpMenu_ = menuBar()->addMenu(text(0x00180050));
    infoAction_ = helpMenu_->addAction(text(0x00180051));
    infoAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    connect(infoAction_, &QAction::triggered, this,
            [this] { post([this] { shell_.SetWelcomeOpen(true); }); });
    // About has fixed English text rather than a dictionary caption.
    aboutAction_ = helpMenu_->addAction(QStringLiteral("&About MZT"));
    aboutAction_->setObjectName(QStringLiteral("ACT_About"));
    connect(aboutAction_, &QAction::triggered, this,
            [this] { QMessageBox::about(this, QStringLiteral("About MZT"), aboutText()); });
}

void MainWindow::buildSecretMenu() {
    // Never shown: its entries work through their shortcuts.
    auto* secret = new QMenu(QStringLiteral("Secret"), this);
    // auto&& lets each call pass its own lambda type straight to connect.
    auto add = [this, secret](const char* text, const QKeySequence& key, auto&& slot) {
        QAction* action = secret->addAction(QString::fromLatin1(text));
        action->setShortcut(key);
        action->setShortcutContext(Qt::ApplicationShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // The log switches and the dump run where the link lives.
    auto showLogState = [this](const shell::LogControl::MenuResult& r) {
        shell_.View().panels[1] = r.panel1;
        shell_.View().revision++;
        shell_.PlaySound(r.sound);
    };
    add("Log com (layer1)", QKeySequence(Qt::Key_F9), [this, showLogState] {
        post([this, showLogState] { showLogState(logControl_->ToggleCom()); });
    });
    add("Log everything", QKeySequence(Qt::SHIFT | Qt::Key_F9), [this] {
        // dumpInfo_ is read here on the window thread; the device-side fields are filled inside
        // the posted task, where the shell's state lives.
        shell::DiagDumpInfo info = dumpInfo_ ? dumpInfo_() : shell::DiagDumpInfo{};
        // mutable because the task fills its own captured copy of info before dumping.
        post([this, info]() mutable {
            info.lastDataFile = shell_.LastDataFile();
            info.preferredDeviceId = shell_.GetSettings().deviceId;
            info.currentDeviceId = shell_.CurrentDevice();
            info.subWindowPages = shell_.SubWindows().RememberedPages();
            shell::DiagnosticsDump(
                shell_.Odi(), info, [this](const std::string& line) { shell_.LogLine(line); },
                [this](int sound) { shell_.PlaySound(sound); });
        });
    });
    add("ZAP log file", QKeySequence(Qt::CTRL | Qt::Key_F9),
        [this] { post([this] { shell_.PlaySound(logControl_->Zap()); }); });
    add("Log APL data", QKeySequence(Qt::Key_F10), [this, showLogState] {
        post([this, showLogState] { showLogState(logControl_->ToggleApl()); });
    });
    add("Open log file", QKeySequence(Qt::SHIFT | Qt::Key_F4), [this] {
        // Opens on the window thread only when the user level allows it, then posts the key sound.
        if (shell::OpenEntriesAllowed(shell_.UserLevel())) {
            openPath(shell::TheLog().Path());
            post([this] { shell_.PlaySound(shell::SND_KEY); });
        }
    });
    add("Open last file", QKeySequence(Qt::Key_F4), [this] {
        // The last data file is the device side's; the window opens it.
        post([this] {
            const std::string path = shell_.LastDataFile();
            const shell::OpenLastFileDecision d =
                shell::OpenLastFile(shell_.UserLevel(), shell_.Developer(), path);
            // The task runs on the device thread, so opening the path is queued back to the window
            // thread.
            if (d.open) {
                QMetaObject::invokeMethod(
                    this, [this, path] { openPath(path); }, Qt::QueuedConnection);
            }
            shell_.PlaySound(d.sound);
        });
    });
    // Both shortcuts below share this lambda and open the process's current directory.
    auto openFolder = [this] {
        if (shell::OpenEntriesAllowed(shell_.UserLevel())) {
            openPath(QDir::currentPath().toStdString());
            post([this] { shell_.PlaySound(shell::SND_KEY); });
        }
    };
    add("Open prog folder", QKeySequence(Qt::CTRL | Qt::Key_F4), openFolder);
    add("Open cur folder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F4), openFolder);
    // Find sits in a submenu so that setFindObjectEnabled can switch the submenu and its entry
    // together; it starts disabled.
    findMenu_ = secret->addMenu(QStringLiteral("_PRM"));
    QAction* find = findMenu_->addAction(QStringLiteral("Find"));
    find->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    find->setShortcutContext(Qt::ApplicationShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, &MainWindow::findObject);
    setFindObjectEnabled(false);
}

// Rows with a page out of range or no factory, and rows whose factory returns null, are skipped.
// Each remaining slot goes on its sheet and gives the shell its hooks, and with a nonzero caption
// group it receives every caption number of that group.
void MainWindow::buildPages(std::vector<PageEntry> pages) {
    // Wraps the member post as a callable value that the page context can keep.
    const auto post = [this](std::function<void()> task) { this->post(std::move(task)); };
    for (PageEntry& row : pages) {
        if (row.page < 0 || row.page >= shell::kPageCount || !row.make) {
            continue;
        }
        QWidget* panel = panels_[static_cast<size_t>(row.page)];
        const PageContext context{shell_, *this, panel, post};
        std::unique_ptr<PageSlot> slot = row.make(context);
        if (!slot) {
            continue;
        }
        putOnSheet(row.page, slot->Widget());
        shell_.SetPageHooks(row.page, slot->Hooks());
        if (const uint32_t group = slot->CaptionGroup(); group != 0) {
            // slots_ keeps the slot alive as long as the window, so the setter may hold its raw
            // pointer.
            PageSlot* target = slot.get();
            setCaptionGroup(group, [target](uint32_t number, const QString& text) {
                return target->ApplyCaption(number, text);
            });
        }
        slots_.emplace_back(row.page, std::move(slot));
    }
}

// Looks only among direct children of the panel, where the constructor made a single scroll area.
QScrollArea* MainWindow::sheetScroller(int page) const {
    return panels_[static_cast<size_t>(page)]->findChild<QScrollArea*>(QString(),
                                                                       Qt::FindDirectChildrenOnly);
}

void MainWindow::putOnSheet(int page, QWidget* content) {
    sheetScroller(page)->setWidget(content);
}

// takeWidget hands the content to the caller and leaves the sheet empty; syncSubWindows moves a
// page into its sub-window this way.
QWidget* MainWindow::takeFromSheet(int page) {
    return sheetScroller(page)->takeWidget();
}

// Falls back to the word "page" for an index out of range or a page that has no word.
QString MainWindow::pageWord(int page) const {
    if (page < 0 || page >= shell::kPageCount || pageWords_[static_cast<size_t>(page)] == nullptr) {
        return QStringLiteral("page");
    }
    return QString::fromLatin1(pageWords_[static_cast<size_t>(page)]);
}

void MainWindow::setFindObjectEnabled(bool on) {
    findMenu_->setEnabled(on);
    for (QAction* a : findMenu_->actions()) {
        a->setEnabled(on);
    }
}

// The input dialog runs on the window thread; the lookups and the resulting sound run in the
// posted task, and show is false whenever showObject_ is unset.
void MainWindow::findObject() {
    post([this] { shell_.PlaySound(shell::SND_KEY); });
    std::string text;
    const bool confirmed = InputText(shell::kFindObjectTitle, shell::kFindObjectPrompt, text);
    post([this, confirmed, text] {
        shell::FindObjectLookups lookups = shell::DeviceFindLookups(shell_.Odi());
        lookups.show = [this](uint32_t key) { return showObject_ && showObject_(key); };
        shell_.PlaySound(shell::FindObject(confirmed, text, lookups));
    });
}

QString MainWindow::aboutText() const {
    const std::string readme = shell::ReadmePath(shell::ExecutablePath());
    QString text = QString::fromStdString(shell::VersionLine("MZT")) +
                   QStringLiteral(
                       "\nService and configuration tool for Kestrane monitoring "
                       "controllers");
    // With no README path found, the About text ends after the description.
    if (!readme.empty()) {
        text += QStringLiteral("\nREADME: ") + QString::fromLocal8Bit(readme.c_str());
    }
    return text;
}

void MainWindow::openPath(const std::string& path) {
    // An empty path opens nothing.
    if (!path.empty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str())));
    }
}

// The welcome screen is a child of the central widget outside any layout; resizeEvent and sync
// stretch it over the whole central area.
void MainWindow::buildWelcome() {
    welcome_ = new QWidget(centralWidget());
    welcome_->setObjectName(QStringLiteral("TS_RDV5"));
    welcome_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(welcome_);
    layout->addStretch(1);
    welcomeLogo_ = new QLabel(welcome_);
    QPixmap logo;
    if (common::LoadImageResource(QStringLiteral("IMG_VARNIK_LOGO"), logo)) {
        welcomeLogo_->setPixmap(logo);
    }
    layout->addWidget(welcomeLogo_, 0, Qt::AlignCenter);
    // The lines take consecutive caption numbers from 0x00900030, matching the index setCaption
    // derives from number - 0x00900030.
    for (size_t i = 0; i < welcomeLines_.size(); ++i) {
        auto* label = PlainLabel(
            CaptionText(shell::DictBuiltinText(0x00900030 + static_cast<uint32_t>(i))), welcome_);
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        // The property marks the lines that eventFilter answers by opening the README.
        label->setProperty("contactLine", true);
        layout->addWidget(label);
        welcomeLines_[i] = label;
    }
    // Under the help line, where the README of this copy is; a click on any
    // of the lines opens it.
    const std::string readme = shell::ReadmePath(shell::ExecutablePath());
    welcomeReadme_ = PlainLabel(QString::fromLocal8Bit(readme.c_str()), welcome_);
    welcomeReadme_->setObjectName(QStringLiteral("LB_WelcomeReadme"));
    welcomeReadme_->setAlignment(Qt::AlignCenter);
    welcomeReadme_->setCursor(Qt::PointingHandCursor);
    welcomeReadme_->installEventFilter(this);
    welcomeReadme_->setProperty("contactLine", true);
    // Hidden when no README path is found.
    welcomeReadme_->setVisible(!readme.empty());
    layout->addWidget(welcomeReadme_);
    // The program's version and the commit it was built from.
    const std::string version = shell::VersionLine("MZT");
    welcomeVersion_ = PlainLabel(QString::fromStdString(version), welcome_);
    welcomeVersion_->setObjectName(QStringLiteral("LB_WelcomeVersion"));
    welcomeVersion_->setAlignment(Qt::AlignCenter);
    layout->addWidget(welcomeVersion_);
    welcomeLanguages_ = new QWidget(welcome_);
    auto* langs = new QHBoxLayout(welcomeLanguages_);
    auto* german = new QPushButton(QStringLiteral("Deutsch"), welcomeLanguages_);
    german->setObjectName(QStringLiteral("BTN_WelcomeLang0"));
    auto* english = new QPushButton(QStringLiteral("English"), welcomeLanguages_);
    english->setObjectName(QStringLiteral("BTN_WelcomeLang1"));
    connect(german, &QPushButton::clicked, this, [this] { chooseLanguage(0); });
    connect(english, &QPushButton::clicked, this, [this] { chooseLanguage(1); });
    welcomeFirstLanguage_ = german;
    langs->addWidget(german);
    langs->addWidget(english);
    layout->addWidget(welcomeLanguages_, 0, Qt::AlignCenter);
    auto* ok = new QPushButton(CaptionText(shell::DictBuiltinText(0x00900033)), welcome_);
    ok->setObjectName(QStringLiteral("BTN_Welcome"));
    // OK posts the close first, then reloads the dictionary's current language on the window
    // thread, then posts the switch to the system page.
    connect(ok, &QPushButton::clicked, this, [this] {
        post([this] { shell_.SetWelcomeOpen(false); });
        int language = 0;
        {
            const std::lock_guard<std::recursive_mutex> lock(shell::DictMutex());
            language = shell::TheDictionary().CurrentLanguage();
        }
        loadLanguage(language);
        post([this] { shell_.ShowPage(shell::kPageSystem, true); });
    });
    welcomeOk_ = ok;
    // Enter and Escape close the Info screen wherever the focus is; the
    // keys are the button's, so they act only while it shows.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        auto* shortcut = new QShortcut(QKeySequence(key), ok);
        connect(shortcut, &QShortcut::activated, ok, &QPushButton::click);
    }
    layout->addWidget(ok, 0, Qt::AlignCenter);
    layout->addStretch(1);
    welcome_->hide();
}

// The load happens first, with the question still pending; the flag is cleared for later syncs,
// and the posted task stores the index, closes the screen and shows the system page.
void MainWindow::chooseLanguage(int index) {
    loadLanguage(index);
    languageQuestion_ = false;
    post([this, index] {
        shell_.MutableSettings().language = index;
        shell_.SetWelcomeOpen(false);
        shell_.ShowPage(shell::kPageSystem, true);
    });
}

// The lock is a recursive mutex, so dictionary calls made further down on this thread can take it
// again.
bool MainWindow::loadLanguage(int index) {
    const std::lock_guard<std::recursive_mutex> lock(shell::DictMutex());
    const bool loaded = shell::DictLoad(index);
    shell_.Choices().LanguageLoaded(index, loaded);
    // The not-found text is read here under the lock and carried into the posted task as a value.
    const std::string notFound = shell::DictText(0x00180021, "- not found -");
    post([this, loaded, index, notFound] {
        // The settings keep the language only when it loaded.
        if (loaded) {
            shell_.MutableSettings().language = index;
        }
        shell_.SetNotFoundText(notFound);
        shell_.View().revision++;
    });
    if (loaded) {
        // Tooltips change language only when the dictionary loaded.
        SetTipLanguage(this, index);
    }
    const shell::Dictionary& dict = shell::TheDictionary();
    systemPage_->setOptionBoxes(dict.OptionBoxesVisible(), dict.ExpertModeVisible());
    systemPage_->setDictionaryOptions(dict.Options().star, dict.Options().code,
                                      dict.Options().text);
    // No shell revision can match all ones as long as revisions count up from 0, so the next sync
    // redraws everything rather than only the system page.
    drawnRevision_ = ~uint64_t{0};
    sync();
    return loaded;
}

void MainWindow::setCaptionGroup(uint32_t group, CaptionSetter apply) {
    captionGroups_[group] = std::move(apply);
}

// An empty text restores the control's remembered own caption, when one is stored; otherwise the
// new text is set and the text it replaced is remembered, once per number.
void MainWindow::applyCaption(uint32_t number, const std::string& display) {
    if (display.empty()) {
        // The dictionary now loaded has no text for it: its own caption.
        const auto own = ownCaptions_.find(number);
        if (own != ownCaptions_.end()) {
            setCaption(number, own->second);
        }
        return;
    }
    const QString before = setCaption(number, Caption(display));
    if (!before.isNull()) {
        ownCaptions_.try_emplace(number, before);
    }
}

// Lookup order: tab captions, the registered menu captions, the window's own numbers in groups
// 0x0090 and 0x0018, the system page for the rest of those groups and all of 0x0010, then a
// registered group setter. A null result means no control took the number.
QString MainWindow::setCaption(uint32_t number, const QString& text) {
    const uint32_t group = number >> 16;
    if (const auto tab = tabOfCaption_.find(number); tab != tabOfCaption_.end()) {
        QString before = tabs_->caption(tab->second);
        tabs_->setCaption(tab->second, text);
        return before;
    }
    if (const auto entry = menuCaptions_.find(number); entry != menuCaptions_.end()) {
        return SwapMenuCaption(entry->second, text);
    }
    if (group == 0x0090) {
        switch (number) {
            case 0x00900000:
                return SwapCaption(deviceCaption_, text);
            case 0x00900001:
                return SwapCaption(connectLabel_, text);
            case 0x00900030:
            case 0x00900031:
            case 0x00900032:
                // Example: 0x00900032 - 0x00900030 = 2, the third welcome line.
                return SwapCaption(welcomeLines_[number - 0x00900030], text);
            case 0x00900033:
                return SwapCaption(welcomeOk_, text);
            default:
                return systemPage_->applyCaption(number, text);
        }
    }
    if (group == 0x0018) {
        switch (number) {
            case 0x00180030:
                return SwapMenuCaption(fileMenu_->menuAction(), text);
            case 0x00180031:
                return SwapMenuCaption(quitAction_, text);
            case 0x00180040:
                return SwapMenuCaption(toolsMenu_->menuAction(), text);
            case 0x00180041:
                return SwapMenuCaption(refreshAction_, text);
            case 0x00180050:
                return SwapMenuCaption(helpMenu_->menuAction(), text);
            case 0x00180051:
                return SwapMenuCaption(infoAction_, text);
            default:
                return systemPage_->applyCaption(number, text);
        }
    }
    if (group == 0x0010) {
        return systemPage_->applyCaption(number, text);
    }
    const auto it = captionGroups_.find(group);
    if (it != captionGroups_.end() && it->second) {
        return it->second(number, text);
    }
    return {};
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Keeps the welcome screen over the central area; it is null until buildWelcome runs.
    if (welcome_ != nullptr) {
        welcome_->setGeometry(centralWidget()->rect());
    }
}

void MainWindow::sync() {
    MZT_WINDOW_SIDE();
    if (systemPage_ == nullptr) {
        return;  // still being built
    }
    // Take clears the board's told flag, so the next Publish queues another sync.
    const WindowViews views = board_.Take();
    // Slots draw on every sync, even when the shell revision is unchanged.
    for (const auto& [page, slot] : slots_) {
        slot->Draw(views.shell);
    }
    const shell::ShellView& v = views.shell;
    // Same shell revision: only the system page redraws, because its view carries its own
    // revision.
    if (v.revision == drawnRevision_) {
        systemPage_->sync(v, views.system);
        return;
    }
    drawnRevision_ = v.revision;

    {
        // Blocks the selector's signals while its items are rebuilt or renamed and its index is
        // set, so none of these changes reaches a listener.
        const QSignalBlocker block(devices_);
        // Example: 3 items shown and 4 in the view rebuilds the list; 4 and 4 renames each item in
        // place.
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
    // The selector is locked while the device side is busy or the welcome screen is up.
    devices_->setEnabled(!v.busy && !v.welcomeOpen);
    connectLamp_->setColour(Colour(v.connectLamp));

    for (int page = 0; page < shell::kPageCount; ++page) {
        tabs_->setTabVisible(page, v.tabShown[page]);
        const int state = v.tabState[page];
        // kTabNormal passes an invalid QColor; any other state passes its colour from the state
        // table.
        tabs_->setTabColour(
            page, state == shell::kTabNormal ? QColor() : Colour(shell::TabStateColour(state)));
    }
    tabs_->setCurrent(v.activeTab);
    // Tab and stack indices equal page numbers, so one index serves both.
    stack_->setCurrentIndex(v.activeTab);
    syncSubWindows(v.subWindows);

    // While the language question is pending, the two language buttons show instead of OK and the
    // logo.
    const bool chosen = !languageQuestion_;
    welcome_->setGeometry(centralWidget()->rect());
    welcome_->setVisible(v.welcomeOpen);
    welcomeLanguages_->setVisible(!chosen);
    welcomeOk_->setVisible(chosen);
    welcomeLogo_->setVisible(chosen);
    if (v.welcomeOpen) {
        welcome_->raise();
    }
    // Focus is set only on the change from closed to open, not on every redraw, so the user's own
    // focus moves stay.
    if (v.welcomeOpen && !welcomeDrawnOpen_) {
        // Opened: the first language button (or OK) takes the focus, so
        // that Space or Enter chooses it.
        (chosen ? static_cast<QWidget*>(welcomeOk_) : welcomeFirstLanguage_)
            ->setFocus(Qt::OtherFocusReason);
    }
    welcomeDrawnOpen_ = v.welcomeOpen;
    // The screen lies over everything: nothing below it takes the focus.
    tabs_->setEnabled(!v.welcomeOpen);
    stack_->setEnabled(!v.welcomeOpen);

    for (int i = 0; i < 5; ++i) {
        statusPanels_[i]->setText(common::DeviceToQString(v.panels[i]));
    }
    statusNote_->setText(common::DeviceToQString(v.note));
    statusNote_->setToolTip(statusNote_->text());
    statusNote_->setVisible(!v.note.empty());
    progress_->setVisible(v.progressBar);
    if (v.progressBar) {
        // The bar is placed over panel 4 on each draw, and its maximum and value are clamped to
        // int range; a maximum of 5000000000 shows as INT32_MAX.
        progress_->setGeometry(statusPanels_[4]->rect().adjusted(2, 2, -2, -2));
        progress_->setMaximum(static_cast<int>(std::min<int64_t>(v.progressMax, INT32_MAX)));
        progress_->setValue(static_cast<int>(std::min<int64_t>(v.progressPos, INT32_MAX)));
    }
    // The Tools menu is disabled while the device side is busy.
    toolsMenu_->setEnabled(!v.busy);
    systemPage_->sync(v, views.system);
}

SubWindow* MainWindow::subWindow(int page) const {
    const auto it = subWindows_.find(page);
    return it == subWindows_.end() ? nullptr : it->second;
}

std::map<int, QPoint> MainWindow::subWindowPositions() const {
    std::map<int, QPoint> positions;
    for (const auto& [page, window] : subWindows_) {
        positions[page] = window->pos();
    }
    return positions;
}

// A window stays while the view lists its page with the same serial; a changed serial closes the
// old window in the first loop and opens a new one for that page in the second loop of the same
// sync.
void MainWindow::syncSubWindows(const std::vector<shell::SubWindowEntry>& entries) {
    auto listed = [&entries](int page, uint32_t serial) {
        return std::any_of(entries.begin(), entries.end(), [&](const shell::SubWindowEntry& e) {
            return e.page == page && e.serial == serial;
        });
    };
    // Windows the table no longer lists give their page back to its sheet.
    for (auto it = subWindows_.begin(); it != subWindows_.end();) {
        const int page = it->first;
        if (listed(page, subWindowSerials_[page])) {
            ++it;
            continue;
        }
        SubWindow* window = it->second;
        // Disconnected first, so signals from the closing window reach no slot here.
        window->disconnect(this);
        // The page's content goes back on its sheet and is shown before the window is hidden and
        // deleted later.
        if (QWidget* content = window->takeContent()) {
            putOnSheet(page, content);
            content->show();
        }
        window->hide();
        window->deleteLater();
        subWindowSerials_.erase(page);
        it = subWindows_.erase(it);
    }
    // Every new window takes the system panel's size plus 4 pixels in each direction.
    const QSize size = panels_[shell::kPageSystem]->size() + QSize(4, 4);
    for (const shell::SubWindowEntry& e : entries) {
        if (subWindows_.count(e.page) != 0) {
            continue;
        }
        // The sheet stays empty while the page lives in its sub-window.
        QWidget* content = takeFromSheet(e.page);
        auto* window = new SubWindow(e.page, content, this);
        window->setObjectName(QString::fromStdString(shell::SubWindowName(e.page)));
        window->resize(size);
        window->move(e.x, e.y);
        connect(window, &SubWindow::moved, this, [this](int page, QPoint at) {
            post([this, page, at] { shell_.SubWindowMoved(page, {at.x(), at.y()}); });
        });
        // The position is saved before the close, so the device side keeps where the window was.
        connect(window, &SubWindow::closedByUser, this, [this](int page, QPoint at) {
            post([this, page, at] {
                shell_.SubWindowMoved(page, {at.x(), at.y()});
                shell_.SubWindowClose(page);
            });
        });
        subWindows_[e.page] = window;
        subWindowSerials_[e.page] = e.serial;
        window->show();
    }
    // Titles are refreshed for every window on each sync, from the tab caption with its line
    // breaks as spaces.
    for (const auto& [page, window] : subWindows_) {
        window->setWindowTitle(common::DeviceToQString(
            shell::SubWindowCaption(common::QStringToDevice(MenuCaption(tabs_->caption(page))))));
    }
}

void MainWindow::dockSubWindows() {
    const QRect main = frameGeometry();
    const shell::ScreenRect mainRect{main.x(), main.y(), main.width(), main.height()};
    for (const auto& [page, window] : subWindows_) {
        if (!window->isVisible()) {
            continue;
        }
        const QRect frame = window->frameGeometry();
        const QRect inner = window->geometry();
        // Left border width and bottom border height, taken from the gap between the frame and the
        // client rectangle.
        const int frameWidth = inner.x() - frame.x();
        const int frameHeight = frame.bottom() - inner.bottom();
        const auto to =
            shell::DockPosition(mainRect, {frame.x(), frame.y(), frame.width(), frame.height()},
                                frameWidth, frameHeight);
        // DockPosition decides whether a window moves and where to; with no position the window
        // stays put.
        if (to) {
            window->move(to->x, to->y);
        }
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The isVisible check skips the move events that come before the window is first shown.
    if (secondaryLock_ && isVisible()) {
        dockSubWindows();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < 5; ++i) {
            if (watched == statusPanels_[i]) {
                // Returning false lets the panel handle the press as well.
                post([this, i] { shell_.StatusBarClicked(i); });
                return false;
            }
        }
        // A press on any welcome line or the README line opens the README, when its path is known.
        if (watched->property("contactLine").toBool()) {
            const std::string readme = shell::ReadmePath(shell::ExecutablePath());
            if (!readme.empty()) {
                QDesktopServices::openUrl(
                    QUrl::fromLocalFile(QString::fromLocal8Bit(readme.c_str())));
            }
        }
    }
    // The base filter decides for every event, including the contact-line presses after the README
    // opens.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The stop flag ends a running loop between two transactions; the
    // program then ends the device thread (App::End).
    shell_.Quit();
    // Ends any question still waiting and refuses new ones before quitRequested lets listeners end
    // the program; the close itself is always accepted.
    DialogsShutdown();
    emit quitRequested();
    event->accept();
}

}  // namespace mzt::ui
