/*
 * Turns SIGTERM, SIGHUP and SIGINT into one call of the quit function on the window thread. The
 * handler counts each signal and writes its number into a nonblocking pipe. A socket notifier on
 * the pipe's read end drains the pipe and calls quit. The destructor puts back the default
 * handlers before it closes the pipe, so no handler is left writing to a closed descriptor.
 */
#include "shell/ui/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <csignal>

namespace mzt::ui {

namespace {

// The handler only writes a byte into a pipe that the window thread
// watches; everything else happens there.
int gPipe[2] = {-1, -1};
std::atomic<int> gSignals{0};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void OnQuitSignal(int signal) {
    // fetch_add returns the count before this signal, so every signal after the first exits at
    // once with 128 plus its number, for example 130 for SIGINT.
    if (gSignals.fetch_add(1) > 0) {
        ::_exit(128 + signal);
    }
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {}

QuitSignals::~QuitSignals() {
    if (!installed_) {
        return;
    }
    struct sigaction dflt {};
    dflt.sa_handler = SIG_DFL;
    sigemptyset(&dflt.sa_mask);
    for (int s : kSignals) {
        ::sigaction(s, &dflt, nullptr);
    }
    delete notifier_;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

bool QuitSignals::Install() {
    // An open pipe means another object holds the handlers, so a second Install fails without
    // touching them.
    if (installed_ || gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    gSignals = 0;
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Reads until the nonblocking pipe is empty, so several signals that arrive before one
        // wakeup give a single quit call.
        while (::read(gPipe[0], &byte, 1) == 1) {
        }
        if (quit_) {
            quit_();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) {
        ::sigaction(s, &action, nullptr);
    }
    installed_ = true;
    return true;
}

int QuitSignals::Count() {
    return gSignals.load();
}

}  // namespace mzt::ui
