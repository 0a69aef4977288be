// The service access word prompt in the program: the shell's masked input
// dialog, asked from the device side, the word from the settings.
#pragma once

namespace mzt::shell {
class Shell;
class DialogBridge;
}  // namespace mzt::shell

namespace mzt::ui {

// On the device thread: true when the user typed the service access word
// (any letter case).
bool AskAccessWord(shell::Shell& shell, shell::DialogBridge& questions);

}  // namespace mzt::ui
