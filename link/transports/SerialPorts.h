// Linux serial ports (/dev/ttyUSB*, /dev/ttyACM*): found through sysfs and
// driven in raw 8N1 mode without flow control. Opening asks the driver for
// low latency; closing gives the port back with the settings it had.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/Transport.h"

namespace mzt::link {

struct SerialPortInfo {
    std::string name;     // ttyUSB0
    std::string devPath;  // /dev/ttyUSB0
    std::string product;  // USB product string, empty when sysfs has none
    std::string serial;   // USB serial number, empty when sysfs has none
};

// Lists the USB serial ports under `sysRoot` (normally "/sys"), sorted by
// name. Device nodes are named below `devRoot` (normally "/dev").
std::vector<SerialPortInfo> ScanSerialPorts(const std::string& sysRoot = "/sys",
                                            const std::string& devRoot = "/dev");

// Description under which an explicitly given port is listed.
std::string ExplicitPortDescription(const std::string& path);

struct TtyOptions {
    std::string sysRoot = "/sys";
    std::string devRoot = "/dev";
    uint32_t baud = 9600;
    // Ports given by path (program option --port); listed besides the scan
    // while the path exists. The path is used whole, however long.
    std::vector<std::string> explicitPorts;
    // Whether to list the ports that sysfs finds.
    bool scan = true;
};

// Whether `baud` is a rate the serial port backend can set.
bool IsSupportedBaud(uint32_t baud);

class TtyTransport : public Transport {
  public:
    explicit TtyTransport(TtyOptions options = {});
    ~TtyTransport() override;
    TtyTransport(const TtyTransport&) = delete;
    TtyTransport& operator=(const TtyTransport&) = delete;

    std::vector<BridgeInfo> List() override;
    int Open(const std::string& serial, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    int Read(uint8_t* buf, size_t n, size_t& got) override;
    int Write(const uint8_t* buf, size_t n, size_t& written) override;
    int Purge(bool rx, bool tx) override;
    int QueueStatus(uint32_t& waiting) override;
    // A port given by path that does not exist (after List), or why the
    // last open failed (after Open).
    std::string Trouble() const override { return trouble_; }

    // Opens a port by device path directly (tests and explicit ports).
    int OpenPath(const std::string& path, uint32_t readTimeoutMs, uint32_t writeTimeoutMs);
    // Whether the driver of the open port took the low-latency flag (USB
    // serial bridges: a 1 ms latency timer). Pseudo-terminals refuse it.
    bool LowLatency() const { return lowLatency_; }

  private:
    struct Entry {
        BridgeInfo info;
        std::string path;
    };
    std::vector<Entry> Entries();

    TtyOptions options_;
    int fd_ = -1;
    // The port's settings when it was opened, put back at close.
    termios saved_{};
    bool lowLatency_ = false;
    int savedSerialFlags_ = 0;
    uint32_t readTimeoutMs_ = 0;
    uint32_t writeTimeoutMs_ = 0;
    std::string trouble_;
};

}  // namespace mzt::link
