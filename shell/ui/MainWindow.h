// The main window: draws the shell's view and forwards the timer and the
// user's actions to the shell core.
#pragma once

#include <QComboBox>
#include <QMainWindow>
#include <QTimer>
#include <array>

#include "shell/Shell.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace mzt::ui {

class TabStrip;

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

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(shell::Shell& shell, QWidget* parent = nullptr);

    // Starts the 100 ms main timer.
    void startCycle();
    // Draws what changed in the shell's view.
    void sync();

    // For tests and screenshots.
    TabStrip* tabs() const { return tabs_; }
    QWidget* pagePanel(int page) const { return panels_[page]; }
    QLabel* statusPanel(int i) const { return statusPanels_[i]; }
    QLabel* deviceInfoLabel() const { return deviceInfo_; }
    QLineEdit* errorBox() const { return errorBox_; }
    Lamp* connectLamp() const { return connectLamp_; }
    QComboBox* deviceSelector() const { return devices_; }

  signals:
    void quitRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildHeader(QWidget* parent, QVBoxLayout* layout);
    void buildSystemPage();
    void buildStatusBar();
    void buildMenus();
    void buildWelcome();
    void onTick();

    shell::Shell& shell_;
    QTimer timer_;
    uint64_t drawnRevision_ = ~uint64_t{0};

    DeviceSelector* devices_ = nullptr;
    Lamp* connectLamp_ = nullptr;
    QLabel* connectLabel_ = nullptr;
    TabStrip* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::array<QWidget*, shell::kPageCount> panels_{};

    // System page, device part.
    QLabel* deviceInfo_ = nullptr;
    QLineEdit* nickname_ = nullptr;
    QLineEdit* servicePin_ = nullptr;
    QLineEdit* oemPin_ = nullptr;
    QLineEdit* errorBox_ = nullptr;
    std::array<Lamp*, 3> statusLamp_{};
    QLabel* operatingTime_ = nullptr;
    QLabel* upTime_ = nullptr;
    QLabel* temperature0_ = nullptr;
    QLabel* temperature1_ = nullptr;
    QWidget* deviceGroup_ = nullptr;
    QPushButton* restart_ = nullptr;

    std::array<QLabel*, 5> statusPanels_{};
    QProgressBar* progress_ = nullptr;
    QWidget* welcome_ = nullptr;
    QAction* toolsMenu_ = nullptr;
};

}  // namespace mzt::ui
