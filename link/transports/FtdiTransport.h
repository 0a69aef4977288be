// The USB bridge reached through libftdi1, without the kernel's serial
// driver (which is detached while the bridge is open and re-attached on
// close). Reads follow the blocking contract of Transport through a
// ReadAssembler.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/Transport.h"
#include "link/transports/ReadAssembler.h"

struct ftdi_context;

namespace mzt::link {

class FtdiTransport : public Transport {
  public:
    FtdiTransport();
    ~FtdiTransport() override;
    FtdiTransport(const FtdiTransport&) = delete;
    FtdiTransport& operator=(const FtdiTransport&) = delete;

    std::vector<BridgeInfo> List() override;
    int Open(const std::string& serial, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;
    void Close() override;
    bool IsOpen() const override { return ctx_ != nullptr; }
    int Read(uint8_t* buf, size_t n, size_t& got) override;
    int Write(const uint8_t* buf, size_t n, size_t& written) override;
    int Purge(bool rx, bool tx) override;
    int QueueStatus(uint32_t& waiting) override;

  private:
    // Strings of a bridge, cached by bus and address so that listing every
    // 100 ms does not ask each chip for its descriptors again.
    std::map<std::pair<int, int>, BridgeInfo> cache_;
    ftdi_context* listCtx_ = nullptr;
    // Set only while a bridge is open; IsOpen() goes by it.
    ftdi_context* ctx_ = nullptr;
    bool failed_ = false;
    uint32_t readTimeoutMs_ = 0;
    std::unique_ptr<ReadAssembler> reader_;
};

}  // namespace mzt::link
