// The current outputs page: one group per output with its range, source,
// fixed value, From and To, filter, live output current and actual value,
// and the load warning with its picture.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "pages/CurrentOutputsPage.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace mzt::ui {

class BoundLineEdit;

class CurrentOutputsPageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(pages::CurrentOutputsPage&)>)>;
    using ViewSource = std::function<pages::CurrentOutputsView()>;

    CurrentOutputsPageWidget(Post post, ViewSource views, QWidget* parent = nullptr);

    void sync();
    void draw(const pages::CurrentOutputsView& view);
    // Dictionary texts 0x00160000 .. 0x00160019.
    // Sets the caption of dictionary number `number`; returns the text it
    // replaces (null when the number names no control here).
    QString applyCaption(uint32_t number, const QString& text);

    struct Group {
        QGroupBox* box = nullptr;
        QComboBox* range = nullptr;
        QComboBox* source = nullptr;
        BoundLineEdit* fixed = nullptr;
        BoundLineEdit* from = nullptr;
        BoundLineEdit* to = nullptr;
        BoundLineEdit* filter = nullptr;
        QLineEdit* output = nullptr;
        QLineEdit* actual = nullptr;
        QLabel* unit = nullptr;
        QLabel* load = nullptr;
        QLabel* loadImage = nullptr;
        // Captions by their offset in the dictionary group (1 .. 9).
        std::map<uint32_t, QLabel*> captions;
    };
    const Group& group(int output) const { return groups_[static_cast<size_t>(output)]; }

  private:
    void buildGroup(int output);

    Post post_;
    ViewSource views_;
    uint64_t drawnRevision_ = ~uint64_t{0};
    std::array<Group, pages::kCurrentOutputs> groups_{};
};

}  // namespace mzt::ui
