/*
 * Shows a question dialog with up to four buttons and waits for the answer. TFRM_Msg creates its
 * four buttons once. Open then sets their captions, font and size, picks which are visible and
 * places the window, all through the layout rules in DialogRules. Button clicks, key presses
 * filtered from the buttons and closing the window all lead to SetAnswer, which keeps only the
 * first answer and wakes the waiter. ShowMessageDialog goes through the shared dialog gate, uses a
 * toolkit message box when MessageDialog() gives no dialog, and otherwise opens the dialog and
 * waits until it is answered.
 */
#include "shell/ui/myMsg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <map>

#include "shell/DialogRules.h"
#include "shell/ShellSounds.h"
#include "shell/ui/Dialogs.h"

namespace mzt::ui {

namespace {

using namespace mzt::shell;

// Edge length in pixels of the icon, used both for the label's geometry and for the pixmap size
// requested from the style.
constexpr int kIconSize = 40;

// Uses the main window's screen, or the primary screen when there is no main window; gives an
// empty size when neither exists.
shell::DlgSize ScreenSize(QWidget* mainWindow) {
    QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return {};
    }
    QRect g = screen->geometry();
    return {g.width(), g.height()};
}

// With no main window this gives an empty rectangle, which the scaling and centring helpers
// receive unchanged.
shell::DlgRect MainRect(QWidget* mainWindow) {
    if (!mainWindow) {
        return {};
    }
    QRect g = mainWindow->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
}

// Any icon value not listed, kNone included, maps to the question pixmap; Open asks for a pixmap
// only when the icon is not kNone.
QStyle::StandardPixmap PixmapOf(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::kWarning:
            return QStyle::SP_MessageBoxWarning;
        case MsgIcon::kError:
            return QStyle::SP_MessageBoxCritical;
        case MsgIcon::kInformation:
            return QStyle::SP_MessageBoxInformation;
        default:
            return QStyle::SP_MessageBoxQuestion;
    }
}

// Sets `ch` only for kChar and leaves it 0 otherwise. For example, "y" gives kChar with ch 'y',
// while Tab or an arrow key gives kOther.
shell::DlgKey KeyOf(const QKeyEvent* e, char& ch) {
    ch = 0;
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return DlgKey::kEnter;
        case Qt::Key_Space:
            return DlgKey::kSpace;
        case Qt::Key_Escape:
            return DlgKey::kEscape;
        default:
            break;
    }
    QString t = e->text();
    // Only a single printable ASCII character from 0x21 to 0x7E counts; Space was already matched
    // above as kSpace.
    if (t.size() == 1 && t[0].unicode() > 0x20 && t[0].unicode() < 0x7F) {
        ch = static_cast<char>(t[0].unicode());
        return DlgKey::kChar;
    }
    return DlgKey::kOther;
}

// Before the dialogs exist: the toolkit's message box with the same texts.
int FallbackMessage(std::string_view text, int kind, int buttons) {
    QMessageBox box;
    box.setWindowTitle(FromText8(MsgTitle(kind, ToText8(QCoreApplication::applicationName()))));
    box.setTextFormat(Qt::PlainText);
    box.setText(DisplayLines(text));
    switch (MsgIconOf(kind)) {
        case MsgIcon::kWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::kError:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::kInformation:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::kQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::kNone:
            break;
    }
    // Maps each added button to its answer. If the box closes without one of these buttons, the
    // lookup fails and the result is kAnswerCancel.
    std::map<QAbstractButton*, int> answers;
    QPushButton* cancel = nullptr;
    // Buttons are added in the order Yes, No, Ok, Cancel. Only Cancel gets the reject role and
    // becomes the escape button.
    for (int bit : {kBtnYes, kBtnNo, kBtnOk, kBtnCancel}) {
        if (buttons & bit) {
            QPushButton* b = box.addButton(
                FromText8(MsgButtonCaption(bit)),
                bit == kBtnCancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
            answers[b] = MsgButtonAnswer(bit);
            if (bit == kBtnCancel) {
                cancel = b;
            }
        }
    }
    if (cancel) {
        box.setEscapeButton(cancel);
    }
    box.exec();
    auto it = answers.find(box.clickedButton());
    return it != answers.end() ? it->second : kAnswerCancel;
}

}  // namespace

