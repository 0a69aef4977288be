// The main window: draws copies of the views that the device side publishes
// and posts the user's actions to the device side. The shell core and the
// page models live there; the window never calls them directly.
#pragma once

#include <QComboBox>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "ethernet/CSubPage.h"
#include "limits/LimitPageServices.h"
#include "limits/LimitValuePage.h"
#include "limits/LimitatorsPage.h"
#include "limits/MultiplexerPage.h"
#include "pages/CardSlotsPage.h"
#include "pages/CurrentOutputsPage.h"
#include "pages/DisplayPage.h"
#include "pages/ErrorsPage.h"
#include "pages/FieldbusPage.h"
#include "pages/FreqInputsPage.h"
#include "pages/IntegratorsPage.h"
#include "pages/IoCardsPage.h"
#include "pages/ParametersPage.h"
#include "sdcard/SdCardPage.h"
#include "shell/DeviceThread.h"
#include "shell/DiagDump.h"
#include "shell/Log.h"
#include "shell/Shell.h"
#include "shell/SnapshotModel.h"
#include "shell/SystemPageModel.h"
#include "shell/ViewBoard.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace mzt::ui {

class TabStrip;
class SystemPage;
class ParametersPageWidget;
class LimitatorsPageWidget;
class MultiplexerPageWidget;
class LimitValuePageWidget;
class CardSlotsPageWidget;
class ErrorsPageWidget;
class DisplayPageWidget;
class FieldbusPageWidget;
class IoCardsPageWidget;
class CurrentOutputsPageWidget;
class FreqInputsPageWidget;
class SdCardPageWidget;
class IntegratorsPageWidget;
class CSubPageWidget;
class SubWindow;
class SnapshotMenu;

// A round lamp.
class Lamp : public QWidget {
    Q_OBJECT
  public:
    explicit Lamp(QWidget* parent = nullptr, int diameter = 16);
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }
    QSize sizeHint() const override { return {diameter_ + 2, diameter_ + 2}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor colour_;
    int diameter_;
};

// The device selector: tells before its list opens, so the list can be
// rebuilt first.
class DeviceSelector : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
    void showPopup() override;
  signals:
    void aboutToShowPopup();
};

