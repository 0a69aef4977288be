// The frequency inputs page: group A (or in its place the quadrature
// group) and group B, with live values, bound parameter edits and the
// source choosers.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "pages/FreqInputsPage.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace mzt::ui {

class BoundLineEdit;

class FreqInputsPageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(pages::FreqInputsPage&)>)>;
    using ViewSource = std::function<pages::FreqInputsView()>;

    FreqInputsPageWidget(Post post, ViewSource views, QWidget* parent = nullptr);

    void sync();
    void draw(const pages::FreqInputsView& view);
    // Dictionary texts 0x00110000 .. 0x00110025.
    // Sets the caption of dictionary number `number`; returns the text it
    // replaces (null when the number names no control here).
    QString applyCaption(uint32_t number, const QString& text);

    QGroupBox* groupA() const { return groupA_; }
    QGroupBox* groupB() const { return groupB_; }
    QGroupBox* groupQuad() const { return groupQuad_; }
    BoundLineEdit* edit(int e) const { return edits_[static_cast<size_t>(e)]; }
    QComboBox* sourceChooser(int input) const { return sources_[static_cast<size_t>(input)]; }
    QLineEdit* live(int i) const { return live_[static_cast<size_t>(i)]; }
    QLabel* caption(uint32_t number) const;

  private:
    Post post_;
    ViewSource views_;
    uint64_t drawnRevision_ = ~uint64_t{0};
    QGroupBox* groupA_ = nullptr;
    QGroupBox* groupB_ = nullptr;
    QGroupBox* groupQuad_ = nullptr;
    std::array<BoundLineEdit*, pages::kFreqEditCount> edits_{};
    std::array<QComboBox*, 2> sources_{};
    std::array<QLineEdit*, 6> live_{};
    QLineEdit* tracks_ = nullptr;
    QLineEdit* direction_ = nullptr;
    std::map<uint32_t, QLabel*> captions_;
};

}  // namespace mzt::ui
