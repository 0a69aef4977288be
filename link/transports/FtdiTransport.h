// The USB bridge reached through libftdi1, without the kernel's serial
// driver (which is detached while the bridge is open and re-attached on
// close). The line runs at the configured baud rate, 8N1, no flow control.
// Reads follow the blocking contract of Transport through a ReadAssembler.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/Transport.h"
#include "link/transports/FtdiLibrary.h"
#include "link/transports/ReadAssembler.h"

namespace mzt::link {

class FtdiTransport : public Transport {
  public:
    // Over the system's libftdi1.
    explicit FtdiTransport(uint32_t baud = 9600);
    // Over `library`, with the clock and the pause of the read loop.
    FtdiTransport(uint32_t baud, std::unique_ptr<FtdiLibrary> library, ReadAssembler::Clock clock,
                  ReadAssembler::Pause pause);
    ~FtdiTransport() override;
    FtdiTransport(const FtdiTransport&) = delete;
    FtdiTransport& operator=(const FtdiTransport&) = delete;

    // The bridge's latency timer while open: received bytes are handed on
    // after this many milliseconds.
    static constexpr uint8_t kLatencyTimerMs = 1;

    std::vector<BridgeInfo> List() override;
    int Open(const std::string& serial, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;
    void Close() override;
    bool IsOpen() const override { return ctx_ != nullptr; }
    int Read(uint8_t* buf, size_t n, size_t& got) override;
    int Write(const uint8_t* buf, size_t n, size_t& written) override;
    int Purge(bool rx, bool tx) override;
    int QueueStatus(uint32_t& waiting) override;
    // A bridge that could not be asked for its strings or opened, with the
    // reason where the system gives one (its USB device node's access).
    std::string Trouble() const override { return trouble_; }

    // Where the USB device nodes lie (normally /dev/bus/usb).
    void SetUsbDeviceRoot(std::string root) { usbDeviceRoot_ = std::move(root); }

  private:
    // Why bridge `found` is out of reach: its device node's access, or
    // `otherwise` when that is not in the way.
    std::string NodeTrouble(const FtdiFound& found, const std::string& otherwise) const;

    uint32_t baud_;
    std::unique_ptr<FtdiLibrary> library_;
    ReadAssembler::Clock clock_;
    ReadAssembler::Pause pause_;
    // Strings of a bridge, cached by bus and address so that listing every
    // 100 ms does not ask each chip for its descriptors again.
    std::map<std::pair<int, int>, BridgeInfo> cache_;
    std::unique_ptr<FtdiContext> listCtx_;
    // Set only while a bridge is open; IsOpen() goes by it.
    std::unique_ptr<FtdiContext> ctx_;
    bool failed_ = false;
    uint32_t readTimeoutMs_ = 0;
    std::unique_ptr<ReadAssembler> reader_;
    std::string usbDeviceRoot_ = "/dev/bus/usb";
    std::string trouble_;
};

}  // namespace mzt::link
