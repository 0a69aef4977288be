// The built mzt-sim as a child process of a test: its standard input is a
// pipe the test holds, the first line it prints (the terminal path) is read
// from its standard output, and ending it never waits without bound.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Program.h"

namespace mzt::test {

class SimProcess {
  public:
    // Waits for the first line and for an exit: long enough for a loaded
    // machine, short enough that a hang fails the test instead of the run.
    static constexpr int kWaitMs = 10000;

    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { Stop(); }

    // Starts `binary` with `args` and reads the first line it prints. False
    // when it could not be started or printed no line in time. With
    // `pipeErr` its standard error is kept for StandardError().
    bool Start(const std::string& binary, const std::vector<std::string>& args,
               bool pipeErr = false) {
        const Child c = Spawn(binary, args, true, pipeErr);
        pid_ = c.pid;
        stdin_ = c.in;
        stdout_ = c.out;
        stderr_ = c.err;
        if (pid_ < 0) {
            return false;
        }
        line_ = ReadLine();
        return !line_.empty();
    }

    // The first line the simulator printed: the path of its terminal.
    const std::string& Path() const { return line_; }
    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0; }

    // What the simulator wrote on standard error so far (when started with
    // `pipeErr`), after waiting until `needle` is among it or `ms` have passed.
    const std::string& StandardError(const std::string& needle = {}, int ms = 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (stderr_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            const bool found = !needle.empty() && err_.find(needle) != std::string::npos;
            pollfd p{stderr_, POLLIN, 0};
            if (::poll(&p, 1, found ? 0 : static_cast<int>(std::max<int64_t>(left, 0))) <= 0) {
                break;
            }
            char buf[4096];
            const ssize_t r = ::read(stderr_, buf, sizeof buf);
            if (r <= 0) {
                break;
            }
            err_.append(buf, static_cast<size_t>(r));
        }
        return err_;
    }

    void CloseStdin() {
        if (stdin_ >= 0) {
            ::close(stdin_);
            stdin_ = -1;
        }
    }

    void Signal(int sig) {
        if (pid_ > 0) {
            ::kill(pid_, sig);
        }
    }

    // Waits up to `ms` for the simulator to end and returns its wait status;
    // -1 when it is still running (or was never started).
    int Wait(int ms = kWaitMs) {
        if (pid_ <= 0) {
            return -1;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return status;
            }
            if (r < 0 || std::chrono::steady_clock::now() >= until) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Ends the simulator: closes its input, asks it to stop with SIGTERM and,
    // should it not go, kills it. Returns the wait status of the first two
    // ways, -1 when it had to be killed or was not running.
    int Stop() {
        CloseStdin();
        int status = -1;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            status = Wait();
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
        }
        for (int* fd : {&stdout_, &stderr_}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
        return status;
    }

  private:
    std::string ReadLine() {
        std::string line;
        char c = 0;
        while (true) {
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, kWaitMs) <= 0 || ::read(stdout_, &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
        return line;
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string line_;
    std::string err_;
};

}  // namespace mzt::test
