// The message dialog: a text with the icon of its kind and up to four
// buttons; the answer is the number of the button chosen.
#pragma once

#include <QWidget>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;

namespace mzt::ui {

class TFRM_Msg : public QWidget {
    Q_OBJECT
  public:
    explicit TFRM_Msg(QWidget* mainWindow);

    // Sets the fixed captions, lays the dialog out for the text, kind
    // (0-4) and button set (bits Yes 1, No 2, Ok 4, Cancel 8) and shows it.
    void Open(std::string_view text, int kind, int buttons);
    // Hides the dialog again.
    void Finish();

    bool Answered() const { return answered_; }
    int Answer() const { return answer_; }
    // Closes an open question as if cancelled (the link it was about is gone).
    void Dismiss();

    // For tests and the shell's own checks.
    QLabel* TextLabel() const { return text_; }
    QLabel* IconLabel() const { return icon_; }
    QPushButton* Button(int bit) const;
    int Buttons() const { return buttons_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void SetAnswer(int answer);
    int BitOf(QObject* button) const;

    QLabel* icon_;
    QLabel* text_;
    QPushButton* yes_;
    QPushButton* no_;
    QPushButton* ok_;
    QPushButton* cancel_;
    int buttons_ = 0;
    bool answered_ = false;
    int answer_ = 0;
};

// Asks the user: the text (8-bit, "\r" for a line break), the kind (0
// warning, 1 error, 2 information, 3 confirmation, 4 other) and the button
// set. Gives 6 Yes, 7 No, 1 Ok, 2 Cancel or closed, 0 when the program
// quits while waiting. Keeps processing events while waiting.
int ShowMessageDialog(std::string_view text, int kind, int buttons);

}  // namespace mzt::ui
