// Runs a built program of this project to its end and keeps what it wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace mzt::test {

// A started child process and the test's ends of its pipes (-1 where the
// child got no pipe).
struct Child {
    pid_t pid = -1;
    int in = -1;   // writes to the child's standard input
    int out = -1;  // reads its standard output
    int err = -1;  // reads its standard error
};

// Starts `binary` with `args`. Standard output always goes to a pipe;
// standard input comes from a pipe or /dev/null, standard error goes to a
// pipe or stays the test's own. `env` ("NAME=value" entries) replaces the
// environment when given. pid is -1 when it could not be started.
inline Child Spawn(const std::string& binary, const std::vector<std::string>& args, bool pipeIn,
                   bool pipeErr, const std::optional<std::vector<std::string>>& env = {}) {
    int fds[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};  // in, out, err
    const bool wanted[3] = {pipeIn, true, pipeErr};
    for (int k = 0; k < 3; ++k) {
        if (wanted[k] && ::pipe(fds[k]) != 0) {
            for (auto& f : fds) {
                for (int fd : f) {
                    if (fd >= 0) {
                        ::close(fd);
                    }
                }
            }
            return {};
        }
    }
    std::vector<std::string> all{binary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env.value_or(std::vector<std::string>{});
    std::vector<char*> envp;
    for (std::string& e : envCopy) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::dup2(pipeIn ? fds[0][0] : ::open("/dev/null", O_RDONLY), STDIN_FILENO);
        ::dup2(fds[1][1], STDOUT_FILENO);
        if (pipeErr) {
            ::dup2(fds[2][1], STDERR_FILENO);
        }
        for (auto& f : fds) {
            for (int fd : f) {
                if (fd > STDERR_FILENO) {
                    ::close(fd);
                }
            }
        }
        if (env) {
            ::execve(binary.c_str(), argv.data(), envp.data());
        } else {
            ::execv(binary.c_str(), argv.data());
        }
        ::_exit(127);
    }
    // The test keeps the parent's ends: the write end of stdin, the read ends
    // of the others.
    const int keep[3] = {fds[0][1], fds[1][0], fds[2][0]};
    const int drop[3] = {fds[0][0], fds[1][1], fds[2][1]};
    for (int fd : drop) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    child.in = keep[0];
    child.out = keep[1];
    child.err = keep[2];
    return child;
}

struct ProgramRun {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `binary` with `args`, standard input at /dev/null (or fed `input`,
// which must fit the pipe's buffer), and collects its output; `env` replaces
// the environment when given. A program that writes nothing for 20 s is
// taken to hang: its pipes are let go and the wait ends with a kill.
inline ProgramRun RunProgram(const std::string& binary, const std::vector<std::string>& args,
                             const std::string& input = {},
                             const std::optional<std::vector<std::string>>& env = {}) {
    ProgramRun run;
    const Child c = Spawn(binary, args, !input.empty(), true, env);
    if (c.pid < 0) {
        for (int fd : {c.in, c.out, c.err}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return run;
    }
    if (c.in >= 0) {
        ::signal(SIGPIPE, SIG_IGN);  // a child that ended early fails the write, not the test
        if (::write(c.in, input.data(), input.size()) < 0) {
            run.err = "cannot write the input";
        }
        ::close(c.in);
    }
    pollfd fds[2] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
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
    ::close(c.out);
    ::close(c.err);
    if (hung) {
        ::kill(c.pid, SIGKILL);
    }
    int status = 0;
    if (::waitpid(c.pid, &status, 0) == c.pid && WIFEXITED(status) && !hung) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace mzt::test
