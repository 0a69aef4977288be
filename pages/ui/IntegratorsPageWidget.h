// The digital integrator page: the channel grid, the running lamp, the
// enable bits and the channel buttons. It draws the page model's published
// view and posts the user's actions to the device side.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "pages/IntegratorsPage.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace mzt::ui {

class IntegratorsPageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(pages::IntegratorsPageModel&)>)>;
    using ViewSource = std::function<pages::IntegratorsView()>;

    IntegratorsPageWidget(Post post, ViewSource views, QWidget* parent = nullptr);

    void sync();
    void draw(const pages::IntegratorsView& view);

    QTableWidget* grid() const { return grid_; }
    QLabel* enabledLabel() const { return enabled_; }
    QPushButton* button(const char* objectName) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPushButton* addButton(const char* name, const char* text,
                           std::function<void(pages::IntegratorsPageModel&)> action);

    Post post_;
    ViewSource views_;
    uint64_t drawnRevision_ = ~uint64_t{0};

    QTableWidget* grid_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* enabled_ = nullptr;
    QLabel* diag_ = nullptr;
    QLabel* lamp_ = nullptr;
    int lampState_ = -1;
};

}  // namespace mzt::ui
