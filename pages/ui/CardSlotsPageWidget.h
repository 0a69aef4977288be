// The card slots page: three columns, each a slot chooser above the texts
// of that slot's record, with the field captions at the left.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "pages/CardSlotsPage.h"

class QComboBox;
class QLabel;

namespace mzt::ui {

class CardSlotsPageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(pages::CardSlotsPage&)>)>;
    using ViewSource = std::function<pages::CardSlotsView()>;

    CardSlotsPageWidget(Post post, ViewSource views, QWidget* parent = nullptr);

    void sync();
    void draw(const pages::CardSlotsView& view);

    QComboBox* chooser(int column) const { return choosers_[static_cast<size_t>(column)]; }
    QLabel* text(int column, int row) const {
        return texts_[static_cast<size_t>(column)][static_cast<size_t>(row)];
    }

  private:
    Post post_;
    ViewSource views_;
    uint64_t drawnRevision_ = ~uint64_t{0};
    std::array<QComboBox*, pages::kCardSlotColumns> choosers_{};
    std::array<std::array<QLabel*, pages::kSlotTextCount>, pages::kCardSlotColumns> texts_{};
};

}  // namespace mzt::ui
