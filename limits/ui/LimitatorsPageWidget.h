// The limitators page: the alarm lamps of the channels, the selected
// channel's settings and live values, the source chooser with its filters,
// and the clear and save buttons. It draws the model's published view and
// posts the user's actions.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "limits/LimitatorsPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mzt::ui {

class RoundLamp;
class ClickLabel;

class LimitatorsPageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(limits::LimitatorsPage&)>)>;

    explicit LimitatorsPageWidget(Post post, QWidget* parent = nullptr);

    void draw(const limits::LimitatorsView& view);

    // For tests and screenshots.
    RoundLamp* lamp(int i) const { return lamps_[static_cast<size_t>(i)]; }
    QLabel* numberLabel(int i) const;
    ClickLabel* valueField(int selector) const { return fields_.at(selector); }
    QComboBox* typeChooser() const { return type_; }
    QComboBox* sourceChooser() const { return source_; }
    QLineEdit* searchEdit() const { return search_; }
    QLabel* labelText() const;

    // The file chooser of "LOAD config"; "" when cancelled.
    void setChooseConfigFile(std::function<QString()> choose) {
        chooseConfigFile_ = std::move(choose);
    }

  private:
    Post post_;
    std::function<QString()> chooseConfigFile_;
    uint64_t drawn_ = ~uint64_t{0};
    std::string diagram_ = "-";

    std::array<RoundLamp*, limits::kChannels> lamps_{};
    std::array<ClickLabel*, limits::kChannels> numbers_{};
    RoundLamp* run_ = nullptr;
    QLabel* notifications_ = nullptr;
    QLabel* statusInfo_ = nullptr;
    QComboBox* type_ = nullptr;
    QLabel* diagram_picture_ = nullptr;
    QLabel* diagramCaption_ = nullptr;
    ClickLabel* source_label_ = nullptr;
    QComboBox* source_ = nullptr;
    QLabel* sourceCaption_ = nullptr;
    QCheckBox* want16_ = nullptr;
    QCheckBox* want32_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* clearSearch_ = nullptr;
    std::map<int, ClickLabel*> fields_;
    ClickLabel* label_ = nullptr;
    std::array<QLabel*, 4> derived_{};  // a0, a1, b0, b1
    QLabel* value_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace mzt::ui
