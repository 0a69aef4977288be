// mzt-cli: the program's options, the usage text, and the argument forms
// that several commands share (no arguments, "save FILE", "load FILE").
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliSupport.h"
#include "cli/CommandTable.h"
#include "cli/Commands.h"
#include "common/TaggedFile.h"
#include "link/RemoteAddress.h"
#include "link/transports/SerialPorts.h"

namespace mzt::cli {

// Writes one "mzt-cli: " line per error, with "FILE: " in front only when a file is named. It
// returns kExitInput in every case, an empty list included, so callers can return its result
// directly.
int RefuseInput(std::ostream& err, const std::string& file,
                const std::vector<common::InputError>& errors) {
    for (const common::InputError& e : errors) {
        err << "mzt-cli: " << (file.empty() ? "" : file + ": ") << common::InputErrorText(e)
            << "\n";
    }
    return kExitInput;
}

int RefuseUnreadable(std::ostream& err, const std::string& file) {
    // The error_code form of exists() reports an error instead of throwing, and such an error
    // counts as "no such file". A file that exists but cannot be read is told apart from one that
    // is missing.
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    err << "mzt-cli: " << file << ": " << (exists ? "cannot be read" : "no such file") << "\n";
    return kExitInput;
}

bool ReadInputFile(const std::string& file, std::vector<std::string>& lines, std::ostream& err) {
    std::error_code ec;
    // A directory is refused before ReadLines is tried. Both failures print through
    // RefuseUnreadable and return false, leaving the caller to choose the exit status.
    if (std::filesystem::is_directory(file, ec) || !common::ReadLines(file, lines)) {
        RefuseUnreadable(err, file);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Argument forms of several commands

bool ParseNoArgs(std::string_view name, const Words& words, NoArgs&, Refusal& why) {
    CommandArgs a;
    // Zero operands and no options are allowed, so any word after the command name is refused
    // through why. NoArgs receives nothing.
    return OperandsExactly(name, words, 0, {}, a, why);
}

bool ParseSave(std::string_view name, const Words& words, SaveArgs& args, Refusal& why) {
    CommandArgs a;
    // Exactly one operand and no options; nothing is checked about the file here, so a bad path
    // only shows when the save writes it.
    if (!OperandsExactly(name, words, 1, {}, a, why)) {
        return false;
    }
    // OperandsExactly succeeded with a count of one, so operands[0] exists.
    args.file = a.operands[0];
    return true;
}

bool ParseLoad(std::string_view name, const Words& words, LoadArgs& args, Refusal& why) {
    CommandArgs a;
    // One operand and an optional --dry-run, which may come before or after the file, as far as
    // OperandsExactly allows.
    if (!OperandsExactly(name, words, 1, {{"--dry-run"}}, a, why)) {
        return false;
    }
    args.file = a.operands[0];
    args.dryRun = a.Has("--dry-run");
    // The file is read while parsing, so a missing or unreadable file is refused before any link
    // is opened. The message is collected instead of printed, so the caller decides where it goes,
    // and kExitInput marks it as a refused input rather than a usage error.
    std::ostringstream message;
    if (!ReadInputFile(args.file, args.lines, message)) {
        why.status = kExitInput;
        why.text = message.str();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The program's options

bool ParseCliArgs(const std::vector<std::string>& args, CliOptions& o, std::string& error) {
    // Options come before the first command. From the first word that is not an option, everything
    // is command words, and each "--" after a command starts a new command. Example: "--simulate
    // info -- status" gives the commands {info} and {status} and turns batch on. links counts
    // --simulate, --port and --serial.
    int links = 0;
    bool inCommands = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            // Before the first command it only ends the options.
            if (inCommands) {
                // A second command switches batch output on, so each command's output begins with
                // its own Command=<...> line.
                o.commands.emplace_back();
                o.batch = true;
            }
            inCommands = true;
            continue;
        }
        // "-" alone and the empty word count as command words, so "batch -" reaches the command
        // check.
        if (inCommands || a.empty() || a[0] != '-' || a == "-") {
            if (o.commands.empty()) {
                o.commands.emplace_back();
            }
            o.commands.back().push_back(a);
            inCommands = true;
            continue;
        }
        // "--name=VALUE" as well as "--name VALUE".
        std::string name = a;
        // Only a word starting with "--" is split at its first '='. "-h=1" is looked up whole, so
        // it is an unknown option.
        std::optional<std::string> attached;
        if (a.compare(0, 2, "--") == 0) {
            if (const size_t equals = a.find('='); equals != std::string::npos) {
                name = a.substr(0, equals);
                attached = a.substr(equals + 1);
            }
        }
        // Takes the attached text, else the next word, moving i past it so the loop does not treat
        // it again. The next word is taken whatever it looks like. An empty value is refused
        // either way, so "--port=" and "--port ''" both fail.
        auto value = [&](std::string& target) {
            if (attached) {
                target = *attached;
            } else if (i + 1 < args.size()) {
                target = args[++i];
            } else {
                target.clear();
            }
            if (target.empty()) {
                error = "option " + name + " needs a value";
                return false;
            }
            return true;
        };
        // A flag written with "=VALUE" is refused; returns true otherwise.
        auto flag = [&] {
            if (attached) {
                error = "option " + name + " takes no value";
                return false;
            }
            return true;
        };
        if (name == "--help" || name == "-h") {
            if (!flag()) {
                return false;
            }
            o.help = true;
        } else if (name == "--version") {
            if (!flag()) {
                return false;
            }
            o.version = true;
        } else if (name == "--simulate") {
            if (!flag()) {
                return false;
            }
            o.link = CliLink::kSimulate;
            ++links;
        } else if (name == "--port") {
            if (!value(o.port)) {
                return false;
            }
            // Only texts that look like remote addresses are parsed here; a plain device path is
            // not checked until the link opens it.
            if (link::IsRemotePortText(o.port) && !link::ParseRemoteAddress(o.port, error)) {
                error = "--port " + error;
                return false;
            }
            o.link = CliLink::kPort;
            ++links;
        } else if (name == "--ca") {
            if (!value(o.caFile)) {
                return false;
            }
            // The CA file is opened once to check that it can be read, and the stream is closed at
            // once.
            if (!std::ifstream(o.caFile)) {
                error = "--ca: cannot read " + o.caFile;
                return false;
            }
        } else if (name == "--serial") {
            if (!value(o.serial)) {
                return false;
            }
            o.link = CliLink::kSerial;
            ++links;
        } else if (name == "--timeout") {
            std::string text;
            int64_t ms = 0;
            if (!value(text)) {
                return false;
            }
            // The whole text must be a decimal number from 1 to kMaxTimeoutMs; "500ms" is refused.
            if (!ParseDecimal(text, 1, kMaxTimeoutMs, ms)) {
                error = "--timeout needs milliseconds 1.." + std::to_string(kMaxTimeoutMs);
                return false;
            }
            o.timeoutMs = static_cast<uint32_t>(ms);
        } else if (name == "--baud") {
            std::string text;
            int64_t baud = 0;
            if (!value(text)) {
                return false;
            }
            // The range 1..UINT32_MAX makes the cast exact before IsSupportedBaud decides whether
            // the rate is allowed.
            if (!ParseDecimal(text, 1, UINT32_MAX, baud) ||
                !link::IsSupportedBaud(static_cast<uint32_t>(baud))) {
                error = "--baud needs a standard rate such as 9600 or 115200: '" + text + "'";
                return false;
            }
            o.baud = static_cast<uint32_t>(baud);
        } else if (name == "--comlog") {
            if (!value(o.comLog)) {
                return false;
            }
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    // Each link option overwrites o.link, so giving more than one is refused instead of letting
    // the last one win.
    if (links > 1) {
        error = "give at most one of --simulate, --port and --serial";
        return false;
    }
    // Checked after the loop, so --ca may come before or after --port. The port is parsed again
    // because it may be a plain path, which gives nullopt. Its error text is ignored, since --port
    // was already checked.
    if (!o.caFile.empty()) {
        std::string ignored;
        const std::optional<link::RemoteAddress> address =
            o.link == CliLink::kPort ? link::ParseRemoteAddress(o.port, ignored) : std::nullopt;
        if (!address || address->scheme != link::RemoteScheme::kTls) {
            error = "--ca goes with a tls:// port";
            return false;
        }
    }
    for (const std::vector<std::string>& words : o.commands) {
        // An empty command comes from a "--" at the end, as in "info --". It also comes from two
        // "--" in a row before any command word, where the second one adds an empty command.
        if (words.empty()) {
            error = "an empty command between '--'";
            return false;
        }
        // A command asking for help skips the batch checks, so "batch --help" is not refused here.
        if (std::any_of(words.begin(), words.end(), IsHelpWord)) {
            continue;  // asks for the command's help
        }
        // "batch -" must be the only command, and exactly those two words.
        if (words[0] == "batch") {
            if (words.size() != 2 || words[1] != "-") {
                error = "'batch' reads the commands from standard input: 'batch -'";
                return false;
            }
            if (o.commands.size() > 1) {
                error = "'batch -' is the only command of its run";
                return false;
            }
            // Batch output is switched on for "batch -" even when it is the only command.
            o.batch = true;
        }
    }
    return true;
}

std::string CliUsage() {
    // Pointers to every entry of CommandTable, in table order, for CommandsText to lay out between
    // the fixed parts of the text.
    std::vector<const CliCommand*> rows;
    for (const CliCommand& c : CommandTable()) {
        rows.push_back(&c);
    }
    return "Usage: mzt-cli [--simulate | --port PATH | --serial SN] [--ca FILE]\n"
           "               [--timeout MS] [--baud N] [--comlog FILE] COMMAND [-- COMMAND ...]\n"
           "       mzt-cli [options] batch -\n"
           "       mzt-cli COMMAND --help\n"
           "\n"
           "Talks to a Kestrane controller through its USB bridge or serial port.\n"
           "\n"
           "Where the controller is:\n"
           "  (none)          the first controller listed by 'list'\n"
           "  --simulate      the built-in simulated controller\n"
           "  --port PATH     the serial port PATH, e.g. /dev/ttyUSB0, or a serial\n"
           "                  server on the network: tcp://HOST:PORT (raw),\n"
           "                  rfc2217://HOST:PORT (telnet COM port control, --baud\n"
           "                  sent to the server) or tls://HOST:PORT (raw inside TLS;\n"
           "                  the server's certificate and name are checked)\n"
           "  --serial SN     the bridge with serial number SN\n"
           "\n"
           "Options:\n"
           "  --ca FILE       check a tls:// server against the certificates in FILE\n"
           "                  instead of the system's trust store\n"
           "  --timeout MS    read time-out per answer in milliseconds (default 500)\n"
           "  --baud N        baud rate of the serial port, USB bridge or RFC 2217 server\n"
           "                  for this run (default 9600)\n"
           "  --comlog FILE   write the COM log lines of every transaction to FILE\n"
           "                  (created readable by the owner only; PINs and the\n"
           "                  mail settings are masked)\n"
           "  --version       print the program name, version and git commit\n"
           "  --help          show this text; after a command, that command's help\n"
           "An option's value follows it as the next word or after '=' (--port=PATH).\n"
           "\n"
           "Commands:\n" +
           CommandsText(rows) +
           "\n"
           "Several commands in one run share one open link and one probe:\n"
           "  COMMAND -- COMMAND ...  the commands on the command line, separated by --\n"
           "  batch -                 the commands from standard input, one per line\n"
           "                          (empty lines and lines starting with # skipped)\n"
           "Each command's output then begins with a line Command=<words>, and the\n"
           "exit status is the worst of the commands'. Once the link is lost, the\n"
           "commands after it are not sent; each one says so on standard error.\n"
           "\n"
           "Every value is printed on its own Key=<Value> line. Texts from the device\n"
           "keep their 8-bit bytes, except that a byte below 0x20 and the byte 0x7F\n"
           "are written as \\xNN (two hexadecimal digits) and a backslash as \\\\.\n"
           "An answer too short for its record prints nothing on standard output and\n"
           "\"short answer (N of M bytes)\" on standard error. A command that fails\n"
           "prints nothing on standard output, except what it did before it failed:\n"
           "the file of a read-out cut short, the channels of a load cut short, the\n"
           "Result=<code> of raw, the differences of snapshot compare.\n"
           "\n"
           "Exit status: 0 on success, 1 when the device did not answer, refused or\n"
           "answered short (or did not take a written value), 2 on a usage error,\n"
           "3 when an input file or value is refused (missing, unreadable or wrong;\n"
           "each reason on standard error as FILE: line N, key KEY: reason) and\n"
           "nothing was written, 4 when snapshot compare found differences.\n";
}

}  // namespace mzt::cli
