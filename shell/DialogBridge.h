// Questions the device side asks the user. The device thread hands the
// question to the window thread, which shows the message or input dialog,
// and waits for the answer; the main cycle keeps ticking meanwhile (slowly,
// as the open question counts as an open dialog). When the program quits,
// or the link the question was asked on is lost, the wait ends at once with
// the answer Cancel.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/DeviceThread.h"

namespace mzt::shell {

struct DialogRequest {
    enum class Kind { kMessage, kInput };
    Kind kind = Kind::kMessage;
    std::string text;  // the message, or the input dialog's prompt
    std::string title;
    int messageKind = 0;
    int buttons = 0;
    std::string input;  // the input dialog's initial text
    bool masked = false;
};

struct DialogReply {
    int answer = 0;          // message dialog
    bool confirmed = false;  // input dialog
    std::string text;
};

class DialogBridge {
  public:
    // Shows `request` on the window thread and calls `reply` once with the
    // answer (from any thread).
    using Show = std::function<void(DialogRequest request, std::function<void(DialogReply)> reply)>;

    DialogBridge(DeviceThread& thread, Show show);

    // On the device thread. The answer as ShowMessageDialog gives it; 2
    // (Cancel) when the program quits meanwhile.
    int Message(std::string_view text, int kind, int buttons);
    // On the device thread. True when confirmed; the text is then the
    // entered text, else it stays as it was.
    bool Input(std::string_view title, std::string_view prompt, std::string& text, bool masked);

    // Questions asked and not answered yet.
    int OpenCount() const { return open_.load(); }

    // A question belongs to the link it was asked on: `link` gives the
    // shell's link count (Shell::WatchLink, asked on the device thread
    // while the question waits); when it moves on, the question is closed
    // with `dismiss` (any thread) and answered Cancel, whatever the user
    // typed, so that nothing meant for one device reaches another.
    void SetLinkWatch(std::function<uint64_t()> link, std::function<void()> dismiss);

  private:
    DialogReply Ask(DialogRequest request);

    DeviceThread& thread_;
    Show show_;
    std::function<uint64_t()> link_;
    std::function<void()> dismiss_;
    std::atomic<int> open_{0};
};

}  // namespace mzt::shell
