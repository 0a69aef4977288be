/*
 * Carries a question from the device thread to the window thread through the Show callback, then
 * blocks the device thread in DeviceThread::WaitUntil. The wait ends when the reply arrives, when
 * the wait gives up or when the link count moves on. Message and Input both build a DialogRequest
 * and go through Ask. A shared Pending record holds the reply, so the callback may still run after
 * Ask has returned.
 */
#include "shell/DialogBridge.h"

#include <memory>
#include <mutex>

#include "shell/DialogRules.h"

namespace mzt::shell {

namespace {

// Shared by Ask and the reply callback through a shared_ptr; answered turns true once, and every
// later reply is dropped.
struct Pending {
    std::mutex mutex;
    bool answered = false;
    DialogReply reply;
};

}  // namespace

DialogBridge::DialogBridge(DeviceThread& thread, Show show)
    : thread_(thread), show_(std::move(show)) {}

DialogReply DialogBridge::Ask(DialogRequest request) {
    DialogReply cancelled;
    cancelled.answer = kAnswerCancel;
    if (!show_ || thread_.Stopping()) {
        return cancelled;
    }
    // The link count when the question is asked; without a link watch this is 0 and linkLost is
    // always false.
    const uint64_t link = link_ ? link_() : 0;
    const auto linkLost = [this, link] { return link_ && link_() != link; };
    auto pending = std::make_shared<Pending>();
    ++open_;
    DeviceThread* thread = &thread_;
    // Only the first reply is stored; Wake makes the waiting predicate run again.
    show_(std::move(request), [pending, thread](DialogReply reply) {
        {
            const std::lock_guard<std::mutex> lock(pending->mutex);
            if (pending->answered) {
                return;
            }
            pending->answered = true;
            pending->reply = std::move(reply);
        }
        thread->Wake();
    });
    bool lost = false;
    const bool answered = thread_.WaitUntil([&pending, &lost, &linkLost] {
        if (linkLost()) {
            lost = true;
            return true;
        }
        const std::lock_guard<std::mutex> lock(pending->mutex);
        return pending->answered;
    });
    // Marking the record answered turns a reply that comes after the link was lost into a no-op.
    if (lost) {
        {
            // A late answer is dropped.
            const std::lock_guard<std::mutex> lock(pending->mutex);
            pending->answered = true;
        }
        if (dismiss_) {
            dismiss_();
        }
    }
    --open_;
    // A false WaitUntil result and a lost link both give Cancel, and open_ has already been
    // lowered in either case.
    if (!answered || lost) {
        return cancelled;
    }
    const std::lock_guard<std::mutex> lock(pending->mutex);
    return std::move(pending->reply);
}

void DialogBridge::SetLinkWatch(std::function<uint64_t()> link, std::function<void()> dismiss) {
    link_ = std::move(link);
    dismiss_ = std::move(dismiss);
}

int DialogBridge::Message(std::string_view text, int kind, int buttons) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::kMessage;
    request.text = std::string(text);
    request.messageKind = kind;
    request.buttons = buttons;
    return Ask(std::move(request)).answer;
}

bool DialogBridge::Input(std::string_view title, std::string_view prompt, std::string& text,
                         bool masked) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::kInput;
    request.title = std::string(title);
    request.text = std::string(prompt);
    request.input = text;
    request.masked = masked;
    DialogReply reply = Ask(std::move(request));
    if (!reply.confirmed) {
        return false;
    }
    // On cancel the caller's text is left untouched.
    text = std::move(reply.text);
    return true;
}

}  // namespace mzt::shell
