// Logical page 0, the system page: the device's status (error box, status
// lamp, operating and up time, temperatures), its identity, nickname and
// PINs, restart, and the extras panel with the language buttons, the
// dictionary display options and expert mode.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "shell/Shell.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mzt::ui {

class Lamp;

class SystemPage : public QWidget {
    Q_OBJECT
  public:
    SystemPage(shell::Shell& shell, QWidget* parent = nullptr);

    // Draws the shell's view of the page.
    void sync(const shell::ShellView& view);
    // Captions of group 0x0010 and of the shell's buttons on this page.
    void applyCaption(uint32_t number, const QString& text);
    // Shows the dictionary option boxes and the expert mode box.
    void setOptionBoxes(bool dictionaryOptions, bool expertMode);
    void setDictionaryOptions(bool star, bool code, bool text);

    QLabel* deviceInfoLabel() const { return deviceInfo_; }
    QLineEdit* errorBox() const { return errorBox_; }
    QCheckBox* expertModeBox() const { return expert_; }

  signals:
    void languageChosen(int index);
    void dictionaryOptionChanged(int option, bool on);  // 0 star, 1 code, 2 text
    void restartRequested();

  private:
    shell::Shell& shell_;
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
    QGroupBox* deviceGroup_ = nullptr;
    QPushButton* restart_ = nullptr;
    QGroupBox* extras_ = nullptr;
    QPushButton* lang0_ = nullptr;
    QPushButton* lang1_ = nullptr;
    QCheckBox* dictStar_ = nullptr;
    QCheckBox* dictCode_ = nullptr;
    QCheckBox* dictText_ = nullptr;
    QCheckBox* expert_ = nullptr;
};

}  // namespace mzt::ui
