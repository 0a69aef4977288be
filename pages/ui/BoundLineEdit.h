// A one-line edit whose text the device side holds: typing is reported as
// it happens (the edit turns red), Enter and Escape are reported and
// consumed. What the device side shows replaces the text only while the
// user is not in the middle of a change.
#pragma once

#include <QLineEdit>

#include "pages/BoundEdit.h"

namespace mzt::ui {

class BoundLineEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit BoundLineEdit(QWidget* parent = nullptr);
    void showEdit(const pages::BoundEditView& view);

  signals:
    void typed(const QString& text);
    void entered();
    void escaped();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void setChanged(bool changed);
    bool changed_ = false;
    // Enter or Escape went to the device side and its answer is awaited.
    bool answerDue_ = false;
};

// Background of a group for a slot status colour (the normal colour clears it).
void SetGroupColour(QWidget* group, pages::SlotStatusColour colour);

}  // namespace mzt::ui
