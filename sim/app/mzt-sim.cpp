// mzt-sim: serves the simulated Kestrane controller on a pseudo-terminal, so
// that the serial-port backend can be used end to end. Prints the path of the
// terminal to connect to on stdout (one line) and serves until SIGINT, SIGTERM
// or SIGHUP arrives (or, with --until-stdin-closes, until stdin is closed).
// With --link PATH a symbolic link at PATH points to the terminal while it
// serves, so that a fixed port name works across restarts.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/Version.h"
#include "sim/SimAnnouncer.h"
#include "sim/SimClock.h"
#include "sim/SimController.h"
#include "sim/SimParameters.h"
#include "sim/SimSdCard.h"
#include "sim/SimSystem.h"
#include "sim/SimTransport.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
    gStop = 1;
}

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: mzt-sim [options]\n"
                 "Serves a simulated Kestrane controller on a pseudo-terminal, prints the\n"
                 "terminal's path and serves until SIGINT, SIGTERM or SIGHUP.\n"
                 "  --link PATH             symbolic link PATH to the terminal while serving\n"
                 "  --until-stdin-closes    also stop when standard input is closed\n"
                 "  --silent-after N        stop answering after N transactions\n"
                 "  --turnaround MS         answer each request MS milliseconds later\n"
                 "  --bytes-per-second N    transmission time on the wire\n"
                 "  --max-list-channels K   at most K channels per list answer\n"
                 "  --refuse CMD            refuse every request of command CMD (hex)\n"
                 "  --event-blocks N        an event log of N blocks that has not wrapped\n"
                 "  --wander CODE:MS        change parameter CODE by itself every MS ms\n"
                 "  --announce PORT         fake Ethernet devices on 127.0.0.2 to 127.0.0.4\n"
                 "                          answer the discovery query sent to 127.0.0.2:PORT\n"
                 "  --wrapped-logger        a card whose logger B ring (64 blocks) has\n"
                 "                          wrapped, its next block partly written\n"
                 "  --device-type TYPE      play a controller of TYPE: KMC7710 (default) or\n"
                 "                          KMC7705 (8 limitator and multiplexer channels)\n"
                 "  --serial-number TEXT    the controller's serial number (1 to 16 letters\n"
                 "                          and digits), as a replacement device would have\n"
                 "  --verbose               print each command received on stderr, and the\n"
                 "                          terminal's line settings when they change\n"
                 "                          (\"line 9600 8N1\")\n"
                 "  --list-commands         print the commands the controller answers\n"
                 "  --version               print the program name, version and git commit\n"
                 "  --help                  print this help\n");
}

// The options that take a value.
const std::set<std::string> kValueOptions = {
    "--link",         "--silent-after", "--turnaround", "--bytes-per-second", "--max-list-channels",
    "--refuse",       "--wander",       "--announce",   "--event-blocks",     "--device-type",
    "--serial-number"};

// A bad option in one line, and the exit status for it.
int BadOption(const std::string& what) {
    std::fprintf(stderr, "mzt-sim: %s. Try 'mzt-sim --help'.\n", what.c_str());
    return 2;
}

// The symbolic link that names the terminal while the simulator serves.
class PortLink {
  public:
    // Points `path` at `target`, replacing a symbolic link already there
    // (left behind by a simulator that was killed, or naming another one);
    // anything else at `path` is left alone and the link refused.
    bool Create(const std::string& path, const std::string& target) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "mzt-sim: %s exists and is not a symbolic link; not replaced\n",
                         path.c_str());
            return false;
        }
        // A new link beside it, renamed over the old one: whoever opens the
        // path sees the old link or the new one, never none.
        const std::string temp = path + ".mzt-sim-" + std::to_string(::getpid());
        ::unlink(temp.c_str());
        if (::symlink(target.c_str(), temp.c_str()) != 0) {
            std::fprintf(stderr, "mzt-sim: cannot create %s: %s\n", temp.c_str(),
                         std::strerror(errno));
            return false;
        }
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "mzt-sim: cannot create %s: %s\n", path.c_str(),
                         std::strerror(errno));
            ::unlink(temp.c_str());
            return false;
        }
        path_ = path;
        target_ = target;
        return true;
    }

    // Removes the link, unless another simulator has taken the path since.
    void Remove() {
        if (path_.empty()) {
            return;
        }
        char buf[4096];
        const ssize_t n = ::readlink(path_.c_str(), buf, sizeof buf);
        if (n >= 0 && std::string(buf, static_cast<size_t>(n)) == target_) {
            ::unlink(path_.c_str());
        }
        path_.clear();
    }

  private:
    std::string path_;
    std::string target_;
};

bool ParseUnsigned(const char* text, unsigned long& out, int base = 10) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoul(text, &end, base);
    return errno == 0 && end != text && *end == '\0';
}

