// The libftdi1 calls the USB bridge backend makes, behind a small interface
// so that tests can stand in for the library and the bridges. The system's
// implementation (SystemFtdiLibrary) passes each call straight to libftdi1
// and libusb and holds no logic of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mzt::link {

// A bridge a search found, by its place on the USB bus.
struct FtdiFound {
    int bus = 0;
    int address = 0;
};

// One libftdi1 context. Destroying it frees the context (libftdi1 closes an
// open device first).
class FtdiContext {
  public:
    virtual ~FtdiContext() = default;

    // Searches the attached bridges (the vendor's usual product ids). The
    // indexes stay valid until the next search.
    virtual bool Find(std::vector<FtdiFound>& found) = 0;
    // Description and serial number of found bridge `index`; false when it
    // cannot be asked (busy, or gone meanwhile).
    virtual bool Strings(size_t index, std::string& description, std::string& serial) = 0;
    // From now on opening detaches the kernel's serial driver from the
    // bridge and closing attaches it again. Set before Open().
    virtual void DetachAndReattach() = 0;
    virtual bool Open(size_t index) = 0;
    // USB transfer time-outs in milliseconds.
    virtual void SetTimeouts(int readMs, int writeMs) = 0;
    virtual bool SetBaudRate(int baud) = 0;
    // 8 data bits, 1 stop bit, no parity, no flow control.
    virtual bool SetLine8N1() = 0;
    virtual bool SetLatencyTimer(uint8_t ms) = 0;
    // What has arrived, at most n bytes; negative when the bridge failed.
    virtual int Read(uint8_t* buf, int n) = 0;
    // Bytes written; negative when the bridge failed.
    virtual int Write(const uint8_t* buf, int n) = 0;
    virtual bool FlushRx() = 0;
    virtual bool FlushTx() = 0;
    // Closes the open device; the kernel's driver is attached again.
    virtual void Close() = 0;
};

class FtdiLibrary {
  public:
    virtual ~FtdiLibrary() = default;
    // A new context; null when none can be made.
    virtual std::unique_ptr<FtdiContext> NewContext() = 0;
};

// libftdi1 itself.
std::unique_ptr<FtdiLibrary> SystemFtdiLibrary();

}  // namespace mzt::link
