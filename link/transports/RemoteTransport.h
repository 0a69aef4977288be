// A controller behind a serial server on the network: the bridge's byte
// stream over TCP, over telnet with COM port control (RFC 2217), or inside
// TLS. Lists its one endpoint under the serial number of its port text and
// keeps the contract of the serial backends: reads that wait for all bytes or
// the time-out, a receive queue that can be counted and purged, and a queue
// query that fails once the connection is gone, as for an unplugged bridge.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "link/RemoteAddress.h"
#include "link/Transport.h"
#include "link/transports/TelnetCodec.h"

struct ssl_st;
struct ssl_ctx_st;

namespace mzt::link {

struct RemoteOptions {
    // rfc2217: the baud rate the server sets on its serial port.
    uint32_t baud = 9600;
    // tls: trust the certificates in this file instead of the system's store.
    std::string caFile;
    // Connecting and the TLS or telnet handshake end after this long, or
    // after the read time-out when that is longer.
    uint32_t connectTimeoutMs = 3000;
    // After a failed open, the next attempt waits this long (an open that
    // comes sooner fails at once with the same reason), so that a program
    // that retries on every tick does not knock at the server ten times a
    // second.
    uint32_t retryMs = 1000;
};

class RemoteTransport : public Transport {
  public:
    RemoteTransport(RemoteAddress address, RemoteOptions options = {});
    ~RemoteTransport() override;
    RemoteTransport(const RemoteTransport&) = delete;
    RemoteTransport& operator=(const RemoteTransport&) = delete;

    std::vector<BridgeInfo> List() override;
    int Open(const std::string& serial, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    int Read(uint8_t* buf, size_t n, size_t& got) override;
    int Write(const uint8_t* buf, size_t n, size_t& written) override;
    int Purge(bool rx, bool tx) override;
    int QueueStatus(uint32_t& waiting) override;
    std::string Endpoint() const override;
    bool Cleartext() const override { return IsOpen() && address_.Cleartext(); }
    std::string OpenFailure() const override { return failure_; }

    const RemoteAddress& Address() const { return address_; }
    // The address connected to ("127.0.0.1:4001"); empty while closed.
    const std::string& Peer() const { return peer_; }

  private:
    bool Connect(int64_t deadline);
    bool Handshake(int64_t deadline);
    bool ComPortSetup(int64_t deadline);
    // Takes in what the connection holds now, without waiting. False once the
    // connection has closed or failed.
    bool Pull();
    // Acknowledges what was read at once when `took`; true.
    bool Acknowledge(bool took);
    void Take(const uint8_t* data, size_t n);
    // Waits until the connection can go on (readable, or writable when TLS
    // asks for that) or `deadline` has come.
    void Wait(int64_t deadline);
    bool Send(const std::string& bytes, int64_t deadline);
    bool Fail(const std::string& why);
    void Release();

    RemoteAddress address_;
    RemoteOptions options_;
    int fd_ = -1;
    ssl_ctx_st* ctx_ = nullptr;
    ssl_st* ssl_ = nullptr;
    std::unique_ptr<TelnetCodec> telnet_;
    std::deque<uint8_t> rx_;
    bool closed_ = false;
    bool tlsWantsWrite_ = false;
    uint32_t readTimeoutMs_ = 0;
    uint32_t writeTimeoutMs_ = 0;
    std::string peer_;
    std::string failure_;
    int64_t nextAttemptMs_ = 0;
};

}  // namespace mzt::link