TFRM_Msg::TFRM_Msg(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint),
      icon_(new QLabel(this)),
      text_(new QLabel(this)),
      yes_(new QPushButton(this)),
      no_(new QPushButton(this)),
      ok_(new QPushButton(this)),
      cancel_(new QPushButton(this)) {
    // Child widgets are parented to this window, so they live and die with it.
    setObjectName(QStringLiteral("TFRM_Msg"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon_->setGeometry(8, 8, kIconSize, kIconSize);
    for (QPushButton* b : {yes_, no_, ok_, cancel_}) {
        // Keys on the buttons are decided in eventFilter through MsgKeyAnswer, so the buttons must
        // not act as defaults of their own.
        b->setAutoDefault(false);
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this,
                [this, b] { SetAnswer(MsgButtonAnswer(BitOf(b))); });
    }
    // Tab moves through the buttons in the order No, Cancel, Yes, Ok.
    setTabOrder(no_, cancel_);
    setTabOrder(cancel_, yes_);
    setTabOrder(yes_, ok_);
    hide();
}

QPushButton* TFRM_Msg::Button(int bit) const {
    switch (bit) {
        case kBtnYes:
            return yes_;
        case kBtnNo:
            return no_;
        case kBtnOk:
            return ok_;
        case kBtnCancel:
            return cancel_;
        default:
            return nullptr;
    }
}

// Gives 0 for any object that is not one of the four buttons; eventFilter passes such objects on
// untouched.
int TFRM_Msg::BitOf(QObject* button) const {
    for (int bit : {kBtnYes, kBtnNo, kBtnOk, kBtnCancel}) {
        if (Button(bit) == button) {
            return bit;
        }
    }
    return 0;
}

void TFRM_Msg::Open(std::string_view text, int kind, int buttons) {
    // Clears the previous question's answer so that a waiter cannot read a stale one.
    answered_ = false;
    answer_ = kAnswerNone;
    // Drops unknown bits. For example, 0x13 keeps only Yes|No (0x03).
    buttons_ = buttons & (kBtnYes | kBtnNo | kBtnOk | kBtnCancel);

    for (int bit : {kBtnYes, kBtnNo, kBtnOk, kBtnCancel}) {
        Button(bit)->setText(FromText8(MsgButtonCaption(bit)));
    }
    setWindowTitle(FromText8(MsgTitle(kind, ToText8(QCoreApplication::applicationName()))));

    QWidget* main = parentWidget();
    DlgSize screen = ScreenSize(main);
    DlgRect mainRect = MainRect(main);
    DlgScale scale = DlgScaleFor({mainRect.width, mainRect.height}, screen);

    QFont f = font();
    f.setPointSize(scale.fontPoints);
    text_->setFont(f);
    for (int bit : {kBtnYes, kBtnNo, kBtnOk, kBtnCancel}) {
        Button(bit)->setFont(f);
    }

    MsgIcon icon = MsgIconOf(kind);
    bool hasIcon = icon != MsgIcon::kNone;
    if (hasIcon) {
        icon_->setPixmap(style()->standardIcon(PixmapOf(icon)).pixmap(kIconSize, kIconSize));
    }
    icon_->setVisible(hasIcon);

    QString shown = DisplayLines(MsgPrepareText(text));
    text_->setText(shown);
    MsgTextArea area = MsgTextAreaFor(scale.width, hasIcon);
    // The measuring rectangle is very tall so the wrapped height is never clipped, and its width
    // is at least 1.
    int textHeight = QFontMetrics(f)
                         .boundingRect(QRect(0, 0, std::max(1, area.width), 1 << 20),
                                       Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shown)
                         .height();

    MsgLayout layout = MsgLayoutFor(scale, screen.height, hasIcon, buttons_, textHeight);
    text_->setGeometry(layout.text.x, layout.text.y, layout.text.width, layout.text.height);
    QPalette pal = palette();
    // Above user level 2 the text area is painted with a yellow background.
    if (DialogsUserLevel() > 2) {
        pal.setColor(QPalette::Window, Qt::yellow);
    }
    text_->setAutoFillBackground(true);
    text_->setPalette(pal);

    // Hides all four buttons first, so a button from an earlier question stays hidden unless this
    // layout lists it again.
    for (int bit : {kBtnYes, kBtnNo, kBtnOk, kBtnCancel}) {
        Button(bit)->setVisible(false);
    }
    for (const auto& [bit, r] : layout.buttons) {
        QPushButton* b = Button(bit);
        b->setGeometry(r.x, r.y, r.width, r.height);
        b->setVisible(true);
    }

    int x = 0, y = 0;
    // Centring uses heightForCentre, while the window gets the fixed size clientHeight.
    DlgCentre(mainRect, {scale.width, layout.heightForCentre}, screen, x, y);
    setFixedSize(scale.width, layout.clientHeight);
    move(x, y);
    show();
    raise();
    activateWindow();
    // Button gives nullptr for a bit it does not know; in that case focus is left where it is.
    if (QPushButton* first = Button(MsgInitialFocus(buttons_))) {
        first->setFocus(Qt::OtherFocusReason);
    }
}

void TFRM_Msg::Finish() {
    hide();
}

void TFRM_Msg::SetAnswer(int answer) {
    // Only the first answer to a visible dialog counts, and nothing is recorded during shutdown.
    // For example, a click arriving after Escape has answered does nothing.
    if (!isVisible() || answered_ || shell::TheDialogGate().ShuttingDown()) {
        return;
    }
    answered_ = true;
    answer_ = answer;
    DialogsWake();
}

bool TFRM_Msg::eventFilter(QObject* watched, QEvent* event) {
    int bit = BitOf(watched);
    if (bit == 0) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyRelease) {
        // Space would click the button on release; the press decides.
        return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    }
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* e = static_cast<QKeyEvent*>(event);
    char ch = 0;
    DlgKey key = KeyOf(e, ch);
    if (key == DlgKey::kOther) {
        return QWidget::eventFilter(watched, event);  // Tab and arrows move the focus
    }
    // A key that MsgKeyAnswer does not map still returns true, so the button never handles it
    // itself.
    if (std::optional<int> answer = MsgKeyAnswer(buttons_, bit, key, ch)) {
        SetAnswer(*answer);
    }
    return true;
}

