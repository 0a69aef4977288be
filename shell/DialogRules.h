// The rules of the message and input dialogs that do not need a window:
// kinds, buttons, answers, fixed captions, shortcut letters, sizes and
// layout, keys, and the gate that lets one question be asked at a time.
// Texts are 8-bit (Windows-1252) bytes like every text of the tool.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mzt::shell {

// --- kinds ---

inline constexpr int kMsgWarning = 0;
inline constexpr int kMsgError = 1;
inline constexpr int kMsgInformation = 2;
inline constexpr int kMsgConfirmation = 3;
inline constexpr int kMsgOther = 4;

enum class MsgIcon { kNone, kWarning, kError, kInformation, kQuestion };

// Kinds outside 0..4 are treated as kind 4.
MsgIcon MsgIconOf(int kind);
// The dialog texts follow the dictionary (group 0090); without one they are
// the German texts given here.

// "Warnung", "Fehler", "Information", "Bestätigung", or `appTitle` for kind 4.
std::string MsgTitle(int kind, std::string_view appTitle);

// --- buttons and answers ---

inline constexpr int kBtnYes = 1;
inline constexpr int kBtnNo = 2;
inline constexpr int kBtnOk = 4;
inline constexpr int kBtnCancel = 8;

inline constexpr int kAnswerNone = 0;  // the wait ended because the program quits
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;  // also closing the window
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// "Ja", "Nein", "Ok", "Abbruch" for one button bit; empty for anything else.
std::string MsgButtonCaption(int button);
// 6, 7, 1, 2 for one button bit; 0 for anything else.
int MsgButtonAnswer(int button);
// The buttons of a set in placing order from the right edge leftwards:
// Ok, Cancel, No, Yes, the ones not in the set skipped.
std::vector<int> MsgButtonsRightToLeft(int buttons);
// The keyboard focus order: No, Cancel, Yes, Ok.
inline constexpr std::array<int, 4> kMsgTabOrder = {kBtnNo, kBtnCancel, kBtnYes, kBtnOk};
// The button that has the focus when the dialog opens: the first of the tab
// order in the set (No before Yes, Cancel before Ok), so that a stray Enter
// never confirms. 0 for an empty set.
int MsgInitialFocus(int buttons);

// The input dialog's buttons: the message dialog's Cancel and Ok captions.
std::string InpCancelCaption();
std::string InpOkCaption();

// --- shortcut letters ---

struct MsgShortcuts {
    char yes = 0;  // 0 = none
    char no = 0;
};
// The first character of each caption after one leading "*", upper-cased;
// none for either when both give the same letter.
MsgShortcuts MsgShortcutLetters(std::string_view yesCaption, std::string_view noCaption);

// --- keys ---

enum class DlgKey { kEnter, kSpace, kEscape, kChar, kOther };

// The answer a key gives in the message dialog while `focused` (a button
// bit) has the focus; nullopt when the key does nothing. `ch` is the
// character of a kChar key.
std::optional<int> MsgKeyAnswer(int buttons, int focused, DlgKey key, char ch = 0);

enum class InpKeyAction { kNone, kConfirm, kCancel };
// Enter in the field confirms, Escape cancels.
InpKeyAction InpKeyActionOf(DlgKey key);

// --- text ---

// A message without any CR gets two CRs appended.
std::string MsgPrepareText(std::string_view text);

// --- sizes ---

struct DlgSize {
    int width = 0;
    int height = 0;
};
struct DlgRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int Bottom() const { return y + height; }
    int Right() const { return x + width; }
    bool operator==(const DlgRect&) const = default;
};

// The scale both dialogs take from the main window.
struct DlgScale {
    double ratio = 0;  // 0.7 x main window diagonal / screen diagonal
    int width = 0;     // screen width x ratio
    int height = 0;    // screen height x ratio
    int fontPoints = 8;
};
DlgScale DlgScaleFor(DlgSize mainWindow, DlgSize screen);
// (d - 400) x 50 / 880 + 8 for the dialog diagonal d, limited to 8..30.
int DlgFontPoints(int dialogDiagonal);
// Centred over the main window, limited to 0..screen width and 0..screen height.
void DlgCentre(const DlgRect& mainWindow, DlgSize dialog, DlgSize screen, int& x, int& y);

// The message dialog's text area before its height is known.
struct MsgTextArea {
    int left = 0;
    int top = 8;
    int width = 0;
};
MsgTextArea MsgTextAreaFor(int dialogWidth, bool icon);

struct MsgLayout {
    int heightForCentre = 0;  // H: text height / 0.7 within 150..screen height
    int clientHeight = 0;     // the final client height
    DlgRect text;
    int buttonWidth = 0;
    int buttonHeight = 0;
    int gap = 0;
    // Visible buttons (bit and place), right to left.
    std::vector<std::pair<int, DlgRect>> buttons;
};
// `textHeight` is the height of the text wrapped at the text area's width.
MsgLayout MsgLayoutFor(const DlgScale& scale, int screenHeight, bool icon, int buttons,
                       int textHeight);

struct InpLayout {
    DlgRect prompt;
    DlgRect field;
    DlgRect cancel;
    DlgRect ok;
    int clientHeight = 0;
};
// `promptHeight` is the prompt's height wrapped at 85 % of the width;
// `fieldHeight` the input field's height in the dialog's font.
InpLayout InpLayoutFor(const DlgScale& scale, int promptHeight, int fieldHeight);

// --- one question at a time ---

// Counts the open dialogs and refuses a second question while one waits.
// Shutting down ends every wait and refuses every new question.
class DialogGate {
  public:
    // True when the caller may ask; the count is then raised until Leave.
    bool TryEnter();
    void Leave();
    int OpenCount() const { return open_; }

    void BeginShutdown() { shuttingDown_ = true; }
    bool ShuttingDown() const { return shuttingDown_.load(); }
    void Reset() {
        open_ = 0;
        shuttingDown_ = false;
    }

  private:
    // Read by the main cycle on the device thread.
    std::atomic<int> open_{0};
    std::atomic<bool> shuttingDown_{false};
};

// The program's gate; the main cycle reads its count to slow down.
DialogGate& TheDialogGate();
// The number of message and input dialogs waiting for an answer.
int DialogsOpenCount();

}  // namespace mzt::shell
