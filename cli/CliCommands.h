// mzt-cli: argument parsing and command execution of the command-line
// companion, apart from main() so that a caller can hand in its own
// streams.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace mzt::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDevice = 1;  // the device did not answer or refused
inline constexpr int kExitUsage = 2;

inline constexpr uint32_t kDefaultTimeoutMs = 500;
inline constexpr uint32_t kMaxTimeoutMs = 60000;

enum class CliLink { kAuto, kSimulate, kPort, kSerial };

struct CliOptions {
    CliLink link = CliLink::kAuto;
    std::string port;    // --port
    std::string serial;  // --serial
    uint32_t timeoutMs = kDefaultTimeoutMs;
    std::string comLog;  // --comlog, empty = off
    bool help = false;
    // The command and its arguments.
    std::vector<std::string> command;
};

// Parses the arguments (without the program name). Returns false with a
// message in `error` on a usage error.
bool ParseCliArgs(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The help text printed by --help.
std::string CliUsage();

// Runs the whole program: parse, connect, execute, print. Returns the exit
// status. The controller is reached as the options say: the in-process
// simulator, a serial port or the "auto" backends.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace mzt::cli
