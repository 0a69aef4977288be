/*
 * Finds USB serial ports through sysfs and opens one as a raw 8N1 port at a fixed baud rate.
 * Entries merges scanned ports with configured paths into a list keyed by serial, and Open looks
 * the serial up there before OpenPath configures the device. OpenPath saves the terminal settings
 * and serial flags it changes, and Close puts them back before closing the descriptor. Read and
 * Write loop over a non-blocking descriptor with poll until the count is met or the time-out set
 * at open passes. trouble_ holds the last reason listing or opening failed.
 */
#include "link/transports/SerialPorts.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "link/transports/PortTrouble.h"

namespace mzt::link {

namespace fs = std::filesystem;

namespace {

// Reads the first line and drops trailing newline, carriage-return and space characters. A missing
// or unreadable file gives an empty string, so an absent product or serial reads as empty.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// rfind with position 0 tests for a prefix: ttyUSB0 and ttyACM1 match, ttyS0 does not.
bool IsUsbSerialName(const std::string& name) {
    return name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
}

struct BaudEntry {
    uint32_t baud;
    speed_t code;
};
// Only these rates are accepted. The termios constant must come from this table, because speed_t
// codes are not the baud numbers themselves.
constexpr BaudEntry kBauds[] = {
    {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},
    {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},
    {500000, B500000},   {921600, B921600},   {1000000, B1000000}, {1500000, B1500000},
    {2000000, B2000000}, {3000000, B3000000},
};

// A rate missing from the table, such as 14400, gives nullopt, and OpenPath refuses it before
// opening anything.
std::optional<speed_t> BaudCode(uint32_t baud) {
    for (const BaudEntry& e : kBauds) {
        if (e.baud == baud) {
            return e.code;
        }
    }
    return std::nullopt;
}

// Poll events saying the port failed or its other side has gone with nothing
// left to read.
bool PortFailed(short revents) {
    // A hang-up with POLLIN still set is not yet a failure, because the remaining bytes can still
    // be read; it becomes one once nothing is left.
    return (revents & (POLLERR | POLLNVAL)) != 0 ||
           ((revents & POLLHUP) != 0 && (revents & POLLIN) == 0);
}

}  // namespace

bool IsSupportedBaud(uint32_t baud) {
    return BaudCode(baud).has_value();
}

// The error_code overloads keep a missing or unreadable sysfs from throwing; the result is then
// just an empty or shorter list.
std::vector<SerialPortInfo> ScanSerialPorts(const std::string& sysRoot,
                                            const std::string& devRoot) {
    std::vector<SerialPortInfo> ports;
    std::error_code ec;
    const fs::path classDir = fs::path(sysRoot) / "class" / "tty";
    // root bounds the ancestor walk below, so the walk cannot climb out of the given sysfs tree.
    const fs::path root = fs::weakly_canonical(fs::path(sysRoot), ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(classDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsUsbSerialName(name)) {
            continue;
        }
        std::error_code linkEc;
        // Resolves the device link to its real sysfs path, whose ancestors include the USB device.
        // A tty without that link is skipped.
        const fs::path device = fs::canonical(entry.path() / "device", linkEc);
        if (linkEc) {
            continue;
        }
        SerialPortInfo info;
        info.name = name;
        info.devPath = (fs::path(devRoot) / name).string();
        // The USB device is the nearest ancestor that carries a vendor id.
        for (fs::path p = device; !p.empty() && p != root && p != p.root_path();
             p = p.parent_path()) {
            if (fs::exists(p / "idVendor", linkEc)) {
                info.product = ReadAttribute(p / "product");
                info.serial = ReadAttribute(p / "serial");
                break;
            }
        }
        ports.push_back(std::move(info));
    }
    // Sorted by name for a stable order. This is a string comparison, so ttyUSB10 sorts before
    // ttyUSB2.
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.name < b.name; });
    return ports;
}

std::string ExplicitPortDescription(const std::string& path) {
    return "Kestrane Controller (" + path + ")";
}

TtyTransport::TtyTransport(TtyOptions options) : options_(std::move(options)) {}

TtyTransport::~TtyTransport() {
    Close();
}

