// The input dialog: a prompt, one line of text, "Abbruch" and "Ok".
#pragma once

#include <QWidget>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mzt::ui {

// How the field shows what is typed.
enum class InputMode {
    kPlain,
    // For secrets (PINs, passwords, the access word): the field shows
    // placeholders, cannot be copied from, and is emptied after the answer.
    kMasked,
};

class TFRM_Inp : public QWidget {
    Q_OBJECT
  public:
    explicit TFRM_Inp(QWidget* mainWindow);

    // Sets the captions, lays the dialog out and shows it with `text` in the
    // field, all of it selected.
    void Open(std::string_view title, std::string_view prompt, std::string_view text,
              InputMode mode);
    // Hides the dialog and empties the field.
    void Finish();

    bool Answered() const { return answered_; }
    bool Cancelled() const { return cancelled_; }
    // Closes an open question as if cancelled (the link it was about is gone).
    void Dismiss() { Cancel(); }
    // The field's text at the moment of confirming (8-bit).
    const std::string& Result() const { return result_; }
    void ForgetResult();

    QLabel* PromptLabel() const { return prompt_; }
    QLineEdit* Field() const { return field_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Confirm();
    void Cancel();

    QLabel* prompt_;
    QLineEdit* field_;
    QPushButton* cancel_;
    QPushButton* ok_;
    bool answered_ = false;
    bool cancelled_ = false;
    std::string result_;
};

// Asks for one line of text (all texts 8-bit). True when the user confirmed;
// `text` then holds what was entered. False when cancelled, closed, refused
// (another question is open) or the program quits; `text` is then unchanged.
bool InputText(std::string_view title, std::string_view prompt, std::string& text,
               InputMode mode = InputMode::kPlain);

}  // namespace mzt::ui
