/*
 * Asks the user for one line of text and blocks the caller until an answer comes. InputText first
 * takes the shell's dialog gate, refusing with a key sound if another dialog holds it, or silently
 * while shutting down. If InputDialog() returns a dialog, it opens TFRM_Inp and waits in
 * DialogsWait until Confirm or Cancel sets answered_; otherwise it uses the toolkit's
 * QInputDialog. Each Open sizes the window and its four children with DlgScaleFor and
 * InpLayoutFor, based on the main window and its screen. After the text is copied out, the
 * dialog's stored result is overwritten and cleared.
 */
#include "shell/ui/myInp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "shell/DialogRules.h"
#include "shell/ShellSounds.h"
#include "shell/ui/Dialogs.h"

namespace mzt::ui {

namespace {

using namespace mzt::shell;

// Before the dialogs exist: the toolkit's input prompt with the same texts.
bool FallbackInput(std::string_view title, std::string_view prompt, std::string& text,
                   InputMode mode) {
    QInputDialog dlg;
    dlg.setWindowTitle(FromText8(title));
    dlg.setLabelText(DisplayLines(prompt));
    dlg.setTextEchoMode(mode == InputMode::kMasked ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setTextValue(FromText8(text));
    dlg.setOkButtonText(FromText8(InpOkCaption()));
    dlg.setCancelButtonText(FromText8(InpCancelCaption()));
    if (dlg.exec() != QDialog::Accepted) {
        return false;
    }
    // `text` changes only on acceptance; the dialog's copy is cleared afterwards.
    text = ToText8(dlg.textValue());
    dlg.setTextValue(QString());
    return true;
}

}  // namespace

TFRM_Inp::TFRM_Inp(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint),
      prompt_(new QLabel(this)),
      field_(new QLineEdit(this)),
      cancel_(new QPushButton(this)),
      ok_(new QPushButton(this)) {
    setObjectName(QStringLiteral("TFRM_Inp"));
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setWordWrap(true);
    prompt_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The field's key presses go through eventFilter. With autoDefault off on both buttons, Enter
    // in the field acts only through InpKeyActionOf and never through a default button.
    field_->installEventFilter(this);
    cancel_->setAutoDefault(false);
    ok_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &TFRM_Inp::Confirm);
    connect(cancel_, &QPushButton::clicked, this, &TFRM_Inp::Cancel);
    hide();
}

void TFRM_Inp::Open(std::string_view title, std::string_view prompt, std::string_view text,
                    InputMode mode) {
    // Resets the answer for each Open, so the wait condition is not met at once by the previous
    // answer.
    answered_ = false;
    cancelled_ = false;
    result_.clear();

    setWindowTitle(FromText8(title));
    cancel_->setText(FromText8(InpCancelCaption()));
    ok_->setText(FromText8(InpOkCaption()));
    bool masked = mode == InputMode::kMasked;
    field_->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    field_->setInputMethodHints(
        masked ? Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText : Qt::ImhNone);

    QWidget* main = parentWidget();
    // Without a main window the primary screen is used. Without a screen, the sizes passed to
    // DlgScaleFor are zero.
    QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    QRect sg = screen ? screen->geometry() : QRect();
    QRect mg = main ? main->geometry() : QRect();
    DlgSize screenSize{sg.width(), sg.height()};
    DlgScale scale = DlgScaleFor({mg.width(), mg.height()}, screenSize);

    QFont f = font();
    f.setPointSize(scale.fontPoints);
    for (QWidget* w : {static_cast<QWidget*>(prompt_), static_cast<QWidget*>(field_),
                       static_cast<QWidget*>(cancel_), static_cast<QWidget*>(ok_)}) {
        w->setFont(f);
    }

    QString shown = DisplayLines(prompt);
    prompt_->setText(shown);
    // The prompt wraps at 85% of the dialog width. Measuring it inside a 1 << 20 px tall box
    // yields the full wrapped height, and max(1, ...) keeps the measuring width above zero.
    int inner = scale.width * 85 / 100;
    int promptHeight = QFontMetrics(f)
                           .boundingRect(QRect(0, 0, std::max(1, inner), 1 << 20),
                                         Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, shown)
                           .height();
    int fieldHeight = field_->sizeHint().height();
    InpLayout l = InpLayoutFor(scale, promptHeight, fieldHeight);

    QPalette pal = palette();
    // A user level above 2 shows the prompt on a yellow background.
    if (DialogsUserLevel() > 2) {
        pal.setColor(QPalette::Window, Qt::yellow);
    }
    prompt_->setAutoFillBackground(true);
    prompt_->setPalette(pal);

    prompt_->setGeometry(l.prompt.x, l.prompt.y, l.prompt.width, l.prompt.height);
    field_->setGeometry(l.field.x, l.field.y, l.field.width, l.field.height);
    cancel_->setGeometry(l.cancel.x, l.cancel.y, l.cancel.width, l.cancel.height);
    ok_->setGeometry(l.ok.x, l.ok.y, l.ok.width, l.ok.height);

    int x = 0, y = 0;
    DlgCentre({mg.x(), mg.y(), mg.width(), mg.height()}, {scale.width, l.clientHeight}, screenSize,
              x, y);
    setFixedSize(scale.width, l.clientHeight);
    move(x, y);

    field_->setText(FromText8(text));
    // The preset text is selected, so typing replaces it.
    field_->selectAll();
    show();
    raise();
    activateWindow();
    field_->setFocus(Qt::OtherFocusReason);
}

void TFRM_Inp::Finish() {
    hide();
    field_->clear();
}

void TFRM_Inp::ForgetResult() {
    // Overwrites the stored characters with zeros before clearing.
    result_.assign(result_.size(), '\0');
    result_.clear();
}

void TFRM_Inp::Confirm() {
    // The first answer wins; later clicks or keys are ignored. Confirm is refused during shutdown,
    // while Cancel is not.
    if (!isVisible() || answered_ || TheDialogGate().ShuttingDown()) {
        return;
    }
    answered_ = true;
    cancelled_ = false;
    result_ = ToText8(field_->text());
    DialogsWake();
}

void TFRM_Inp::Cancel() {
    if (!isVisible() || answered_) {
        return;
    }
    answered_ = true;
    cancelled_ = true;
    DialogsWake();
}

bool TFRM_Inp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        DlgKey key = DlgKey::kOther;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            key = DlgKey::kEnter;
        } else if (e->key() == Qt::Key_Escape) {
            key = DlgKey::kEscape;
        }
        switch (InpKeyActionOf(key)) {
            case InpKeyAction::kConfirm:
                Confirm();
                // Returning true consumes Enter or Escape, so the line edit never sees them.
                return true;
            case InpKeyAction::kCancel:
                Cancel();
                return true;
            case InpKeyAction::kNone:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFRM_Inp::closeEvent(QCloseEvent* event) {
    // Closing the window counts as cancelling.
    Cancel();
    event->accept();
}

bool InputText(std::string_view title, std::string_view prompt, std::string& text, InputMode mode) {
    shell::DialogGate& gate = shell::TheDialogGate();
    if (gate.ShuttingDown()) {
        return false;
    }
    // TryEnter fails when the gate is already held; the user hears a key sound and gets false.
    if (!gate.TryEnter()) {
        DialogsPlaySound(shell::SND_KEY);
        return false;
    }
    bool confirmed = false;
    TFRM_Inp* dialog = InputDialog();
    if (!dialog) {
        confirmed = FallbackInput(title, prompt, text, mode);
    } else {
        dialog->Open(title, prompt, text, mode);
        // Confirmed only when the wait succeeds and the answer was not a cancel; otherwise `text`
        // keeps its value.
        if (DialogsWait(dialog, [dialog] { return dialog->Answered(); }) && !dialog->Cancelled()) {
            confirmed = true;
            text = dialog->Result();
        }
        // InputDialog() is checked again after the wait, and the dialog is touched only while it
        // still returns one.
        if (InputDialog()) {
            dialog->ForgetResult();
            dialog->Finish();
        }
    }
    // Every path that passed TryEnter leaves the gate here.
    gate.Leave();
    return confirmed;
}

}  // namespace mzt::ui
