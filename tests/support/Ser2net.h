// ser2net, the Debian serial server, run by a test on 127.0.0.1 with a
// configuration the test writes: one connection from a free local port to a
// terminal. Started fresh for every client, since the server keeps its
// terminal for a moment after a client has gone.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Program.h"

namespace mzt::test {

// The ser2net program: on the PATH or where Debian puts it; empty when it is
// not installed.
inline std::string FindSer2net() {
    std::vector<std::string> dirs;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream ss(path);
        for (std::string dir; std::getline(ss, dir, ':');) {
            dirs.push_back(dir);
        }
    }
    dirs.insert(dirs.end(), {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    for (const std::string& dir : dirs) {
        const std::string candidate = dir + "/ser2net";
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// A TCP port on 127.0.0.1 that nobody uses now.
inline uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Whether something listens on 127.0.0.1:`port`, from the kernel's table
// (a test connection would take the server's terminal for a moment).
inline bool ListeningOnLoopback(uint16_t port) {
    std::ifstream in("/proc/net/tcp");
    char want[16];
    std::snprintf(want, sizeof want, "0100007F:%04X", port);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == want && state == "0A") {
            return true;
        }
    }
    return false;
}

class Ser2net {
  public:
    static constexpr int kWaitMs = 5000;

    Ser2net() = default;
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;
    ~Ser2net() {
        Stop();
        if (!config_.empty()) {
            std::filesystem::remove(config_);
        }
    }

    // Serves `terminal` on 127.0.0.1:`port` through `accepter` (the gensio
    // stack before the address, e.g. "telnet(rfc2217),tcp" or
    // "ssl(key=K,cert=C),tcp"). False, with the reason in Failure(), when
    // it is not listening in time.
    bool Start(const std::string& binary, const std::string& accepter, uint16_t port,
               const std::string& terminal) {
        char name[] = "/tmp/mzt_ser2net_XXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        config_ = std::string(name) + ".yaml";
        std::filesystem::rename(name, config_);
        std::ofstream(config_) << "%YAML 1.1\n---\n"
                               << "connection: &mzt\n"
                               << "  accepter: " << accepter << ",127.0.0.1," << port << "\n"
                               << "  connector: serialdev," << terminal << ",9600n81,local\n"
                               << "  options:\n"
                               << "    kickolduser: true\n"
                               // Answers go on as they come, not after a pause
                               // of two characters' time.
                               << "    chardelay: false\n";
        // In a namespace with only loopback ser2net finds no address to listen
        // on by itself (see tests/ser2net_shim).
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("LD_PRELOAD=", 0) != 0) {
                env.emplace_back(*e);
            }
        }
#ifdef MZT_SER2NET_SHIM
        env.emplace_back(std::string("LD_PRELOAD=") + MZT_SER2NET_SHIM);
#endif
        child_ = Spawn(binary, {"-n", "-c", config_}, false, true, env);
        if (child_.pid < 0) {
            failure_ = "cannot start " + binary;
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < until) {
            if (ListeningOnLoopback(port)) {
                return true;
            }
            int status = 0;
            if (::waitpid(child_.pid, &status, WNOHANG) == child_.pid) {
                child_.pid = -1;
                failure_ = "ser2net ended at once: " + Drain();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        failure_ = "ser2net does not listen on 127.0.0.1:" + std::to_string(port) + ": " + Drain();
        return false;
    }

    const std::string& Failure() const {
        return failure_;
    }

    // Stops the server (SIGTERM, then SIGKILL) and waits for it.
    void Stop() {
        if (child_.pid > 0) {
            ::kill(child_.pid, SIGTERM);
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
            int status = 0;
            while (::waitpid(child_.pid, &status, WNOHANG) != child_.pid) {
                if (std::chrono::steady_clock::now() >= until) {
                    ::kill(child_.pid, SIGKILL);
                    ::waitpid(child_.pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            child_.pid = -1;
        }
        for (int* fd : {&child_.out, &child_.err}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

  private:
    std::string Drain() {
        std::string text;
        for (const int fd : {child_.out, child_.err}) {
            char buf[1024];
            pollfd p{fd, POLLIN, 0};
            while (fd >= 0 && ::poll(&p, 1, 0) > 0) {
                const ssize_t r = ::read(fd, buf, sizeof buf);
                if (r <= 0) {
                    break;
                }
                text.append(buf, static_cast<size_t>(r));
            }
        }
        return text;
    }

    Child child_;
    std::string config_;
    std::string failure_;
};

}  // namespace mzt::test
