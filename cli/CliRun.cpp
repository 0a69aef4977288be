// mzt-cli: one run of the program: the options and every command checked
// first, then one link opened and probed for the commands that need the
// controller, each command run with its output held back until it is done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliSupport.h"
#include "cli/CommandTable.h"
#include "common/EscapeText.h"
#include "link/Commands.h"
#include "link/Odi.h"
#include "link/RemoteAddress.h"
#include "link/transports/RemoteTransport.h"
#include "link/transports/SerialPorts.h"
#include "link/transports/TransportFactory.h"
#include "shell/BuildInfo.h"
#include "shell/DeviceList.h"
#include "sim/SimController.h"
#include "sim/SimTransport.h"

namespace mzt::cli {

namespace {

// The words of one line of "batch -" input.
Words SplitWords(const std::string& line) {
    Words words;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

// A command's words for its Command=<...> line and for messages, on one
// line: bytes below 0x20 and 0x7F as \xNN, a backslash as \\.
std::string ShownWords(const Words& words) {
    std::string shown;
    for (const std::string& w : words) {
        if (!shown.empty()) {
            shown += ' ';
        }
        for (const char c : w) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                shown += hex;
            } else if (c == '\\') {
                shown += "\\\\";
            } else {
                shown += c;
            }
        }
    }
    return shown;
}

// The simulated controller is silent while it boots: wait, by its own clock,
// until it has booted.
void WaitForBoot(sim::Simulator& simulator) {
    sim::SimClock& clock = simulator.Clock();
    const uint64_t now = clock.NowMs();
    if (simulator.Device().Booting(now)) {
        clock.SleepMs(sim::SimController::kBootSilentMs - simulator.Device().UpMs(now));
    }
}

// The COM log file: created 0600, written line by line.
class ComLogFile {
  public:
    ComLogFile() = default;
    ~ComLogFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ComLogFile(const ComLogFile&) = delete;
    ComLogFile& operator=(const ComLogFile&) = delete;

    bool Open(const std::string& path, std::string& error) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error = std::strerror(errno);
            return false;
        }
        // A log that existed before keeps no wider access than a new one.
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0077) != 0) {
            ::fchmod(fd_, 0600);
        }
        return true;
    }

    void Line(const std::string& text) {
        std::string line = text + "\n";
        const char* p = line.data();
        size_t left = line.size();
        while (left > 0 && fd_ >= 0) {
            const ssize_t w = ::write(fd_, p, left);
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            p += w;
            left -= static_cast<size_t>(w);
        }
    }

  private:
    int fd_ = -1;
};

bool Connect(link::Odi& odi, const CliOptions& o, std::ostream& err) {
    odi.OdiInit(o.timeoutMs);
    std::string serial;
    if (o.link == CliLink::kSerial) {
        serial = o.serial;
    } else if (o.link == CliLink::kPort) {
        // The port is the transport's one entry; sysfs may name it by the
        // bridge's serial number.
        if (odi.GetFTDeviceCount() > 0) {
            serial = odi.GetFTDeviceSerialNo(0);
        }
        if (serial.empty()) {
            serial = o.port;
        }
    } else {
        const std::vector<std::string> items = DeviceItems(odi);
        if (items.empty()) {
            err << "mzt-cli: no controller found\n";
            return false;
        }
        serial = shell::SerialOfItem(items.front());
    }
    if (!odi.OdiOpen(serial)) {
        // The system's reason where the link has one ("Permission denied"
        // with the group to join, a port that does not exist).
        const std::string trouble = odi.OdiOpenTrouble();
        err << "mzt-cli: "
            << common::EscapeControlBytes(trouble.empty() ? "cannot open " + serial : trouble)
            << "\n";
        return false;
    }
    odi.SetConnected(true);
    if (link::DevProbe(odi) == 0) {
        err << "mzt-cli: the device on " << serial << " does not answer\n";
        odi.OdiClose();
        return false;
    }
    return true;
}

// A command looked up in the table and checked, ready to run.
struct Planned {
    const CliCommand* command = nullptr;
    PreparedCommand run;
};