std::vector<TtyTransport::Entry> TtyTransport::Entries() {
    std::vector<Entry> entries;
    // Reset on each listing so it describes only this scan.
    trouble_.clear();
    std::vector<SerialPortInfo> scanned;
    // The scan also runs when only explicit ports are set, so their USB serial numbers can be
    // looked up.
    if (options_.scan || !options_.explicitPorts.empty()) {
        scanned = ScanSerialPorts(options_.sysRoot, options_.devRoot);
    }
    if (options_.scan) {
        for (const SerialPortInfo& p : scanned) {
            Entry e;
            // Falls back to the tty name for the description and to the device path for the
            // serial, so every entry has a non-empty key for Open.
            e.info.description = p.product.empty() ? p.name : p.product;
            e.info.serial = p.serial.empty() ? p.devPath : p.serial;
            e.path = p.devPath;
            entries.push_back(std::move(e));
        }
    }
    for (const std::string& path : options_.explicitPorts) {
        // A port whose path has gone (unplugged, its link removed) is not listed.
        std::error_code existsEc;
        if (!fs::exists(path, existsEc)) {
            // Only the first missing path is recorded.
            if (trouble_.empty()) {
                trouble_ = PortTrouble(path, ENOENT, kSerialGroup);
            }
            continue;
        }
        Entry e;
        e.info.description = ExplicitPortDescription(path);
        e.info.serial = path;
        e.path = path;
        std::error_code ec;
        // A symlink resolves to its tty, whose name is matched against the scanned ports; if the
        // link cannot be resolved, its own file name is used. A match with a USB serial replaces
        // the path as the key.
        const fs::path real = fs::canonical(path, ec);
        const std::string base = ec ? fs::path(path).filename().string() : real.filename().string();
        for (const SerialPortInfo& p : scanned) {
            if (p.name == base && !p.serial.empty()) {
                e.info.serial = p.serial;
            }
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<BridgeInfo> TtyTransport::List() {
    std::vector<BridgeInfo> out;
    for (Entry& e : Entries()) {
        out.push_back(std::move(e.info));
    }
    return out;
}

// Lists afresh on each open, so a port plugged in since the last listing is found. The first entry
// with the serial wins.
int TtyTransport::Open(const std::string& serial, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
    for (const Entry& e : Entries()) {
        if (e.info.serial == serial) {
            return OpenPath(e.path, readTimeoutMs, writeTimeoutMs);
        }
    }
    return kStatusDeviceNotFound;
}

int TtyTransport::OpenPath(const std::string& path, uint32_t readTimeoutMs,
                           uint32_t writeTimeoutMs) {
    Close();
    trouble_.clear();
    // The rate is checked before the device is touched, and trouble_ explains the refusal.
    const std::optional<speed_t> code = BaudCode(options_.baud);
    if (!code) {
        trouble_ = "cannot open " + path + ": the serial port cannot run at " +
                   std::to_string(options_.baud) + " baud";
        return kStatusOtherError;
    }
    const speed_t speed = *code;
    // Says why, in the system's words, and gives the port back.
    auto fail = [this, &path](int fd, int err) {
        trouble_ = PortTrouble(path, err, kSerialGroup);
        if (fd >= 0) {
            ::close(fd);
        }
        return kStatusDeviceNotOpened;
    };
    // O_NONBLOCK makes read and write return at once, so waiting is done with poll under the
    // deadlines. O_NOCTTY keeps the port from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fail(-1, errno);
    }
    // Exclusive use: no second opener, also not a second copy of this program.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        return fail(fd, errno);
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return fail(fd, errno);
    }
    // The settings are saved before any change so that Close can restore them.
    saved_ = tio;
    ::cfmakeraw(&tio);
    // Eight data bits, one stop bit, no parity, and no hardware or software flow control. CLOCAL
    // ignores the modem lines and CREAD enables the receiver.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at 0, read returns whatever is there at once; the time-outs are handled
    // in Read.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        return fail(fd, errno);
    }
    ::tcflush(fd, TCIOFLUSH);
    // Low latency, where the driver has it: USB serial bridges hand received
    // bytes on after 1 ms instead of their default 16 ms. A driver that does
    // not know the request (a pseudo-terminal) refuses it; that is no failure.
    serial_struct serial{};
    lowLatency_ = false;
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        // The flags are saved only when the driver answered. lowLatency_ becomes true only if the
        // change took, so Close restores the flags only then.
        savedSerialFlags_ = serial.flags;
        serial.flags |= ASYNC_LOW_LATENCY;
        lowLatency_ = ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
    }
    fd_ = fd;
    readTimeoutMs_ = readTimeoutMs;
    writeTimeoutMs_ = writeTimeoutMs;
    return kStatusOk;
}

