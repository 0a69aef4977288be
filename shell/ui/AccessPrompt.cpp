/*
 * Wires shell::AskAccessWord to the access word in the settings, the bridge's masked input (the
 * last Input argument) and the shell's sound player; it runs on the device thread.
 */
#include "shell/ui/AccessPrompt.h"

#include "shell/DiagDump.h"
#include "shell/DialogBridge.h"
#include "shell/Shell.h"

namespace mzt::ui {

bool AskAccessWord(shell::Shell& shell, shell::DialogBridge& questions) {
    return shell::AskAccessWord(
        shell.GetSettings().accessWord,
        [&questions](std::string_view caption, std::string_view prompt, std::string& answer) {
            return questions.Input(caption, prompt, answer, true);
        },
        [&shell](int sound) { shell.PlaySound(sound); });
}

}  // namespace mzt::ui
