#include "shell/ui/AccessPrompt.h"

#include "shell/DiagDump.h"
#include "shell/Shell.h"
#include "shell/ui/myInp.h"

namespace mzt::ui {

bool AskAccessWord(shell::Shell& shell) {
    return shell::AskAccessWord(
        shell.GetSettings().accessWord,
        [](std::string_view caption, std::string_view prompt, std::string& answer) {
            return InputText(caption, prompt, answer, InputMode::kMasked);
        },
        [&shell](int sound) { shell.PlaySound(sound); });
}

}  // namespace mzt::ui
