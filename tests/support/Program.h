// Runs a built program of this project to its end and keeps what it wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace mzt::test {

struct ProgramRun {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `binary` with `args`, standard input at /dev/null, and collects its
// output.
// A program that writes nothing for 20 s is taken to hang: its pipes are let
// go and the wait ends with a kill.
inline ProgramRun RunProgram(const std::string& binary, const std::vector<std::string>& args) {
    ProgramRun run;
    int out[2];
    int err[2];
    if (::pipe(out) != 0) {
        return run;
    }
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    std::vector<std::string> all{binary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    bool hung = false;
    while (open > 0) {
        if (::poll(fds, 2, 20000) <= 0) {
            hung = true;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buf[4096];
            const ssize_t r = ::read(fds[k].fd, buf, sizeof buf);
            if (r <= 0) {
                fds[k].fd = -1;
                --open;
            } else {
                (k == 0 ? run.out : run.err).append(buf, static_cast<size_t>(r));
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    if (child > 0) {
        if (hung) {
            ::kill(child, SIGKILL);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) == child && WIFEXITED(status) && !hung) {
            run.status = WEXITSTATUS(status);
        }
    }
    return run;
}

}  // namespace mzt::test
