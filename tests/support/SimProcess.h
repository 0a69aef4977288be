// The built mzt-sim as a child process of a test: its standard input is a
// pipe the test holds, the first line it prints (the terminal path) is read
// from its standard output, and ending it never waits without bound.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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
    // when it could not be started or printed no line in time.
    bool Start(const std::string& binary, const std::vector<std::string>& args) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0) {
            return false;
        }
        if (::pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        std::vector<std::string> all{binary};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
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
        if (stdout_ >= 0) {
            ::close(stdout_);
            stdout_ = -1;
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
    std::string line_;
};

}  // namespace mzt::test
