/*
 * Turns message and input dialog settings into captions, answers, key results and pixel layouts
 * without any window, and keeps the process-wide gate that counts open dialogs. Captions come from
 * DictText with German fallbacks. MsgKeyAnswer builds on MsgButtonAnswer and MsgShortcutLetters.
 * Both layout functions start from the DlgScale that DlgScaleFor derives from the main window and
 * screen sizes.
 */
#include "shell/DialogRules.h"

#include <algorithm>
#include <cmath>

#include "common/Ascii.h"
#include "shell/Dictionary.h"

namespace mzt::shell {

namespace {

// Drops the fraction. The small allowance keeps products such as 800 x 0.7
// from falling just below the whole number they stand for.
int Cut(double v) {
    // A product meant as 560 that comes out as 559.9999999 is cut to 560, not 559; negative values
    // are nudged away from zero the same way.
    return static_cast<int>(std::trunc(v + (v >= 0 ? 1e-9 : -1e-9)));
}

// `percent` % of a non-negative size, fraction dropped.
int Pct(int value, int percent) {
    // Integer arithmetic, so the fraction is lost: Pct(150, 15) is 2250 / 100 = 22.
    return value * percent / 100;
}

double Diagonal(DlgSize s) {
    return std::sqrt(static_cast<double>(s.width) * s.width +
                     static_cast<double>(s.height) * s.height);
}

}  // namespace

// Any kind not listed, kMsgOther and out-of-range values alike, gets no icon.
MsgIcon MsgIconOf(int kind) {
    switch (kind) {
        case kMsgWarning:
            return MsgIcon::kWarning;
        case kMsgError:
            return MsgIcon::kError;
        case kMsgInformation:
            return MsgIcon::kInformation;
        case kMsgConfirmation:
            return MsgIcon::kQuestion;
        default:
            return MsgIcon::kNone;
    }
}

std::string MsgTitle(int kind, std::string_view appTitle) {
    switch (kind) {
        case kMsgWarning:
            return DictText(0x00900014, "Warnung");
        case kMsgError:
            return DictText(0x00900015, "Fehler");
        case kMsgInformation:
            return DictText(0x00900016, "Information");
        case kMsgConfirmation:
            return DictText(0x00900017, "Best\xE4tigung");
        default:
            return std::string(appTitle);
    }
}

std::string MsgButtonCaption(int button) {
    switch (button) {
        case kBtnYes:
            return DictText(0x00900010, "Ja");
        case kBtnNo:
            return DictText(0x00900011, "Nein");
        case kBtnOk:
            return DictText(0x00900012, "Ok");
        case kBtnCancel:
            return DictText(0x00900013, "Abbruch");
        default:
            return {};
    }
}

std::string InpOkCaption() {
    return MsgButtonCaption(kBtnOk);
}

std::string InpCancelCaption() {
    return MsgButtonCaption(kBtnCancel);
}

int MsgButtonAnswer(int button) {
    switch (button) {
        case kBtnYes:
            return kAnswerYes;
        case kBtnNo:
            return kAnswerNo;
        case kBtnOk:
            return kAnswerOk;
        case kBtnCancel:
            return kAnswerCancel;
        default:
            return kAnswerNone;
    }
}

// A fixed list sets the order, not the bit values: Yes|No|Cancel (11) gives Cancel, No, Yes.
std::vector<int> MsgButtonsRightToLeft(int buttons) {
    std::vector<int> out;
    for (int b : {kBtnOk, kBtnCancel, kBtnNo, kBtnYes}) {
        if (buttons & b) {
            out.push_back(b);
        }
    }
    return out;
}

// For Yes|No (3) the focus starts on No; for Ok|Cancel (12) it starts on Cancel.
int MsgInitialFocus(int buttons) {
    for (int b : kMsgTabOrder) {
        if (buttons & b) {
            return b;
        }
    }
    return 0;
}

// A leading '*' is skipped because DictCompose puts one before found texts when the star option is
// on; the shortcut is then still the caption's first letter.
MsgShortcuts MsgShortcutLetters(std::string_view yesCaption, std::string_view noCaption) {
    auto letter = [](std::string_view caption) -> char {
        if (!caption.empty() && caption.front() == '*') {
            caption.remove_prefix(1);
        }
        return caption.empty() ? 0 : common::UpperAscii(caption.front());
    };
    MsgShortcuts s{letter(yesCaption), letter(noCaption)};
    // Equal letters, two empty captions included, would be ambiguous, so neither button gets a
    // shortcut.
    if (s.yes == s.no) {
        s = {};
    }
    return s;
}

std::optional<int> MsgKeyAnswer(int buttons, int focused, DlgKey key, char ch) {
    // A focused value that is not one button bit of the set makes every key do nothing.
    if ((buttons & focused) == 0 || MsgButtonAnswer(focused) == kAnswerNone) {
        return std::nullopt;  // no button has the focus
    }
    switch (key) {
        case DlgKey::kEnter:
        case DlgKey::kSpace:
            return MsgButtonAnswer(focused);
        case DlgKey::kEscape:
            // Escape answers only when the set has Cancel; it never stands in for No.
            if (buttons & kBtnCancel) {
                return kAnswerCancel;
            }
            return std::nullopt;
        case DlgKey::kChar: {
            MsgShortcuts s =
                MsgShortcutLetters(MsgButtonCaption(kBtnYes), MsgButtonCaption(kBtnNo));
            char up = common::UpperAscii(ch);
            // The up != 0 test keeps a NUL character from matching a shortcut that is none.
            if (up != 0 && (buttons & kBtnYes) && up == s.yes) {
                return kAnswerYes;
            }
            if (up != 0 && (buttons & kBtnNo) && up == s.no) {
                return kAnswerNo;
            }
            return std::nullopt;
        }
        case DlgKey::kOther:
            break;
    }
    return std::nullopt;
}

InpKeyAction InpKeyActionOf(DlgKey key) {
    switch (key) {
        case DlgKey::kEnter:
            return InpKeyAction::kConfirm;
        case DlgKey::kEscape:
            return InpKeyAction::kCancel;
        default:
            return InpKeyAction::kNone;
    }
}

std::string MsgPrepareText(std::string_view text) {
    std::string out(text);
    // Text that already holds a CR is left as it is.
    if (out.find('\r') == std::string::npos) {
        out += "\r\r";
    }
    return out;
}

int DlgFontPoints(int dialogDiagonal) {
    // A diagonal of 840 gives 440 x 50 / 880 + 8 = 33, which is limited to 30; a diagonal of 400
    // or less gives 8.
    int pt = Cut((dialogDiagonal - 400) * 50.0 / 880.0 + 8.0);
    return std::clamp(pt, 8, 30);
}

DlgScale DlgScaleFor(DlgSize mainWindow, DlgSize screen) {
    DlgScale s;
    double screenDiag = Diagonal(screen);
    // A main window of 1000 x 750 (diagonal 1250) on a 2000 x 1500 screen (diagonal 2500) gives
    // ratio 0.35 and a dialog of 700 x 525. A zero-sized screen gives ratio 0, a 0 x 0 dialog and
    // 8 points.
    s.ratio = screenDiag > 0 ? 0.7 * Diagonal(mainWindow) / screenDiag : 0.0;
    s.width = Cut(screen.width * s.ratio);
    s.height = Cut(screen.height * s.ratio);
    s.fontPoints = DlgFontPoints(Cut(Diagonal({s.width, s.height})));
    return s;
}

void DlgCentre(const DlgRect& mainWindow, DlgSize dialog, DlgSize screen, int& x, int& y) {
    // Halving is integer; a dialog wider than the main window lands left of it, and the clamp
    // below stops it at 0.
    x = mainWindow.x + (mainWindow.width - dialog.width) / 2;
    y = mainWindow.y + (mainWindow.height - dialog.height) / 2;
    x = std::clamp(x, 0, std::max(0, screen.width));
    y = std::clamp(y, 0, std::max(0, screen.height));
}

MsgTextArea MsgTextAreaFor(int dialogWidth, bool icon) {
    MsgTextArea a;
    a.left = icon ? 56 : 8;
    a.top = 8;
    // Keeps a right margin of 8, and is never negative for a very narrow dialog.
    a.width = std::max(0, dialogWidth - a.left - 8);
    return a;
}

MsgLayout MsgLayoutFor(const DlgScale& scale, int screenHeight, bool icon, int buttons,
                       int textHeight) {
    MsgLayout l;
    MsgTextArea area = MsgTextAreaFor(scale.width, icon);
    l.text = {area.left, area.top, area.width, textHeight};

    // A text height of 140 gives 200; a height of 70 gives 100, which is raised to 150.
    int h = textHeight * 10 / 7;  // text height / 0.7
    h = std::max(h, 150);
    h = std::min(h, screenHeight);
    l.heightForCentre = h;

    // With H 200 and ratio 0.35 this is max(40, Cut(33.75) = 33) = 40.
    l.buttonHeight = std::max(Pct(h, 20), Cut(scale.ratio * 25 + 25));
    std::vector<int> order = MsgButtonsRightToLeft(buttons);
    // The width share by button count; order.size() stays within 0..4 because only four bits are
    // read.
    static constexpr int kShare[] = {0, 35, 30, 25, 20};
    l.buttonWidth = Pct(scale.width, kShare[order.size()]);
    l.gap = Pct(h, 5);

    int textBottom = l.text.Bottom();
    // Adds 10 % of H above the buttons and leaves 5 % of H below them.
    l.clientHeight = textBottom + Pct(h, 15) + l.buttonHeight;
    int top = textBottom + Pct(h, 10);
    int right = scale.width - l.gap;
    // Each button goes left of the one before, a gap apart, starting a gap in from the right edge.
    for (int b : order) {
        DlgRect r{right - l.buttonWidth, top, l.buttonWidth, l.buttonHeight};
        l.buttons.emplace_back(b, r);
        right = r.x - l.gap;
    }
    return l;
}

InpLayout InpLayoutFor(const DlgScale& scale, int promptHeight, int fieldHeight) {
    InpLayout l;
    int w = scale.width;
    int h = scale.height;
    // The prompt and the field span 85 % of the width, centred, with margins of 5 % of the height.
    int inner = Pct(w, 85);
    int margin = Pct(h, 5);
    l.prompt = {(w - inner) / 2, margin, inner, promptHeight};
    l.field = {(w - inner) / 2, l.prompt.Bottom() + margin, inner, fieldHeight};
    int bw = Pct(w, 25);
    int bh = std::max(Pct(h, 15), Cut(scale.ratio * 15 + 15));
    int top = l.field.Bottom() + margin;
    // Cancel and Ok sit at fixed 35 % and 70 % of the width and are each 25 % wide, so Ok ends 5 %
    // before the right edge.
    l.cancel = {Pct(w, 35), top, bw, bh};
    l.ok = {Pct(w, 70), top, bw, bh};
    l.clientHeight = top + bh + margin;
    return l;
}

bool DialogGate::TryEnter() {
    // While the count is above 0 a second TryEnter fails; after BeginShutdown every TryEnter fails
    // until Reset.
    if (shuttingDown_ || open_ > 0) {
        return false;
    }
    ++open_;
    return true;
}

void DialogGate::Leave() {
    // An unmatched Leave keeps the count at 0 instead of making it negative.
    if (open_ > 0) {
        --open_;
    }
}

DialogGate& TheDialogGate() {
    // A function-local static, built on first use and shared by every caller.
    static DialogGate gate;
    return gate;
}

int DialogsOpenCount() {
    return TheDialogGate().OpenCount();
}

}  // namespace mzt::shell
