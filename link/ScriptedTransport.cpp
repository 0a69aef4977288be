/*
 * Stands in for a serial bridge in memory so the engine's I/O can be driven and checked. Open()
 * succeeds only for a serial listed in `bridges`. After that, Read() serves bytes from `stale`
 * before any script chunk, and Write() appends each buffer to `writes`. Purge() counts its calls
 * and drops `stale` on a receive purge, and QueueStatus() reports the size of `stale`.
 */
#include "link/ScriptedTransport.h"

#include <algorithm>
#include <cstring>

namespace mzt::link {

int ScriptedTransport::Open(const std::string& serial, uint32_t readTimeout, uint32_t) {
    for (const BridgeInfo& b : bridges) {
        if (b.serial == serial) {
            open_ = true;
            openedSerial = serial;
            readTimeoutMs = readTimeout;
            return kStatusOk;
        }
    }
    return kStatusDeviceNotFound;
}

int ScriptedTransport::Read(uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    // The request is recorded before the open check, so calls made on a closed transport are
    // counted too.
    readRequests.push_back(n);
    if (!open_) {
        return kStatusInvalidHandle;
    }
    if (!stale.empty()) {
        got = std::min(n, stale.size());
        std::memcpy(buf, stale.data(), got);
        stale.erase(0, got);
        return kStatusOk;
    }
    // An exhausted script reads as a timeout: OK status with zero bytes.
    if (chunks.empty()) {
        return kStatusOk;
    }
    std::string& chunk = chunks.front();
    got = std::min(n, chunk.size());
    std::memcpy(buf, chunk.data(), got);
    // A chunk of "ABCD" read with n=3 yields "ABC" and leaves "D" for the next call. An empty
    // chunk yields 0 bytes and is popped.
    if (got < chunk.size()) {
        chunk.erase(0, got);
    } else {
        chunks.pop_front();
    }
    return kStatusOk;
}

int ScriptedTransport::Write(const uint8_t* buf, size_t n, size_t& written) {
    written = 0;
    if (!open_) {
        return kStatusInvalidHandle;
    }
    writes.emplace_back(reinterpret_cast<const char*>(buf), n);
    written = n;
    return kStatusOk;
}

int ScriptedTransport::Purge(bool rx, bool) {
    ++purges;
    if (rx) {
        // `stale` is cleared even when the transport is closed. The status returned still reports
        // the closed handle.
        stale.clear();
    }
    return open_ ? kStatusOk : kStatusInvalidHandle;
}

int ScriptedTransport::QueueStatus(uint32_t& waiting) {
    waiting = 0;
    if (!open_ || unplugged) {
        return kStatusIoError;
    }
    waiting = static_cast<uint32_t>(stale.size());
    return kStatusOk;
}

}  // namespace mzt::link
