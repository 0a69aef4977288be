// Which side a thread works for. The device thread owns the link, the shell
// core and the page models; the window thread draws and takes the user's
// input. Entry points of either side say which side they belong to, and in
// debug and test builds a call from a thread marked for the other side ends
// the program with a message naming the function.
//
// A thread not marked (a test running the device side with the inline
// executor, the command-line program) may call either side.
#pragma once

#include <cstdint>

namespace mzt::common {

enum class ThreadRole : uint8_t { kAny, kDevice, kWindow };

// Marks the calling thread; kAny takes the mark off.
void SetThreadRole(ThreadRole role);
ThreadRole CurrentThreadRole();

// Marks the calling thread for as long as it lives and puts the earlier
// mark back afterwards.
class ScopedThreadRole {
  public:
    explicit ScopedThreadRole(ThreadRole role) : before_(CurrentThreadRole()) {
        SetThreadRole(role);
    }
    ~ScopedThreadRole() { SetThreadRole(before_); }
    ScopedThreadRole(const ScopedThreadRole&) = delete;
    ScopedThreadRole& operator=(const ScopedThreadRole&) = delete;

  private:
    ThreadRole before_;
};

// Whether this build checks the sides (debug and test builds).
bool ThreadChecksOn();

// Aborts, naming `function`, when the calling thread is marked for the other
// side than `role` and this build checks.
void ExpectThreadRole(ThreadRole role, const char* function);

}  // namespace mzt::common

// The first statement of an entry point of the device side or the window side.
#define MZT_DEVICE_SIDE() \
    ::mzt::common::ExpectThreadRole(::mzt::common::ThreadRole::kDevice, __PRETTY_FUNCTION__)
#define MZT_WINDOW_SIDE() \
    ::mzt::common::ExpectThreadRole(::mzt::common::ThreadRole::kWindow, __PRETTY_FUNCTION__)
