// The shell's two question windows, the message dialog (TFRM_Msg, myMsg.h)
// and the input dialog (TFRM_Inp, myInp.h): their creation, the services
// they share, and the end of every wait when the program quits.
//
// How the shell uses them:
//   at start, after the main window exists:  DialogsCreate(&mainWindow);
//                                            DialogsSetSoundPlayer(play);
//                                            DialogsSetUserLevel(level);
//   anywhere:   int a = ShowMessageDialog(text, kind, buttons);   (myMsg.h)
//               bool ok = InputText(title, prompt, text);          (myInp.h)
//   main cycle: mzt::shell::DialogsOpenCount() > 0 -> slow refresh
//   on quit:    DialogsShutdown();  (before ending the event loop)
//
// Only one question is asked at a time: while one of the two dialogs waits,
// a call of either returns at once as if cancelled (2, or false with the
// text unchanged) and plays SND_KEY. After DialogsShutdown every waiting
// call returns (0, or false with the text unchanged) and new calls return
// the same at once.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

class QWidget;
class QEventLoop;

namespace mzt::ui {

class TFRM_Msg;
class TFRM_Inp;

// Creates both dialogs, hidden, as windows over `mainWindow` (which owns
// them). Before this, the two entry operations use the toolkit's standard
// message box and input prompt.
void DialogsCreate(QWidget* mainWindow);
// Deletes both dialogs; the entry operations fall back as before creation.
void DialogsDestroy();
TFRM_Msg* MessageDialog();
TFRM_Inp* InputDialog();
QWidget* DialogsMainWindow();

// Plays a sound by its index; none is played until this is set.
void DialogsSetSoundPlayer(std::function<void(int soundIndex)> player);
void DialogsPlaySound(int soundIndex);
// Above level 2 the texts stand on a yellow background.
void DialogsSetUserLevel(int level);
int DialogsUserLevel();

// The program is quitting: ends a running wait and refuses new questions.
void DialogsShutdown();
// Closes the open question, if any, as if cancelled.
void DialogsDismiss();

// Texts of the tool are 8-bit Windows-1252 bytes.
QString FromText8(std::string_view text);
// Characters that Windows-1252 lacks become "?".
std::string ToText8(const QString& text);
// For display: CR LF and lone CRs become line breaks.
QString DisplayLines(std::string_view text);

// Keeps processing events until `finished` is emitted by `dialog` or the
// program quits. True when the dialog finished.
bool DialogsWait(QWidget* dialog, const std::function<bool()>& answered);
// Ends the current wait (a dialog was answered).
void DialogsWake();

}  // namespace mzt::ui
