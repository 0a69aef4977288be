// An in-memory transport that plays a script: each Read() call takes the
// next chunk of the script (cut to the count asked for, the remainder staying
// for the next call), and every Write() is recorded. For engine tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "link/Transport.h"

namespace mzt::link {

class ScriptedTransport : public Transport {
  public:
    // Bridges that List() reports.
    std::vector<BridgeInfo> bridges;
    // Bytes waiting before the next request (reported by QueueStatus and
    // drained by reads before any script chunk is used).
    std::string stale;
    // One entry per Read() call; an empty entry is a read that times out.
    std::deque<std::string> chunks;
    // Every write, in order.
    std::vector<std::string> writes;
    // Read calls made, with the count asked for.
    std::vector<size_t> readRequests;
    // When set, QueueStatus fails (the bridge has gone).
    bool unplugged = false;
    int purges = 0;

    std::vector<BridgeInfo> List() override { return bridges; }
    int Open(const std::string& serial, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    int Read(uint8_t* buf, size_t n, size_t& got) override;
    int Write(const uint8_t* buf, size_t n, size_t& written) override;
    int Purge(bool rx, bool tx) override;
    int QueueStatus(uint32_t& waiting) override;

    std::string openedSerial;
    uint32_t readTimeoutMs = 0;

  private:
    bool open_ = false;
};

}  // namespace mzt::link