bool Plan(const Words& words, Planned& p, Refusal& why) {
    size_t nameWords = 0;
    p.command = FindCommand(words, nameWords, why.text);
    if (p.command == nullptr) {
        why.status = kExitUsage;
        return false;
    }
    const Words rest(words.begin() + static_cast<std::ptrdiff_t>(nameWords), words.end());
    return p.command->prepare(p.command->name, rest, p.run, why);
}

// How a refused command is reported: the input's reasons as they are, or
// the usage message, on the command line with where to read more.
std::string RefusalText(const Refusal& why, const Planned& p, const Words& words, bool hint) {
    if (why.status == kExitInput) {
        return why.text;
    }
    std::string text = "mzt-cli: " + why.text + "\n";
    if (hint) {
        // The help of the command, else of the commands its first word
        // begins ("logger"), else the whole usage.
        std::string named;
        std::string ignored;
        if (p.command != nullptr) {
            named = std::string(p.command->name) + " ";
        } else if (!words.empty() && !CommandHelp({words[0]}, ignored).empty()) {
            named = words[0] + " ";
        }
        text += "Try 'mzt-cli " + named + "--help'.\n";
    }
    return text;
}

// A command's words without its help words, when it has any.
std::optional<Words> HelpRequest(const Words& words) {
    if (std::none_of(words.begin(), words.end(), IsHelpWord)) {
        return std::nullopt;
    }
    Words named;
    std::copy_if(words.begin(), words.end(), std::back_inserter(named),
                 [](const std::string& w) { return !IsHelpWord(w); });
    return named;
}

}  // namespace

void RequestCardStop() {
    gCardStop = true;
}

bool StopRequested() {
    return gCardStop.load();
}

