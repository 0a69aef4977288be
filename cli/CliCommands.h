// mzt-cli: the program's entry points apart from main(), so that a caller
// can hand in its own streams and transport. The options are read in
// cli/CliArgs.cpp, a run is driven by cli/CliRun.cpp, and the commands are
// the rows of the command table (cli/CommandTable.h) with their code in
// one file per subject.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "common/InputCheck.h"
#include "link/Transport.h"

namespace mzt::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDevice = 1;  // the device did not answer or refused
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInput = 3;  // a bad input file or value; nothing was written

// The one wording of a refused input, for every command: one line
// "mzt-cli: FILE: line N, key KEY: reason" per error (FILE left out when
// the input is no file). Returns kExitInput.
int RefuseInput(std::ostream& err, const std::string& file,
                const std::vector<common::InputError>& errors);
// "mzt-cli: FILE: no such file" or "mzt-cli: FILE: cannot be read".
// Returns kExitInput.
int RefuseUnreadable(std::ostream& err, const std::string& file);
// Reads FILE whole; on failure prints RefuseUnreadable's line and returns
// false.
bool ReadInputFile(const std::string& file, std::vector<std::string>& lines, std::ostream& err);

inline constexpr uint32_t kDefaultTimeoutMs = 500;
inline constexpr uint32_t kMaxTimeoutMs = 60000;
inline constexpr uint32_t kDefaultBaud = 9600;

enum class CliLink { kAuto, kSimulate, kPort, kSerial };

struct CliOptions {
    CliLink link = CliLink::kAuto;
    std::string port;    // --port: a device path or a network port (tls://HOST:PORT)
    std::string serial;  // --serial
    std::string caFile;  // --ca, for a tls:// port
    uint32_t timeoutMs = kDefaultTimeoutMs;
    uint32_t baud = kDefaultBaud;  // --baud, for serial ports and the USB bridge
    std::string comLog;            // --comlog, empty = off
    bool help = false;
    bool version = false;  // --version
    // The commands, each with its arguments, as separated by "--"; or the one
    // command "batch -" (read the commands from standard input).
    std::vector<std::vector<std::string>> commands;
    // Each command's output is begun by a line Command=<...>: set by a "--"
    // between commands and by "batch -".
    bool batch = false;
};

// Parses the arguments (without the program name). Returns false with a
// message in `error` on a usage error.
bool ParseCliArgs(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The help text printed by --help.
std::string CliUsage();

// The transport for the options: the serial port or serial server of --port
// (with the certificates of --ca), else the "auto" backends (serial ports,
// then the USB bridge), at the baud rate of --baud.
// Not used for --simulate, whose simulator RunCli keeps itself.
std::unique_ptr<link::Transport> CliTransport(const CliOptions& options);
using TransportMaker = std::function<std::unique_ptr<link::Transport>(const CliOptions&)>;

// Asks a running SD card read-out, dump or write-back to stop (safe from a
// signal handler); its file is then marked incomplete.
void RequestCardStop();
// Whether a stop was asked for (by a signal) during this run.
bool StopRequested();

// Runs the whole program: parse, connect once, execute every command, print.
// Returns the exit status, the worst of the commands'. The controller is
// reached as the options say: the in-process simulator, or the transport
// `makeTransport` makes. `in` holds the commands of "batch -".
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, const TransportMaker& makeTransport = CliTransport);

}  // namespace mzt::cli
