/*
 * Keeps the two question windows, the sound player, the user level and the running wait loop in
 * one function-local static state that every entry operation here shares. DialogsCreate replaces
 * any earlier pair of dialogs. DialogsWait runs a nested event loop that DialogsWake,
 * DialogsShutdown or the dialog's destruction ends. Once the dialog gate has begun shutting down,
 * a new wait returns false at once.
 */
#include "shell/ui/Dialogs.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include "common/ui/DeviceText.h"
#include "shell/DialogRules.h"
#include "shell/ui/myInp.h"
#include "shell/ui/myMsg.h"

namespace mzt::ui {

namespace {

// QPointer fields turn null by themselves when Qt deletes the object they watch, so a dialog or
// loop deleted elsewhere reads as absent here.
struct DialogsState {
    QPointer<QWidget> mainWindow;
    QPointer<TFRM_Msg> msg;
    QPointer<TFRM_Inp> inp;
    std::function<void(int)> sound;
    int userLevel = 0;
    QPointer<QEventLoop> loop;
};

DialogsState& State() {
    static DialogsState state;
    return state;
}

}  // namespace

void DialogsCreate(QWidget* mainWindow) {
    DialogsState& s = State();
    // Any dialogs from an earlier call are deleted first, so calling this twice still leaves
    // exactly one pair.
    DialogsDestroy();
    s.mainWindow = mainWindow;
    s.msg = new TFRM_Msg(mainWindow);
    s.inp = new TFRM_Inp(mainWindow);
}

void DialogsDestroy() {
    DialogsState& s = State();
    // Deleting a null pointer does nothing, so this is harmless before DialogsCreate or after an
    // earlier destroy.
    delete s.msg.data();
    delete s.inp.data();
    s.msg = nullptr;
    s.inp = nullptr;
}

TFRM_Msg* MessageDialog() {
    return State().msg.data();
}
TFRM_Inp* InputDialog() {
    return State().inp.data();
}
QWidget* DialogsMainWindow() {
    return State().mainWindow.data();
}

void DialogsSetSoundPlayer(std::function<void(int)> player) {
    State().sound = std::move(player);
}

void DialogsPlaySound(int soundIndex) {
    if (State().sound) {
        State().sound(soundIndex);
    }
}

void DialogsSetUserLevel(int level) {
    State().userLevel = level;
}
int DialogsUserLevel() {
    return State().userLevel;
}

void DialogsShutdown() {
    shell::TheDialogGate().BeginShutdown();
    if (State().loop) {
        State().loop->quit();
    }
}

void DialogsDismiss() {
    DialogsState& s = State();
    if (s.msg && s.msg->isVisible()) {
        s.msg->Dismiss();
    }
    if (s.inp && s.inp->isVisible()) {
        s.inp->Dismiss();
    }
}

QString FromText8(std::string_view text) {
    return common::DeviceToQString(text);
}

std::string ToText8(const QString& text) {
    return common::QStringToDevice(text);
}

QString DisplayLines(std::string_view text) {
    QString s = FromText8(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

bool DialogsWait(QWidget* dialog, const std::function<bool()>& answered) {
    if (answered()) {
        return true;
    }
    if (shell::TheDialogGate().ShuttingDown()) {
        return false;
    }
    QEventLoop loop;
    QPointer<QWidget> guard(dialog);
    // Published so that DialogsWake and DialogsShutdown can quit this very loop from outside it;
    // it is cleared again once exec returns.
    State().loop = &loop;
    // The loop also ends when the dialog goes away or the application quits.
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    State().loop = nullptr;
    // The guard is null when the dialog was destroyed during the loop, so answered() is never
    // asked of a deleted dialog; a wake or shutdown with no answer yet gives false.
    return guard && answered();
}

void DialogsWake() {
    if (State().loop) {
        State().loop->quit();
    }
}

}  // namespace mzt::ui
