/*
 * Wraps IPv4 UDP datagram sockets in POSIX calls. UdpSocket owns one descriptor, which Bind opens
 * and Close or the destructor releases. UdpListener runs a thread that polls its socket in 100 ms
 * turns and passes each datagram to a handler, and it sends from that same socket. Before any
 * datagram goes out, its destination is reported to a process-wide watcher under a mutex. Name
 * lookups give back the first IPv4 address found.
 */
#include "link/UdpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace mzt::ethernet {

namespace {

// Takes only a dotted IPv4 literal; a host name makes inet_pton fail, so this returns false. The
// port is stored in network byte order.
bool ToSockaddr(const std::string& address, uint16_t port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return ::inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

// Function-local statics are made on first use, so the watcher exists before any socket sends.
std::mutex& WatchMutex() {
    static std::mutex m;
    return m;
}
SendWatch& Watch() {
    static SendWatch watch;
    return watch;
}

// The lock is held while the watcher runs, so SetSendWatch cannot swap it mid-call. This runs
// before sendto, so a destination is reported even when the send then fails.
void Watched(const std::string& address, uint16_t port) {
    const std::lock_guard<std::mutex> lock(WatchMutex());
    if (Watch()) {
        Watch()(address, port);
    }
}

}  // namespace

void SetSendWatch(SendWatch watch) {
    const std::lock_guard<std::mutex> lock(WatchMutex());
    Watch() = std::move(watch);
}

UdpSocket::~UdpSocket() {
    Close();
}

// Can be called again safely, because fd_ is set to -1 after closing.
void UdpSocket::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Any earlier descriptor is closed first. On any failure fd_ ends at -1, so IsOpen() reports
// false.
bool UdpSocket::Bind(const std::string& localAddress, uint16_t port, Sharing sharing) {
    Close();
    sockaddr_in addr{};
    if (!ToSockaddr(localAddress, port, addr)) {
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return false;
    }
    const int on = 1;
    if (sharing == Sharing::kShared) {
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        Close();
        return false;
    }
    return true;
}

// Gives the kernel-chosen port after binding to port 0. Gives 0 when the socket is closed or
// getsockname fails.
uint16_t UdpSocket::LocalPort() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return 0;
    }
    return ntohs(addr.sin_port);
}

bool UdpSocket::SendTo(const std::string& address, uint16_t port, std::string_view data) {
    sockaddr_in to{};
    if (fd_ < 0 || !ToSockaddr(address, port, to)) {
        return false;
    }
    Watched(address, port);
    const ssize_t n = ::sendto(fd_, data.data(), data.size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A short send counts as failure.
    return n == static_cast<ssize_t>(data.size());
}

std::optional<Datagram> UdpSocket::Receive(int timeoutMs) {
    if (fd_ < 0) {
        return std::nullopt;
    }
    pollfd p{fd_, POLLIN, 0};
    // A negative timeoutMs waits without limit, as poll does. A time-out, an error or a wake
    // without POLLIN all give nullopt.
    if (::poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) {
        return std::nullopt;
    }
    char buffer[1500];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) {
        return std::nullopt;
    }
    Datagram d;
    // A datagram is read into 1500 bytes but kept to kDatagramMax; for example, 400 bytes received
    // keep the first 255.
    d.data.assign(buffer, std::min<size_t>(static_cast<size_t>(n), kDatagramMax));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    d.sender = text;
    d.senderPort = ntohs(from.sin_port);
    return d;
}

bool UdpListener::Start(const std::string& localAddress, uint16_t port, Handler onDatagram) {
    Stop();
    if (!socket_.Bind(localAddress, port)) {
        return false;
    }
    // Read back from the socket, so a request for port 0 records the actual port.
    port_ = socket_.LocalPort();
    stop_ = false;
    // The 100 ms receive wait bounds how long Stop() waits for the thread to see stop_.
    thread_ = std::thread([this, handler = std::move(onDatagram)] {
        while (!stop_) {
            std::optional<Datagram> d = socket_.Receive(100);
            // While disabled, datagrams are still received and then dropped, not queued for later.
            if (d && enabled_ && handler) {
                handler(std::move(*d));
            }
        }
    });
    return true;
}

// Joins before closing, because the thread reads socket_ until it sees stop_.
void UdpListener::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    socket_.Close();
}

bool UdpListener::SendTo(const std::string& address, uint16_t port, std::string_view data) {
    return socket_.SendTo(address, port, data);
}

std::string ResolveIpv4(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // Only the first entry of the lookup is used; found is freed before returning.
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return text;
}

std::string OwnAddress() {
    char name[256] = {};
    // Leaves one byte unwritten, so the zeroed buffer stays terminated even when the name is
    // truncated.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return ResolveIpv4(name);
}

}  // namespace mzt::ethernet