// Everything the window draws, as one copy.
struct WindowViews {
    shell::ShellView shell;
    shell::SystemPageView system;
    pages::ParametersView parameters;
    limits::LimitatorsView limitators;
    limits::MultiplexerView multiplexer;
    std::array<limits::LimitValueView, limits::kLimitValuePages> limitValues;
    pages::CardSlotsView cardSlots;
    pages::FreqInputsView freqInputs;
    pages::CurrentOutputsView currentOutputs;
    sdcard::SdCardView sdcard;
    ethernet::CSubView csub;
    pages::ErrorsView errors;
    pages::IoCardsView ioCards;
    pages::FieldbusView fieldbus;
    pages::IntegratorsView integrators;
    pages::DisplayView display;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `device` runs the window's tasks where the shell lives; the system
    // page's model asks its questions through `systemServices`.
    MainWindow(shell::Shell& shell, shell::DeviceExecutor& device,
               shell::SystemPageServices systemServices, ethernet::CSubServices csubServices = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Device side: hands the window a copy of the views when they changed.
    void publish();
    // Window side: draws the latest views published.
    void sync();
    // Runs `task` on the device side.
    void post(std::function<void()> task);
    // The latest views published (a copy).
    WindowViews views() { return board_.Take(); }

    // Whether the welcome screen asks for the language (first start).
    void setLanguageQuestion(bool ask) { languageQuestion_ = ask; }
    // Loads a dictionary and applies it; false when there is none.
    bool loadLanguage(int index);
    // Hands a dictionary text to the control its number names; an empty
    // display puts the control's own caption back.
    void applyCaption(uint32_t number, const std::string& display);
    // A page's caption setter for its dictionary group (0x0011 .. 0x0017);
    // it returns the text it replaced (null for a number of no control).
    using CaptionSetter = std::function<QString(uint32_t, const QString&)>;
    void setCaptionGroup(uint32_t group, CaptionSetter apply);
    // The caption of dictionary number `number` := `text`; returns the one
    // it replaced (null when the number names no control).
    QString setCaption(uint32_t number, const QString& text);
    // Shows an object of the parameter page by key (Find object).
    void setObjectFinder(std::function<bool(uint32_t key)> show) { showObject_ = std::move(show); }
    // The program's part of the diagnostics dump (folders, sub-windows).
    void setDumpInfo(std::function<shell::DiagDumpInfo()> info) { dumpInfo_ = std::move(info); }
    // The dialogs and files of the limit logic pages (set before the device
    // side starts).
    void setLimitServices(limits::LimitPageServices services) {
        limitServices_ = std::move(services);
    }
    // Enables the hidden "_PRM" menu (the parameter page's enter and leave hooks).
    void setFindObjectEnabled(bool on);

    // For tests and screenshots.
    TabStrip* tabs() const { return tabs_; }
    QWidget* pagePanel(int page) const { return panels_[page]; }
    SystemPage* systemPage() const { return systemPage_; }
    ParametersPageWidget* parametersPage() const { return parametersWidget_; }
    pages::ParametersPage* parametersModel() const { return parametersModel_.get(); }
    LimitatorsPageWidget* limitatorsPage() const { return limitatorsWidget_; }
    MultiplexerPageWidget* multiplexerPage() const { return multiplexerWidget_; }
    LimitValuePageWidget* limitValuePage(int i) const {
        return limitValueWidgets_[static_cast<size_t>(i)];
    }
    CardSlotsPageWidget* cardSlotsPage() const { return cardSlotsWidget_; }
    pages::CardSlotsPage* cardSlotsModel() const { return cardSlotsModel_.get(); }
    ErrorsPageWidget* errorsPage() const { return errorsWidget_; }
    pages::ErrorsPage* errorsModel() const { return errorsModel_.get(); }
    IoCardsPageWidget* ioCardsPage() const { return ioCardsWidget_; }
    pages::IoCardsPage* ioCardsModel() const { return ioCardsModel_.get(); }
    FieldbusPageWidget* fieldbusPage() const { return fieldbusWidget_; }
    DisplayPageWidget* displayPage() const { return displayWidget_; }
    pages::DisplayPage* displayModel() const { return displayModel_.get(); }
    FreqInputsPageWidget* freqInputsPage() const { return freqWidget_; }
    pages::FreqInputsPage* freqInputsModel() const { return freqModel_.get(); }
    CurrentOutputsPageWidget* currentOutputsPage() const { return currentWidget_; }
    pages::CurrentOutputsPage* currentOutputsModel() const { return currentModel_.get(); }
    // Builds the SD card page with the dialogs and folders it uses.
    void buildSdCardPage(sdcard::SdCardServices services);
    SdCardPageWidget* sdCardPage() const { return sdCardWidget_; }
    sdcard::SdCardPageModel* sdCardModel() const { return sdCardModel_.get(); }
    // Adds the File menu's snapshot entries (set before the device side starts).
    void buildSnapshots(shell::SnapshotServices services);
    SnapshotMenu* snapshots() const { return snapshots_; }
    // Builds the integrator page with the dialogs it uses.
    void buildIntegratorsPage(pages::IntegratorsServices services);
    IntegratorsPageWidget* integratorsPage() const { return integratorsWidget_; }
    CSubPageWidget* csubPage() const { return csubWidget_; }
    ethernet::CSubPage* csubModel() const { return csubModel_.get(); }
    QLabel* statusPanel(int i) const { return statusPanels_[i]; }
    // The note beside the panels (a refused value, settings not saved).
    QLabel* statusNote() const { return statusNote_; }
    // What Help -> About shows: the version line, what the program is, the
    // README of this copy.
    QString aboutText() const;
    QAction* aboutAction() const { return aboutAction_; }
    QLabel* deviceInfoLabel() const;
    QLineEdit* errorBox() const;
    Lamp* connectLamp() const { return connectLamp_; }
    QComboBox* deviceSelector() const { return devices_; }
    QWidget* welcomeScreen() const { return welcome_; }
    // The sub-window showing `page`, or null.
    SubWindow* subWindow(int page) const;
    // Where the open sub-windows are now, by page.
    std::map<int, QPoint> subWindowPositions() const;

  signals:
    void quitRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void buildHeader(QWidget* parent, QVBoxLayout* layout);
    void reserveCaptionRoom();
    void buildStatusBar();
    void buildMenus();
    void buildSecretMenu();
    void buildWelcome();
    void buildParametersPage();
    void buildLimitPages();
    void buildDevicePages();
    // True when a device page's view changed since it was last published.
    bool devicePagesChanged() const;
    void buildCSubPage(ethernet::CSubServices services);
    void chooseLanguage(int index);
    void findObject();
    void openPath(const std::string& path);
    // Creates and removes tool windows so that they match the table.
    void syncSubWindows(const std::vector<shell::SubWindowEntry>& entries);
    // Puts the sub-windows against the main window's nearest side.
    void dockSubWindows();

    shell::Shell& shell_;
    shell::DeviceExecutor& device_;
    shell::ViewBoard<WindowViews> board_;
    // Device side: the revisions last published.
    uint64_t publishedShell_ = ~uint64_t{0};
    uint64_t publishedSystem_ = ~uint64_t{0};
    uint64_t publishedParameters_ = ~uint64_t{0};
    uint64_t publishedSdCard_ = ~uint64_t{0};
    uint64_t publishedTree_ = ~uint64_t{0};
    // Sum of the limit logic pages' revisions last published.
    uint64_t publishedLimits_ = ~uint64_t{0};
    uint64_t publishedCardSlots_ = ~uint64_t{0};
    uint64_t publishedErrors_ = ~uint64_t{0};
    uint64_t publishedIoCards_ = ~uint64_t{0};
    uint64_t publishedFieldbus_ = ~uint64_t{0};
    uint64_t publishedDisplay_ = ~uint64_t{0};
    uint64_t publishedFreq_ = ~uint64_t{0};
    uint64_t publishedCurrent_ = ~uint64_t{0};
    uint64_t publishedCSub_ = ~uint64_t{0};
    uint64_t drawnRevision_ = ~uint64_t{0};
    std::unique_ptr<shell::LogControl> logControl_;
    std::map<uint32_t, CaptionSetter> captionGroups_;
    // Each number's caption before the first dictionary text replaced it.
    std::map<uint32_t, QString> ownCaptions_;
    std::function<bool(uint32_t)> showObject_;
    std::function<shell::DiagDumpInfo()> dumpInfo_;
    bool languageQuestion_ = false;

    DeviceSelector* devices_ = nullptr;
    Lamp* connectLamp_ = nullptr;
    QLabel* connectLabel_ = nullptr;
    QLabel* deviceCaption_ = nullptr;
    TabStrip* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::array<QWidget*, shell::kPageCount> panels_{};
    SystemPage* systemPage_ = nullptr;
    std::unique_ptr<pages::ParametersPage> parametersModel_;
    ParametersPageWidget* parametersWidget_ = nullptr;
    limits::LimitPageServices limitServices_;
    std::unique_ptr<limits::LimitatorsPage> limitatorsModel_;
    std::unique_ptr<limits::MultiplexerPage> multiplexerModel_;
    std::array<std::unique_ptr<limits::LimitValuePage>, limits::kLimitValuePages> limitValueModels_;
    LimitatorsPageWidget* limitatorsWidget_ = nullptr;
    MultiplexerPageWidget* multiplexerWidget_ = nullptr;
    std::array<LimitValuePageWidget*, limits::kLimitValuePages> limitValueWidgets_{};
    std::unique_ptr<pages::CardSlotsPage> cardSlotsModel_;
    CardSlotsPageWidget* cardSlotsWidget_ = nullptr;
    std::unique_ptr<pages::ErrorsPage> errorsModel_;
    ErrorsPageWidget* errorsWidget_ = nullptr;
    std::unique_ptr<pages::IoCardsPage> ioCardsModel_;
    IoCardsPageWidget* ioCardsWidget_ = nullptr;
    std::unique_ptr<pages::FieldbusPage> fieldbusModel_;
    FieldbusPageWidget* fieldbusWidget_ = nullptr;
    std::unique_ptr<pages::DisplayPage> displayModel_;
    DisplayPageWidget* displayWidget_ = nullptr;
    std::unique_ptr<pages::FreqInputsPage> freqModel_;
    FreqInputsPageWidget* freqWidget_ = nullptr;
    std::unique_ptr<pages::CurrentOutputsPage> currentModel_;
    CurrentOutputsPageWidget* currentWidget_ = nullptr;
    std::unique_ptr<sdcard::SdCardPageModel> sdCardModel_;
    SdCardPageWidget* sdCardWidget_ = nullptr;
    std::unique_ptr<pages::IntegratorsPageModel> integratorsModel_;
    IntegratorsPageWidget* integratorsWidget_ = nullptr;
    uint64_t publishedIntegrators_ = ~uint64_t{0};
    std::unique_ptr<ethernet::CSubPage> csubModel_;
    CSubPageWidget* csubWidget_ = nullptr;
    SnapshotMenu* snapshots_ = nullptr;

    std::map<int, SubWindow*> subWindows_;
    std::map<int, uint32_t> subWindowSerials_;
    bool secondaryLock_ = true;

    std::array<QLabel*, 5> statusPanels_{};

    QLabel* statusNote_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* welcome_ = nullptr;
    QWidget* welcomeLanguages_ = nullptr;
    QPushButton* welcomeOk_ = nullptr;
    std::array<QLabel*, 3> welcomeLines_{};
    QLabel* welcomeReadme_ = nullptr;  // the path of the README
    QLabel* welcomeVersion_ = nullptr;
    QPushButton* welcomeFirstLanguage_ = nullptr;
    bool welcomeDrawnOpen_ = false;
    QLabel* welcomeLogo_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* findMenu_ = nullptr;
    QAction* quitAction_ = nullptr;
    QAction* refreshAction_ = nullptr;
    QAction* infoAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
};

}  // namespace mzt::ui
