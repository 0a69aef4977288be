// The errors page: the error table as a grid coloured by state, with the
// device's diagnostic number under it. It only draws; the model reads.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "pages/ErrorsPage.h"

class QLabel;
class QTableWidget;

namespace mzt::ui {

class ErrorsPageWidget : public QWidget {
    Q_OBJECT
  public:
    using ViewSource = std::function<pages::ErrorsView()>;

    explicit ErrorsPageWidget(ViewSource views, QWidget* parent = nullptr);

    void sync();
    void draw(const pages::ErrorsView& view);

    QTableWidget* grid() const { return grid_; }
    QLabel* diag() const { return diag_; }

  private:
    ViewSource views_;
    uint64_t drawnRevision_ = ~uint64_t{0};
    QTableWidget* grid_ = nullptr;
    QLabel* diag_ = nullptr;
};

}  // namespace mzt::ui
