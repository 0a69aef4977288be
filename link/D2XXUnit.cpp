/*
 * Keeps one bridge handle over a transport it does not own, together with a device snapshot and
 * fixed 64 KiB receive and transmit buffers. GetFTDeviceCount fills the snapshot that the
 * description and serial lookups index. Open, Purge, Read and Write store the transport's status
 * in lastStatus_. While no handle is open, every I/O call gives 0, false or kStatusInvalidHandle.
 */
#include "link/D2XXUnit.h"

#include <cstring>

namespace mzt::link {

D2XXUnit::D2XXUnit(Transport* transport)
    : transport_(transport), rx_(kBufferSize), tx_(kBufferSize) {}

void D2XXUnit::SetTransport(Transport* transport) {
    // The handle belongs to the old transport, so it is closed before the switch. The snapshot is
    // cleared because its indexes would not match the new transport's list.
    CloseHandle();
    transport_ = transport;
    snapshot_.clear();
}

uint32_t D2XXUnit::GetFTDeviceCount() {
    snapshot_.clear();
    if (transport_ != nullptr) {
        snapshot_ = transport_->List();
    }
    return static_cast<uint32_t>(snapshot_.size());
}

std::string D2XXUnit::GetFTDeviceDescription(uint32_t index) const {
    if (index >= snapshot_.size()) {
        return {};
    }
    // Descriptions are cut to kMaxDescription characters; serial numbers are returned whole.
    return snapshot_[index].description.substr(0, kMaxDescription);
}

std::string D2XXUnit::GetFTDeviceSerialNo(uint32_t index) const {
    if (index >= snapshot_.size()) {
        return {};
    }
    return snapshot_[index].serial;
}

int D2XXUnit::Open_USB_Device_By_Serial_Number(const std::string& serial, uint32_t timeoutMs) {
    // Any earlier handle is closed first, so a failed open leaves no handle open.
    CloseHandle();
    if (transport_ == nullptr) {
        lastStatus_ = kStatusDeviceNotFound;
        return lastStatus_;
    }
    // The argument is used whole: a serial port is known by its path, and
    // /dev/serial/by-id/... paths run to 80 characters. It ends at a zero
    // byte, as a driver's zero-terminated argument would.
    const std::string arg(serial.c_str());
    // The one timeout is passed for both of the transport's timeout arguments.
    lastStatus_ = transport_->Open(arg, timeoutMs, timeoutMs);
    open_ = (lastStatus_ == kStatusOk);
    return lastStatus_;
}

void D2XXUnit::CloseHandle() {
    if (open_ && transport_ != nullptr) {
        transport_->Close();
    }
    open_ = false;
}

int D2XXUnit::Purge() {
    if (!open_) {
        return kStatusInvalidHandle;
    }
    lastStatus_ = transport_->Purge(true, true);
    return lastStatus_;
}

uint32_t D2XXUnit::QueueCount() {
    uint32_t waiting = 0;
    // 0 stands for both an empty queue and a failed query; QueueStatusOk tells the two apart.
    if (!open_ || transport_->QueueStatus(waiting) != kStatusOk) {
        return 0;
    }
    return waiting;
}

bool D2XXUnit::QueueStatusOk() {
    uint32_t waiting = 0;
    return open_ && transport_->QueueStatus(waiting) == kStatusOk;
}

size_t D2XXUnit::Read(size_t n) {
    if (!open_ || n == 0) {
        return 0;
    }
    if (n > kBufferSize) {
        n = kBufferSize;
    }
    size_t got = 0;
    lastStatus_ = transport_->Read(rx_.data(), n, got);
    // A reported count above the request is treated as no data at all.
    if (got > n) {
        return 0;
    }
    return got;
}

size_t D2XXUnit::Write(const uint8_t* data, size_t n) {
    if (!open_ || n == 0) {
        return 0;
    }
    if (n > kBufferSize) {
        // Bytes beyond 65536 are not sent; the returned count shows how many went out.
        n = kBufferSize;
    }
    std::memcpy(tx_.data(), data, n);
    size_t written = 0;
    lastStatus_ = transport_->Write(tx_.data(), n, written);
    return written;
}

}  // namespace mzt::link