void TFRM_Msg::Dismiss() {
    SetAnswer(kAnswerCancel);
}

// Closing the window counts as Cancel; the event is accepted so the window closes.
void TFRM_Msg::closeEvent(QCloseEvent* event) {
    SetAnswer(kAnswerCancel);
    event->accept();
}

int ShowMessageDialog(std::string_view text, int kind, int buttons) {
    shell::DialogGate& gate = shell::TheDialogGate();
    // During shutdown nothing is shown and the answer is kAnswerNone.
    if (gate.ShuttingDown()) {
        return shell::kAnswerNone;
    }
    // While another dialog holds the gate, a key sound plays and the question counts as cancelled.
    if (!gate.TryEnter()) {
        DialogsPlaySound(shell::SND_KEY);
        return shell::kAnswerCancel;
    }
    int answer = shell::kAnswerNone;
    TFRM_Msg* dialog = MessageDialog();
    if (!dialog) {
        answer = FallbackMessage(text, kind, buttons);
    } else {
        dialog->Open(text, kind, buttons);
        // When DialogsWait returns false, the answer stays kAnswerNone.
        if (DialogsWait(dialog, [dialog] { return dialog->Answered(); })) {
            answer = dialog->Answer();
        }
        // MessageDialog() is asked again after the wait, and Finish runs only if it still gives a
        // dialog.
        if (MessageDialog()) {
            dialog->Finish();
        }
    }
    // Every path that entered the gate leaves it here.
    gate.Leave();
    return answer;
}

}  // namespace mzt::ui
