/*
 * Each thread keeps its side mark in a thread-local variable that SetThreadRole writes and
 * ExpectThreadRole compares with the side a function names. Only when both sides are marked and
 * differ, in a build with MZT_THREAD_CHECKS, are both side names and the function printed to
 * stderr before the program aborts.
 */
#include "common/ThreadRole.h"

#include <cstdio>
#include <cstdlib>

namespace mzt::common {

namespace {

// Every thread starts unmarked, so only threads that call SetThreadRole are ever checked.
thread_local ThreadRole tRole = ThreadRole::kAny;

const char* RoleName(ThreadRole role) {
    switch (role) {
        case ThreadRole::kDevice:
            return "the device thread";
        case ThreadRole::kWindow:
            return "the window thread";
        case ThreadRole::kAny:
            break;
    }
    return "an unmarked thread";
}

}  // namespace

void SetThreadRole(ThreadRole role) {
    tRole = role;
}

ThreadRole CurrentThreadRole() {
    return tRole;
}

bool ThreadChecksOn() {
#ifdef MZT_THREAD_CHECKS
    return true;
#else
    return false;
#endif
}

void ExpectThreadRole(ThreadRole role, const char* function) {
    if (!ThreadChecksOn() || tRole == ThreadRole::kAny || role == ThreadRole::kAny ||
        tRole == role) {
        return;
    }
    std::fprintf(stderr, "mzt: thread check failed: %s belongs to %s but was called on %s\n",
                 function, RoleName(role), RoleName(tRole));
    // The message is flushed before abort so that it is not lost with the process.
    std::fflush(stderr);
    std::abort();
}

}  // namespace mzt::common
