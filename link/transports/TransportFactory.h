// Chooses the bridge backend named by the settings: "tty" (serial ports),
// "ftdi" (the USB bridge through libftdi1) or "auto" (serial ports first,
// then libftdi1), with a serial server on the network for each network port
// given. The simulated controller ("sim") is made by the program itself,
// since the transports do not depend on the simulator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "link/Transport.h"
#include "link/transports/RemoteTransport.h"
#include "link/transports/SerialPorts.h"

namespace mzt::link {

// Lists the bridges of several backends in order; a serial number listed by
// an earlier backend hides the same serial number of a later one. Opening
// goes to the first backend that lists the serial number.
class ChainTransport : public Transport {
  public:
    explicit ChainTransport(std::vector<std::unique_ptr<Transport>> backends);

    std::vector<BridgeInfo> List() override;
    int Open(const std::string& serial, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;
    void Close() override;
    bool IsOpen() const override { return active_ != nullptr && active_->IsOpen(); }
    int Read(uint8_t* buf, size_t n, size_t& got) override;
    int Write(const uint8_t* buf, size_t n, size_t& written) override;
    int Purge(bool rx, bool tx) override;
    int QueueStatus(uint32_t& waiting) override;
    // After Open, why the backend that has the bridge could not open it.
    // After List, and after an Open of a bridge no backend lists, the first
    // backend's trouble, but only when no bridge is listed at all: a bridge
    // one backend reaches makes another backend's trouble moot.
    std::string Trouble() const override { return trouble_; }
    std::string Endpoint() const override;
    bool Cleartext() const override;
    std::string OpenFailure() const override { return failure_; }

  private:
    std::string ListTrouble(bool anyListed) const;

    std::vector<std::unique_ptr<Transport>> backends_;
    Transport* active_ = nullptr;
    std::string trouble_;
    std::string failure_;
};

bool HasFtdiBackend();

// kind: "auto", "tty" or "ftdi" (any letter case). Returns null for an
// unknown kind (and for "ftdi" in a build without libftdi1). The baud rate
// of `tty` applies to the USB bridge through libftdi1 and to RFC 2217
// servers as well. Of the explicit ports, paths go to the serial-port
// backend and network ports (IsRemotePortText) each to a remote backend
// after the others; a network port that does not parse is left out (the
// callers check them first).
std::unique_ptr<Transport> MakeTransport(const std::string& kind, const TtyOptions& tty,
                                         const RemoteOptions& remote = {});

}  // namespace mzt::link
