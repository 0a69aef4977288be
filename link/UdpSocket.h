// A UDP socket for discovery: bound to a local address and port, sends to
// an address it is given (the broadcast address in the program, loopback
// addresses in tests), and receives datagrams with their sender's address.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace mzt::ethernet {

// A received datagram is cut to this many bytes.
inline constexpr size_t kDatagramMax = 255;

struct Datagram {
    std::string data;    // at most kDatagramMax bytes
    std::string sender;  // dotted IPv4
    uint16_t senderPort = 0;
};

class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to `localAddress` (dotted IPv4; "0.0.0.0" for every interface)
    // and `port` (0: any free port). Sending to a broadcast address is
    // allowed on the socket. A shared socket lets others bind the same
    // address and port (as other programs on the PC may listen for
    // announcements too); an exclusive one fails when any socket holds them.
    enum class Sharing { kShared, kExclusive };
    bool Bind(const std::string& localAddress, uint16_t port, Sharing sharing = Sharing::kShared);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();
    uint16_t LocalPort() const;

    bool SendTo(const std::string& address, uint16_t port, std::string_view data);
    // Waits up to `timeoutMs` for one datagram.
    std::optional<Datagram> Receive(int timeoutMs);

  private:
    int fd_ = -1;
};

// Receives on its own thread and hands every datagram to `onDatagram`
// (called on that thread; the receiver posts it where it belongs).
class UdpListener {
  public:
    using Handler = std::function<void(Datagram)>;
    UdpListener() = default;
    ~UdpListener() { Stop(); }
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    // (Re)binds; false when the address and port cannot be bound.
    bool Start(const std::string& localAddress, uint16_t port, Handler onDatagram);
    void Stop();
    bool Running() const { return thread_.joinable(); }
    uint16_t Port() const { return port_; }
    // Sends from the listening socket (answers come back to its port).
    bool SendTo(const std::string& address, uint16_t port, std::string_view data);
    // Whether received datagrams are handed on (the TcpIp Enable setting).
    void SetEnabled(bool on) { enabled_ = on; }

  private:
    UdpSocket socket_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> enabled_{true};
    uint16_t port_ = 0;
};

// Sees the destination of every datagram a socket of this process sends,
// before it is sent (tests check that nothing leaves the machine); an empty
// function stops watching.
using SendWatch = std::function<void(const std::string& address, uint16_t port)>;
void SetSendWatch(SendWatch watch);

// The first IPv4 address the host name lookup of `name` gives, dotted;
// empty when it gives none.
std::string ResolveIpv4(const std::string& name);
// The same for this PC's own host name.
std::string OwnAddress();

}  // namespace mzt::ethernet