// The terminal's line settings as a serial port shows them: "9600 8N1".
std::string LineSettings(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return {};
    }
    struct Speed {
        speed_t code;
        unsigned baud;
    };
    constexpr Speed kSpeeds[] = {
        {B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},   {B4800, 4800},
        {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600}, {B115200, 115200},
        {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    const speed_t code = ::cfgetospeed(&tio);
    std::string baud = "?";
    for (const Speed& sp : kSpeeds) {
        if (sp.code == code) {
            baud = std::to_string(sp.baud);
        }
    }
    const tcflag_t size = tio.c_cflag & CSIZE;
    const char bits = size == CS5 ? '5' : size == CS6 ? '6' : size == CS7 ? '7' : '8';
    const char parity = (tio.c_cflag & PARENB) == 0 ? 'N' : (tio.c_cflag & PARODD) ? 'O' : 'E';
    const char stop = (tio.c_cflag & CSTOPB) ? '2' : '1';
    return baud + " " + bits + parity + stop;
}

bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace mzt::sim;
    // --help and --version are answered before the controller is made.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            std::printf("%s\n", mzt::common::VersionLine("mzt-sim").c_str());
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        if (kValueOptions.count(arg) != 0) {
            ++i;  // a value, never an option
        }
    }
    RealClock clock;
    SimController device(clock);
    SimTransport transport(device, clock);
    bool verbose = false;
    bool untilStdinCloses = false;
    std::string linkPath;
    SimWireModel wire;
    unsigned long announcePort = 0;
    std::string serialNumber;  // --serial-number, kept over --device-type

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        unsigned long value = 0;
        const bool hasValue = i + 1 < argc;
        const std::string given = hasValue ? argv[i + 1] : "";
        if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--until-stdin-closes") {
            untilStdinCloses = true;
        } else if (arg == "--wrapped-logger") {
            // Logger B holds the two entries of track B: 32-byte records,
            // eight slots a block; three of them written in the next block.
            SimSdCard& card = device.SdCard();
            card.ShrinkPartition(2, card.partitions[2].cfgBlks + 1 + 64);
            card.partitions[2].SetRing(2, 10, 3 * card.partitions[2].recordSize);
        } else if (arg == "--link" && hasValue && argv[i + 1][0] != '\0') {
            linkPath = argv[++i];
        } else if (arg == "--list-commands") {
            for (const SimCommand& c : device.Commands().All()) {
                std::printf("0x%02X/0x%04X %s\n", c.cmd, c.sub, c.name.c_str());
            }
            return 0;
        } else if (arg == "--announce" && hasValue && ParseUnsigned(argv[++i], value) &&
                   value > 0 && value <= 0xFFFF) {
            announcePort = value;
        } else if (arg == "--silent-after" && hasValue && ParseUnsigned(argv[++i], value)) {
            transport.Faults().linkDropAfter = static_cast<int>(value);
        } else if (arg == "--turnaround" && hasValue && ParseUnsigned(argv[++i], value)) {
            wire.turnaroundMs = static_cast<uint32_t>(value);
        } else if (arg == "--bytes-per-second" && hasValue && ParseUnsigned(argv[++i], value)) {
            wire.bytesPerSecond = static_cast<uint32_t>(value);
        } else if (arg == "--max-list-channels" && hasValue && ParseUnsigned(argv[++i], value)) {
            transport.Faults().maxListChannels = value;
        } else if (arg == "--refuse" && hasValue && ParseUnsigned(argv[++i], value, 16) &&
                   value <= 0xFF) {
            transport.Faults().Refuse(static_cast<uint8_t>(value));
        } else if (arg == "--device-type" && hasValue) {
            const SimModel* model = FindSimModel(argv[++i]);
            if (model == nullptr) {
                return BadOption("--device-type takes KMC7710 or KMC7705, not '" + given + "'");
            }
            UseSimModel(device, *model);
            if (!serialNumber.empty()) {
                device.System().identity.serialNumber = serialNumber;
            }
        } else if (arg == "--serial-number" && hasValue) {
            serialNumber = argv[++i];
            const bool plain = std::all_of(serialNumber.begin(), serialNumber.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            });
            if (serialNumber.empty() || serialNumber.size() > 16 || !plain) {
                return BadOption("--serial-number takes 1 to 16 letters and digits, not '" + given +
                                 "'");
            }
            device.System().identity.serialNumber = serialNumber;
        } else if (arg == "--event-blocks" && hasValue && ParseUnsigned(argv[++i], value) &&
                   value > 0 && value < device.SdCard().partitions[0].DataBlocks()) {
            device.SdCard().partitions[0].SetRing(0, static_cast<uint32_t>(value), 0);
        } else if (arg == "--wander" && hasValue) {
            const std::string wander = argv[++i];
            const size_t colon = wander.find(':');
            unsigned long code = 0;
            if (colon == std::string::npos ||
                !ParseUnsigned(wander.substr(0, colon).c_str(), code) || code > 0xFFFF ||
                !ParseUnsigned(wander.substr(colon + 1).c_str(), value)) {
                return BadOption("--wander needs CODE:MS, not '" + wander + "'");
            }
            device.Parameters().SetWander(static_cast<uint16_t>(code), value);
        } else if (kValueOptions.count(arg) != 0) {
            return BadOption(arg +
                             (hasValue ? " does not take '" + given + "'" : " needs a value"));
        } else {
            return BadOption("unknown option '" + arg + "'");
        }
    }
    transport.SetWireModel(wire);

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("mzt-sim: pseudo-terminal");
        return 1;
    }
    const char* path = ::ptsname(master);
    if (path == nullptr) {
        std::perror("mzt-sim: ptsname");
        return 1;
    }
    const std::string slavePath = path;
    // Holding the slave open keeps the master readable between clients.
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        std::perror("mzt-sim: open slave");
        return 1;
    }
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (transport.Open(kSimBridgeSerial, 0, 0) != mzt::link::kStatusOk) {
        std::fprintf(stderr, "mzt-sim: cannot open the simulated controller\n");
        return 1;
    }
    // Let the controller leave its silent boot phase before anyone talks to it.
    clock.SleepMs(SimController::kBootSilentMs);

    PortLink link;
    if (!linkPath.empty() && !link.Create(linkPath, slavePath)) {
        transport.Close();
        ::close(slave);
        ::close(master);
        return 1;
    }
    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);

    std::vector<uint8_t> buf(4096);
    uint64_t logged = 0;  // commands printed so far
    std::string line;
    // Standard input is watched only when asked for: a background job's input
    // may be closed already, and reading a terminal from the background would
    // get the job stopped.
    bool stdinOpen = untilStdinCloses;
    // Answers leave at their modelled time: the wait ends when the next one
    // is due (the kernel's timer slack made small for that), else after a
    // while to look at the stop flag.
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    constexpr int64_t kIdleUs = 100000;
    SimAnnouncer announcer;
    if (announcePort != 0) {
        const auto port = static_cast<uint16_t>(announcePort);
        if (!announcer.Start(kSimSiteQueryAddress, port, SimSiteDevices())) {
            std::fprintf(stderr, "mzt-sim: cannot listen on %s:%u\n", kSimSiteQueryAddress, port);
            return 1;
        }
    }
    while (gStop == 0) {
        pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        int64_t waitUs = kIdleUs;
        if (const std::optional<uint64_t> next = transport.NextArrivalUs()) {
            const uint64_t now = clock.NowUs();
            waitUs = *next > now ? static_cast<int64_t>(*next - now) : 0;
            waitUs = std::min(waitUs, kIdleUs);
        }
        const timespec timeout{static_cast<time_t>(waitUs / 1000000),
                               static_cast<long>((waitUs % 1000000) * 1000)};
        const int ready = ::ppoll(fds, stdinOpen ? 2 : 1, &timeout, nullptr);
        if (ready < 0 && errno != EINTR) {
            std::perror("mzt-sim: poll");
            break;
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            const ssize_t n = ::read(master, buf.data(), buf.size());
            if (n > 0) {
                size_t written = 0;
                transport.Write(buf.data(), static_cast<size_t>(n), written);
            }
        }
        if (stdinOpen && ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
            if (n <= 0) {
                break;  // stdin closed: the caller is done with us
            }
        }
        // Answers whose time has come go out to the terminal.
        uint32_t waiting = 0;
        if (transport.QueueStatus(waiting) == mzt::link::kStatusOk && waiting > 0) {
            std::vector<uint8_t> out(waiting);
            size_t got = 0;
            transport.Read(out.data(), out.size(), got);
            if (!WriteAll(master, out.data(), got)) {
                std::perror("mzt-sim: write");
                break;
            }
        }
        if (verbose) {
            // Whoever holds the other end (a serial server) may set the line.
            if (const std::string now = LineSettings(master); now != line) {
                line = now;
                std::fprintf(stderr, "line %s\n", line.c_str());
            }
            // Counted over the whole run: the log drops its older half when
            // it is full, and every command is still printed once.
            const auto& log = device.Log();
            const uint64_t first = device.Logged() - log.size();
            for (logged = std::max(logged, first); logged < device.Logged(); ++logged) {
                const SimLogEntry& e = log[static_cast<size_t>(logged - first)];
                std::fprintf(stderr, "%02X/%04X %s\n", e.cmd, e.sub,
                             e.name.empty() ? "(unknown)" : e.name.c_str());
            }
        }
    }
    link.Remove();
    transport.Close();
    ::close(slave);
    ::close(master);
    return 0;
}
