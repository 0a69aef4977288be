#include "shell/ui/Dialogs.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <array>

#include "shell/DialogRules.h"
#include "shell/ui/myInp.h"
#include "shell/ui/myMsg.h"

namespace mzt::ui {

namespace {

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

// Windows-1252 0x80..0x9F; 0 where the code page has no character.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

void DialogsCreate(QWidget* mainWindow) {
    DialogsState& s = State();
    DialogsDestroy();
    s.mainWindow = mainWindow;
    s.msg = new TFRM_Msg(mainWindow);
    s.inp = new TFRM_Inp(mainWindow);
}

void DialogsDestroy() {
    DialogsState& s = State();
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

QString FromText8(std::string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F) {
            char16_t u = kHigh[b - 0x80];
            out += QChar(u != 0 ? u : char16_t(b));
        } else {
            out += QChar(char16_t(b));
        }
    }
    return out;
}

std::string ToText8(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar qc : text) {
        char16_t u = qc.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += static_cast<char>(u);
            continue;
        }
        char mapped = '?';
        if (u >= 0x80 && u <= 0x9F && kHigh[u - 0x80] == 0) {
            mapped = static_cast<char>(u);  // a byte the code page leaves unassigned
        }
        for (size_t i = 0; i < kHigh.size(); ++i) {
            if (kHigh[i] != 0 && kHigh[i] == u) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += mapped;
    }
    return out;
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
    State().loop = &loop;
    // The loop also ends when the dialog goes away or the application quits.
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    State().loop = nullptr;
    return guard && answered();
}

void DialogsWake() {
    if (State().loop) {
        State().loop->quit();
    }
}

}  // namespace mzt::ui
