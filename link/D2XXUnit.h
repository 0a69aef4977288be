// The bridge layer: the operations the rest of the program uses to list,
// open, read and write the USB serial bridge, over whichever transport
// backend is configured. Holds the one device handle and the two 64 KiB
// buffers for the program's lifetime.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/Transport.h"

namespace mzt::link {

class D2XXUnit {
  public:
    static constexpr size_t kBufferSize = 65536;
    static constexpr size_t kMaxDescription = 64;
    static constexpr size_t kMaxSerial = 16;

    explicit D2XXUnit(Transport* transport = nullptr);

    void SetTransport(Transport* transport);
    Transport* GetTransport() const { return transport_; }

    // Takes one snapshot of the attached bridges and returns their number;
    // description and serial number are then answered from that snapshot.
    uint32_t GetFTDeviceCount();
    std::string GetFTDeviceDescription(uint32_t index) const;
    std::string GetFTDeviceSerialNo(uint32_t index) const;

    int Open_USB_Device_By_Serial_Number(const std::string& serial, uint32_t timeoutMs);
    bool HasHandle() const { return open_; }
    void CloseHandle();
    int Purge();
    uint32_t QueueCount();
    bool QueueStatusOk();
    // Reads at most n bytes into ReceiveBuffer(); returns the count (0 when the
    // driver delivered nothing or reported more than n).
    size_t Read(size_t n);
    // Copies into TransmitBuffer and writes in one call; returns the count written.
    size_t Write(const uint8_t* data, size_t n);

    const uint8_t* ReceiveBuffer() const { return rx_.data(); }
    int LastStatus() const { return lastStatus_; }
    // The transport's word on why the last list or open left a port out of
    // reach (Transport::Trouble); failing that, why a network link could not
    // be opened (Transport::OpenFailure), as "cannot open <why>".
    std::string Trouble() const {
        if (transport_ == nullptr) {
            return {};
        }
        std::string trouble = transport_->Trouble();
        if (trouble.empty()) {
            const std::string failure = transport_->OpenFailure();
            if (!failure.empty()) {
                trouble = "cannot open " + failure;
            }
        }
        return trouble;
    }

  private:
    Transport* transport_;
    bool open_ = false;
    int lastStatus_ = kStatusOk;
    std::vector<BridgeInfo> snapshot_;
    std::vector<uint8_t> rx_;
    std::vector<uint8_t> tx_;
};

}  // namespace mzt::link
