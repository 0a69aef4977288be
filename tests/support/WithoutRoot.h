// Runs a piece of a test in a child process that has no root rights, so
// that file permissions apply: as the user "nobody" when the tests run as
// root (root opens any file whatever its mode), as the same user otherwise.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace mzt::test {

// Gives up root in this process: the groups, then the group and the user of
// "nobody". False when that is not possible. Without root nothing changes.
inline bool DropRoot() {
    if (::geteuid() != 0) {
        return true;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        return false;
    }
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
           ::setuid(nobody->pw_uid) == 0 && ::geteuid() != 0;
}

// `body` runs in a forked child without root; its result comes back to the
// caller. nullopt when the child could not give up root or did not finish.
inline std::optional<std::string> RunWithoutRoot(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (!DropRoot()) {
            ::_exit(2);
        }
        const std::string result = body();
        const char* p = result.data();
        size_t left = result.size();
        while (left > 0) {
            const ssize_t w = ::write(fds[1], p, left);
            if (w <= 0) {
                ::_exit(3);
            }
            p += w;
            left -= static_cast<size_t>(w);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buf[1024];
    for (ssize_t r; (r = ::read(fds[0], buf, sizeof buf)) > 0;) {
        result.append(buf, static_cast<size_t>(r));
    }
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return result;
}

}  // namespace mzt::test
