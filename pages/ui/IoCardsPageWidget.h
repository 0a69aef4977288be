// The I/O cards page: sixteen slot panels, inputs above outputs, with the
// diagnostic block under them. Clicks on conv, offset and range go to the
// model; everything else only draws.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "pages/IoCardsPage.h"

class QFrame;
class QLabel;
class QPushButton;

namespace mzt::ui {

class IoCardsPageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(pages::IoCardsPage&)>)>;
    using ViewSource = std::function<pages::IoCardsView()>;

    struct Panel {
        QFrame* frame = nullptr;
        std::array<QLabel*, 3> terminals{};
        QLabel* id = nullptr;
        QLabel* raw = nullptr;
        QLabel* conv = nullptr;
        QLabel* state = nullptr;
        QLabel* offset = nullptr;
        QLabel* appVal = nullptr;
        QLabel* range = nullptr;
        QPushButton* check = nullptr;
    };

    IoCardsPageWidget(Post post, ViewSource views, QWidget* parent = nullptr);

    void sync();
    void draw(const pages::IoCardsView& view);

    const Panel& panel(int slot) const { return panels_[static_cast<size_t>(slot)]; }
    QLabel* diag() const { return diag_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void clicked(QObject* field);

    Post post_;
    ViewSource views_;
    uint64_t drawnRevision_ = ~uint64_t{0};
    std::array<Panel, pages::kIoCardSlots> panels_{};
    QLabel* diag_ = nullptr;
};

}  // namespace mzt::ui