std::unique_ptr<link::Transport> CliTransport(const CliOptions& o) {
    link::TtyOptions tty;
    tty.baud = o.baud;
    std::string error;
    if (o.link == CliLink::kPort && link::IsRemotePortText(o.port)) {
        const std::optional<link::RemoteAddress> address = link::ParseRemoteAddress(o.port, error);
        if (!address) {
            return nullptr;
        }
        link::RemoteOptions remote;
        remote.baud = o.baud;
        remote.caFile = o.caFile;
        return std::make_unique<link::RemoteTransport>(*address, remote);
    }
    if (o.link == CliLink::kPort) {
        tty.explicitPorts.push_back(o.port);
        tty.scan = false;
        return std::make_unique<link::TtyTransport>(tty);
    }
    return link::MakeTransport("auto", tty);
}

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, const TransportMaker& makeTransport) {
    CliOptions options;
    std::string error;
    if (!ParseCliArgs(args, options, error)) {
        err << "mzt-cli: " << error << "\n"
            << "Try 'mzt-cli --help'.\n";
        return kExitUsage;
    }
    if (options.help) {
        out << CliUsage();
        return kExitOk;
    }
    if (options.version) {
        out << shell::VersionLine("mzt-cli") << "\n";
        return kExitOk;
    }
    // "COMMAND --help": that command's help, and nothing else is done.
    for (const Words& words : options.commands) {
        if (const std::optional<Words> named = HelpRequest(words)) {
            const std::string help = CommandHelp(*named, error);
            if (help.empty()) {
                err << "mzt-cli: " << error << "\n"
                    << "Try 'mzt-cli --help'.\n";
                return kExitUsage;
            }
            out << help;
            return kExitOk;
        }
    }
    if (options.commands.empty()) {
        options.commands.emplace_back();
    }
    const bool fromInput = options.commands.size() == 1 && !options.commands[0].empty() &&
                           options.commands[0][0] == "batch";
    // Commands given on the command line are all checked before anything is
    // opened; lines from standard input are checked as they come.
    std::vector<Planned> planned;
    if (!fromInput) {
        for (const Words& words : options.commands) {
            Planned& p = planned.emplace_back();
            Refusal why;
            if (!Plan(words, p, why)) {
                err << RefusalText(why, p, words, true);
                return why.status;
            }
        }
    }

    ComLogFile comLog;
    if (!options.comLog.empty() && !comLog.Open(options.comLog, error)) {
        err << "mzt-cli: cannot write " << options.comLog << ": " << error << "\n";
        return kExitUsage;
    }

    // The in-process simulator runs in real time; it outlives the Odi below.
    std::optional<sim::Simulator> simulator;
    std::unique_ptr<link::Transport> ownTransport;
    link::Transport* transport = nullptr;
    if (options.link == CliLink::kSimulate) {
        transport = &simulator.emplace(sim::Simulator::Time::kReal).Transport();
    } else {
        ownTransport = makeTransport(options);
        transport = ownTransport.get();
    }
    if (transport == nullptr) {
        err << "mzt-cli: no transport\n";
        return kExitDevice;
    }
    link::Odi odi(transport);
    // 8N1 at the rate of --baud; the in-process simulator has no line.
    odi.SetLineRate(options.link == CliLink::kSimulate ? 0 : options.baud / 10);
    if (!options.comLog.empty()) {
        odi.SetLogSink([&comLog](const std::string& line) { comLog.Line(line); });
        odi.SetComLog(true);
    }
    odi.SetWarningSink([&](const std::string& line) {
        err << "mzt-cli: " << line << "\n";
        if (!options.comLog.empty()) {
            comLog.Line(line);
        }
    });

    // One open link and one probe for the whole run, at the first command
    // that needs the device; when it cannot be opened the run ends there.
    // Once the link is lost, the commands after it that need the device are
    // not sent, and each says so.
    enum class LinkState { kNotOpened, kUp, kLost };
    LinkState state = LinkState::kNotOpened;
    bool stop = false;
    int worst = kExitOk;
    auto run = [&](const Words& words, const Planned* plan) {
        if (options.batch) {
            out << "Command=<" << ShownWords(words) << ">\n";
        }
        Planned parsed;
        if (plan == nullptr) {
            if (const std::optional<Words> named = HelpRequest(words)) {
                const std::string help = CommandHelp(*named, error);
                if (help.empty()) {
                    err << "mzt-cli: " << error << "\n";
                    return kExitUsage;
                }
                out << help;
                return kExitOk;
            }
            Refusal why;
            if (!Plan(words, parsed, why)) {
                err << RefusalText(why, parsed, words, false);
                return why.status;
            }
            plan = &parsed;
        }
        if (plan->command->needs == Needs::kDevice && !plan->run.withoutDevice) {
            if (state == LinkState::kLost) {
                err << "mzt-cli: '" << ShownWords(words)
                    << "' not sent: the link to the device was lost\n";
                return kExitDevice;
            }
            if (state == LinkState::kNotOpened) {
                if (simulator) {
                    WaitForBoot(*simulator);
                }
                if (!Connect(odi, options, err)) {
                    stop = true;  // no link: the run ends here
                    return kExitDevice;
                }
                state = LinkState::kUp;
            }
        }
        // The command's output is held until it ends: printed when it
        // succeeded, or when it kept what it printed as the record of what
        // it did before failing.
        CommandIo io(odi, options, err);
        const int status = plan->run.run(io);
        if (status == kExitOk || io.Kept()) {
            out << io.out.str();
        }
        if (state == LinkState::kUp && !odi.Connected()) {
            state = LinkState::kLost;
        }
        return status;
    };
    auto account = [&](int status) {
        out.flush();
        worst = std::max(worst, status);
        if (gCardStop.load()) {
            // A stop signal ends the run after the command it cut.
            worst = std::max(worst, kExitDevice);
            stop = true;
        }
        return !stop;
    };
    if (fromInput) {
        for (std::string line; std::getline(in, line);) {
            const Words words = SplitWords(line);
            if (words.empty() || words[0][0] == '#') {
                continue;
            }
            if (!account(run(words, nullptr))) {
                break;
            }
        }
    } else {
        for (size_t i = 0; i < planned.size(); ++i) {
            if (!account(run(options.commands[i], &planned[i]))) {
                break;
            }
        }
    }
    if (state == LinkState::kUp || state == LinkState::kLost) {
        odi.OdiClose();
    }
    return worst;
}

}  // namespace mzt::cli
