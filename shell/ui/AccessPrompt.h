// The service access word prompt in the program: the shell's masked input
// dialog, the word from the settings.
#pragma once

namespace mzt::shell {
class Shell;
}

namespace mzt::ui {

// True when the user typed the service access word (any letter case).
bool AskAccessWord(shell::Shell& shell);

}  // namespace mzt::ui
