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
#include <vector>

#include "common/ui/Lamp.h"
#include "shell/DeviceThread.h"
#include "shell/DiagDump.h"
#include "shell/Log.h"
#include "shell/Shell.h"
#include "shell/SystemPageModel.h"
#include "shell/ViewBoard.h"
#include "shell/ui/PageSlot.h"

class QLabel;
class QMenu;
class QAction;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace mzt::ui {

class TabStrip;
class SystemPage;
class SubWindow;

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

// What the window draws of its own: the shell's and the system page's views
// (each page's view is handed over by its slot).
struct WindowViews {
    shell::ShellView shell;
    shell::SystemPageView system;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `device` runs the window's tasks where the shell lives; the system
    // page's model asks its questions through `systemServices`. `pages` are
    // the pages of the program (the system page is the window's own).
    MainWindow(shell::Shell& shell, shell::DeviceExecutor& device,
               shell::SystemPageServices systemServices, std::vector<PageEntry> pages,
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
    // Device side: `publish` also runs `publisher` (set before the device
    // side starts).
    void addPublisher(std::function<void()> publisher) {
        publishers_.push_back(std::move(publisher));
    }
    // A menu entry the program adds takes the caption of dictionary number
    // `number`.
    void setMenuCaption(uint32_t number, QAction* action) { menuCaptions_[number] = action; }
    QMenu* fileMenu() const { return fileMenu_; }
    QAction* quitAction() const { return quitAction_; }
    // Enables the hidden "_PRM" menu (the parameter page's enter and leave hooks).
    void setFindObjectEnabled(bool on);

    // For tests and screenshots.
    TabStrip* tabs() const { return tabs_; }
    QWidget* pagePanel(int page) const { return panels_[page]; }
    // The scroll area on a page's sheet, which holds the page's widget.
    QScrollArea* sheetScroller(int page) const;
    SystemPage* systemPage() const { return systemPage_; }
    // The page in screenshot file names ("page" for a number of no page).
    QString pageWord(int page) const;
    // A page's model, widget or latest view by type; `page` chooses among
    // pages of one type (-1: the first). Null when there is none.
    template <class Model>
    Model* pageModel(int page = -1) const {
        auto* slot = findSlot<ModelSlot<Model>>(page);
        return slot != nullptr ? &slot->model() : nullptr;
    }
    template <class PageWidget>
    PageWidget* pageWidget(int page = -1) const {
        for (const auto& [number, slot] : slots_) {
            if (page < 0 || page == number) {
                if (auto* widget = dynamic_cast<PageWidget*>(slot->Widget())) {
                    return widget;
                }
            }
        }
        return nullptr;
    }
    template <class Model>
    auto pageView(int page = -1) {
        return findSlot<ModelSlot<Model>>(page)->TakeView();
    }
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
    // Builds the pages of the table, each on its sheet.
    void buildPages(std::vector<PageEntry> pages);
    // The one place where a page's widget goes onto its sheet in the stack
    // (built, or back from its sub-window), and where it is taken off.
    void putOnSheet(int page, QWidget* content);
    QWidget* takeFromSheet(int page);
    template <class Slot>
    Slot* findSlot(int page) const {
        for (const auto& [number, slot] : slots_) {
            if (page < 0 || page == number) {
                if (auto* found = dynamic_cast<Slot*>(slot.get())) {
                    return found;
                }
            }
        }
        return nullptr;
    }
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
    // The pages of the table by page number, and their rows.
    std::vector<std::pair<int, std::unique_ptr<PageSlot>>> slots_;
    std::array<const char*, shell::kPageCount> pageWords_{};
    // The tab whose caption each dictionary number is.
    std::map<uint32_t, int> tabOfCaption_;
    std::map<uint32_t, QAction*> menuCaptions_;
    std::vector<std::function<void()>> publishers_;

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
