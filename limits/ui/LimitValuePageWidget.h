// One limit value page (GW1 to GW4): source, filter and type choosers, the
// four limit edits, the function and relay pictures and the live value. It
// draws the model's published view and posts the user's actions.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "limits/LimitValuePage.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace mzt::ui {

class LimitValuePageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(limits::LimitValuePage&)>)>;

    LimitValuePageWidget(const limits::LimitValueLayout& layout, Post post,
                         QWidget* parent = nullptr);

    void draw(const limits::LimitValueView& view);
    // A dictionary text of this page's group.
    // Sets the caption of dictionary number `number`; returns the text it
    // replaces (null when the number names no control here).
    QString applyCaption(uint32_t number, const QString& text);

    // For tests and screenshots.
    QComboBox* sourceChooser() const { return source_; }
    QComboBox* typeChooser() const { return type_; }
    QComboBox* filterChooser() const { return filter_; }
    QLineEdit* limitEdit(int field) const { return edits_[static_cast<size_t>(field)]; }
    QLabel* valueLabel() const { return value_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* relayPicture() const { return relay_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    const limits::LimitValueLayout& layout_;
    Post post_;
    uint64_t drawn_ = ~uint64_t{0};
    std::string typeImage_ = "-";
    std::string relayImage_ = "-";

    QGroupBox* group_ = nullptr;
    QComboBox* source_ = nullptr;
    QComboBox* filter_ = nullptr;
    QComboBox* type_ = nullptr;
    std::array<QLineEdit*, limits::kLimitEdits> edits_{};
    std::array<QLabel*, limits::kLimitEdits> editCaptions_{};
    QLabel* value_ = nullptr;
    QLabel* unit_ = nullptr;
    QLabel* typePicture_ = nullptr;
    QLabel* relay_ = nullptr;
    QLabel* hint_ = nullptr;
    // Captions by the low word of their text number.
    std::array<QLabel*, 7> captions_{};
};

}  // namespace mzt::ui
