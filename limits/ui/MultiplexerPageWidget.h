// The multiplexer page: the matrix grid of channels and relays, the
// running lamp and the clear and save buttons. It draws the model's
// published view and posts the user's actions.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "limits/MultiplexerPage.h"

class QLabel;
class QTableWidget;

namespace mzt::ui {

class RoundLamp;

class MultiplexerPageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(limits::MultiplexerPage&)>)>;

    explicit MultiplexerPageWidget(Post post, QWidget* parent = nullptr);

    void draw(const limits::MultiplexerView& view);

    QTableWidget* grid() const { return grid_; }

    // The file chooser of "LOAD config"; "" when cancelled.
    void setChooseConfigFile(std::function<QString()> choose) {
        chooseConfigFile_ = std::move(choose);
    }

  private:
    Post post_;
    std::function<QString()> chooseConfigFile_;
    uint64_t drawn_ = ~uint64_t{0};
    QTableWidget* grid_ = nullptr;
    RoundLamp* run_ = nullptr;
    QLabel* statusInfo_ = nullptr;
};

}  // namespace mzt::ui
