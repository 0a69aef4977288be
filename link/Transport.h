// The byte-stream transport under the bridge layer: one small synchronous
// interface with a backend per way of reaching a controller (USB bridge
// through libftdi1, a Linux serial port, a serial server on the network, the
// simulated controller, a scripted stream for tests).
//
// Contract every backend keeps:
//  - List() takes one snapshot of the attached bridges.
//  - Read() blocks until exactly n bytes have arrived or the read time-out has
//    run out; it never returns early with part of them.
//  - Nothing here processes user-interface events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mzt::link {

// Driver status codes; 0 means success.
enum TransportStatus : int {
    kStatusOk = 0,
    kStatusInvalidHandle = 1,
    kStatusDeviceNotFound = 2,
    kStatusDeviceNotOpened = 3,
    kStatusIoError = 4,
    kStatusOtherError = 18,
};

struct BridgeInfo {
    std::string description;
    std::string serial;
};

class Transport {
  public:
    virtual ~Transport() = default;

    virtual std::vector<BridgeInfo> List() = 0;
    virtual int Open(const std::string& serial, uint32_t readTimeoutMs,
                     uint32_t writeTimeoutMs) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Reads up to n bytes into buf; `got` receives the count.
    virtual int Read(uint8_t* buf, size_t n, size_t& got) = 0;
    virtual int Write(const uint8_t* buf, size_t n, size_t& written) = 0;
    virtual int Purge(bool rx, bool tx) = 0;
    virtual int QueueStatus(uint32_t& waiting) = 0;
    // Why the last List() or Open() left a port out of reach, as a sentence
    // for the user: the system's reason, and for a missing permission the
    // group to join. Empty when nothing stood in the way.
    virtual std::string Trouble() const { return {}; }

    // Where the open link reaches its controller when that is a network
    // endpoint ("tls://HOST:PORT"); empty for a local bridge.
    virtual std::string Endpoint() const { return {}; }
    // Whether the open link's bytes cross a network unencrypted.
    virtual bool Cleartext() const { return false; }
    // Why the last Open failed, in words for the log and the user; empty when
    // it succeeded or the backend has nothing to add to its status.
    virtual std::string OpenFailure() const { return {}; }
};

// Milliseconds of the monotonic (steady) clock: the time base of the
// backends' time-outs and of the bridge layer's tick.
int64_t MonotonicMs();

}  // namespace mzt::link
