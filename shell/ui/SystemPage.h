// Logical page 0, the system page: time and date with the device clock,
// the operating mode, the system settings (identity, nickname, operating
// hours, temperatures, PINs, restart), the device's status (error box and
// status lamp), and the extras panel with identify, factory settings, the
// language buttons, the dictionary display options and expert mode. The
// page's logic is shell::SystemPageModel, which lives on the device side;
// this widget draws the views published from there and posts the user's
// actions to it. Programmatic updates of the controls send nothing.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/Shell.h"
#include "shell/SystemPageModel.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace mzt::ui {

class Lamp;

class SystemPage : public QWidget {
    Q_OBJECT
  public:
    // Runs a task on the device side.
    using Post = std::function<void(std::function<void()>)>;

    SystemPage(shell::Shell& shell, shell::SystemPageServices services, Post post,
               QWidget* parent = nullptr);
    ~SystemPage() override;

    // Lives on the device side: only posted tasks touch it.
    shell::SystemPageModel& model() { return *model_; }

    // Draws the shell's view of the page and the page model's view.
    void sync(const shell::ShellView& view, const shell::SystemPageView& page);
    // Captions of group 0x0010, and those of groups 0x0018 and 0x0090 that
    // name controls on this page.
    // Sets the caption of dictionary number `number`; returns the text it
    // replaces (null when the number names no control here).
    QString applyCaption(uint32_t number, const QString& text);
    // Keeps the room the groups need with the captions they show now: no
    // group gets narrower again, so that a change of language never moves
    // a button sideways.
    void keepRoom();
    // Shows the dictionary option boxes and the expert mode box.
    void setOptionBoxes(bool dictionaryOptions, bool expertMode);
    void setDictionaryOptions(bool star, bool code, bool text);

    QLabel* deviceInfoLabel() const { return deviceInfo_; }
    QLineEdit* errorBox() const { return errorBox_; }
    QCheckBox* expertModeBox() const { return expert_; }

  signals:
    void languageChosen(int index);
    void dictionaryOptionChanged(int option, bool on);  // 0 star, 1 code, 2 text
    // A user action changed what the window shows.
    void changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void drawModel(const shell::SystemPageView& v, bool force);
    // Runs `action` on the page model on the device side.
    void toModel(std::function<void(shell::SystemPageModel&)> action);
    void showPin(QLineEdit* field, const std::string& text, std::string& drawn, uint32_t colour);
    bool pinKey(QLineEdit* field, int which, int key);
    void pinEdited(QLineEdit* field, int which, const QString& text);
    void done();

    shell::Shell& shell_;
    std::unique_ptr<shell::SystemPageModel> model_;
    Post post_;
    uint64_t drawnModel_ = ~uint64_t{0};
    bool redrawUtc_ = false;
    bool busy_ = false;
    uint32_t servedFocus_ = 0;
    std::string drawnUtc_;
    std::string drawnNickname_;
    std::string drawnServicePin_;
    std::string drawnOemPin_;
    bool stampHovered_ = false;

    // Time and date.
    QGroupBox* basics_ = nullptr;
    QLabel* deviceTimeCaption_ = nullptr;
    QLabel* pcTimeCaption_ = nullptr;
    QLabel* autoSyncCaption_ = nullptr;
    QLabel* dlstCaption_ = nullptr;
    QLabel* utcCaption_ = nullptr;
    QLabel* stampAsc_ = nullptr;
    QLabel* stampDos_ = nullptr;
    QCheckBox* autoSync_ = nullptr;
    QComboBox* dlst_ = nullptr;
    QLineEdit* utcDiff_ = nullptr;

    // Operating mode.
    QGroupBox* opMode_ = nullptr;
    QButtonGroup* opModeButtons_ = nullptr;
    std::array<QRadioButton*, 4> opModeItems_{};

    // System settings.
    QGroupBox* system_ = nullptr;
    QLabel* deviceInfoCaption_ = nullptr;
    QLabel* nicknameCaption_ = nullptr;
    QLabel* hoursCaption_ = nullptr;
    QLabel* temperatureCaption_ = nullptr;
    QLabel* pinCaption_ = nullptr;
    QLabel* deviceInfo_ = nullptr;
    QLineEdit* nickname_ = nullptr;
    QLineEdit* servicePin_ = nullptr;
    QLineEdit* oemPin_ = nullptr;
    QLabel* operatingTime_ = nullptr;
    QLabel* upTime_ = nullptr;
    QLabel* temperature0_ = nullptr;
    QLabel* temperature1_ = nullptr;
    QPushButton* restart_ = nullptr;

    // Status.
    QGroupBox* status_ = nullptr;
    QLineEdit* errorBox_ = nullptr;
    std::array<Lamp*, 3> statusLamp_{};

    // Extras.
    QGroupBox* extras_ = nullptr;
    QPushButton* identify_ = nullptr;
    QPushButton* facDef_ = nullptr;
    QPushButton* lang0_ = nullptr;
    QPushButton* lang1_ = nullptr;
    QCheckBox* dictStar_ = nullptr;
    QCheckBox* dictCode_ = nullptr;
    QCheckBox* dictText_ = nullptr;
    QCheckBox* expert_ = nullptr;
};

}  // namespace mzt::ui