// Undoes OpenPath in reverse order: serial flags, terminal settings, exclusivity, then the
// descriptor. Results are ignored because the port is closing anyway.
void TtyTransport::Close() {
    if (fd_ >= 0) {
        if (lowLatency_) {
            serial_struct serial{};
            if (::ioctl(fd_, TIOCGSERIAL, &serial) == 0) {
                serial.flags = savedSerialFlags_;
                ::ioctl(fd_, TIOCSSERIAL, &serial);
            }
            lowLatency_ = false;
        }
        ::tcsetattr(fd_, TCSANOW, &saved_);
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
}

// A time-out returns OK with got < n, so the caller compares got with n. A read error, a failed
// poll or a failed or hung-up port gives an I/O error.
int TtyTransport::Read(uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    if (fd_ < 0) {
        return kStatusInvalidHandle;
    }
    const int64_t deadline = MonotonicMs() + readTimeoutMs_;
    while (got < n) {
        const ssize_t r = ::read(fd_, buf + got, n - got);
        if (r > 0) {
            got += static_cast<size_t>(r);
            continue;
        }
        // EAGAIN, EWOULDBLOCK and EINTR lead to a wait, and so does a read that returns 0.
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return kStatusIoError;
        }
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0) {
            break;
        }
        pollfd pfd{fd_, POLLIN, 0};
        const int p = ::poll(&pfd, 1, static_cast<int>(left));
        if (p < 0 && errno != EINTR) {
            return kStatusIoError;
        }
        if (p > 0 && PortFailed(pfd.revents)) {
            return kStatusIoError;
        }
    }
    return kStatusOk;
}

// Unlike in Read, a time-out is an error here; written then holds the bytes already accepted.
int TtyTransport::Write(const uint8_t* buf, size_t n, size_t& written) {
    written = 0;
    if (fd_ < 0) {
        return kStatusInvalidHandle;
    }
    const int64_t deadline = MonotonicMs() + writeTimeoutMs_;
    while (written < n) {
        const ssize_t w = ::write(fd_, buf + written, n - written);
        if (w > 0) {
            written += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return kStatusIoError;
        }
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0) {
            return kStatusIoError;
        }
        pollfd pfd{fd_, POLLOUT, 0};
        ::poll(&pfd, 1, static_cast<int>(left));
    }
    return kStatusOk;
}

int TtyTransport::Purge(bool rx, bool tx) {
    if (fd_ < 0) {
        return kStatusInvalidHandle;
    }
    // TCIFLUSH drops bytes received but not read; TCOFLUSH drops bytes written but not yet sent.
    if (rx && ::tcflush(fd_, TCIFLUSH) != 0) {
        return kStatusIoError;
    }
    if (tx && ::tcflush(fd_, TCOFLUSH) != 0) {
        return kStatusIoError;
    }
    return kStatusOk;
}

int TtyTransport::QueueStatus(uint32_t& waiting) {
    waiting = 0;
    if (fd_ < 0) {
        return kStatusInvalidHandle;
    }
    // Port failure is checked before FIONREAD, so an unplugged port reports an error instead of a
    // count of zero.
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, 0) < 0) {
        return kStatusIoError;
    }
    if (PortFailed(pfd.revents)) {
        return kStatusIoError;
    }
    int count = 0;
    if (::ioctl(fd_, FIONREAD, &count) != 0) {
        return kStatusIoError;
    }
    // A negative count is treated as zero.
    waiting = count > 0 ? static_cast<uint32_t>(count) : 0;
    return kStatusOk;
}

}  // namespace mzt::link
