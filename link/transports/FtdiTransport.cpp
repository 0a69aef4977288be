#include "link/transports/FtdiTransport.h"

#include <ftdi.h>
#include <libusb.h>

#include <chrono>
#include <set>
#include <thread>

namespace mzt::link {

FtdiTransport::FtdiTransport() : listCtx_(ftdi_new()) {}

FtdiTransport::~FtdiTransport() {
    Close();
    if (listCtx_ != nullptr) {
        ftdi_free(listCtx_);
    }
}

std::vector<BridgeInfo> FtdiTransport::List() {
    std::vector<BridgeInfo> out;
    if (listCtx_ == nullptr) {
        return out;
    }
    ftdi_device_list* list = nullptr;
    // Vendor and product 0: the bridge vendor's usual product ids.
    if (ftdi_usb_find_all(listCtx_, &list, 0, 0) < 0) {
        return out;
    }
    std::set<std::pair<int, int>> seen;
    for (ftdi_device_list* d = list; d != nullptr; d = d->next) {
        const std::pair<int, int> key{libusb_get_bus_number(d->dev),
                                      libusb_get_device_address(d->dev)};
        seen.insert(key);
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            char manufacturer[128] = {};
            char description[128] = {};
            char serial[128] = {};
            if (ftdi_usb_get_strings2(listCtx_, d->dev, manufacturer, sizeof manufacturer,
                                      description, sizeof description, serial, sizeof serial) < 0) {
                // Busy (open by us or by someone else): list it once we can read it.
                continue;
            }
            it = cache_.emplace(key, BridgeInfo{description, serial}).first;
        }
        out.push_back(it->second);
    }
    ftdi_list_free(&list);
    std::erase_if(cache_, [&seen](const auto& entry) { return seen.count(entry.first) == 0; });
    return out;
}

int FtdiTransport::Open(const std::string& serial, uint32_t readTimeoutMs,
                        uint32_t writeTimeoutMs) {
    Close();
    std::unique_ptr<ftdi_context, void (*)(ftdi_context*)> ctx(ftdi_new(), ftdi_free);
    if (ctx == nullptr) {
        return kStatusOtherError;
    }
    ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    List();  // brings the string cache up to date
    bool opened = false;
    ftdi_device_list* list = nullptr;
    if (ftdi_usb_find_all(ctx.get(), &list, 0, 0) >= 0) {
        for (ftdi_device_list* d = list; d != nullptr && !opened; d = d->next) {
            const auto it =
                cache_.find({libusb_get_bus_number(d->dev), libusb_get_device_address(d->dev)});
            if (it != cache_.end() && it->second.serial == serial) {
                opened = ftdi_usb_open_dev(ctx.get(), d->dev) >= 0;
            }
        }
        ftdi_list_free(&list);
    }
    if (!opened) {
        return kStatusDeviceNotFound;
    }
    ctx_ = ctx.release();
    ctx_->usb_read_timeout = static_cast<int>(readTimeoutMs);
    ctx_->usb_write_timeout = static_cast<int>(writeTimeoutMs);
    ftdi_set_latency_timer(ctx_, 2);
    failed_ = false;
    readTimeoutMs_ = readTimeoutMs;
    reader_ = std::make_unique<ReadAssembler>(
        [this](std::deque<uint8_t>& out) {
            unsigned char chunk[4096];
            const int r = ftdi_read_data(ctx_, chunk, sizeof chunk);
            if (r < 0) {
                failed_ = true;
                return false;
            }
            out.insert(out.end(), chunk, chunk + r);
            return true;
        },
        MonotonicMs, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    return kStatusOk;
}

void FtdiTransport::Close() {
    if (ctx_ != nullptr) {
        ftdi_usb_close(ctx_);
        ftdi_free(ctx_);
        ctx_ = nullptr;
    }
    reader_.reset();
}

int FtdiTransport::Read(uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    if (!IsOpen()) {
        return kStatusInvalidHandle;
    }
    return reader_->Read(buf, n, readTimeoutMs_, got) ? kStatusOk : kStatusIoError;
}

int FtdiTransport::Write(const uint8_t* buf, size_t n, size_t& written) {
    written = 0;
    if (!IsOpen()) {
        return kStatusInvalidHandle;
    }
    const int w = ftdi_write_data(ctx_, buf, static_cast<int>(n));
    if (w < 0) {
        failed_ = true;
        return kStatusIoError;
    }
    written = static_cast<size_t>(w);
    return kStatusOk;
}

int FtdiTransport::Purge(bool rx, bool tx) {
    if (!IsOpen()) {
        return kStatusInvalidHandle;
    }
    if (rx) {
        reader_->Clear();
        if (ftdi_tciflush(ctx_) < 0) {
            return kStatusIoError;
        }
    }
    if (tx && ftdi_tcoflush(ctx_) < 0) {
        return kStatusIoError;
    }
    return kStatusOk;
}

int FtdiTransport::QueueStatus(uint32_t& waiting) {
    waiting = 0;
    if (!IsOpen()) {
        return kStatusInvalidHandle;
    }
    if (failed_ || !reader_->Waiting(waiting)) {
        return kStatusIoError;
    }
    return kStatusOk;
}

}  // namespace mzt::link
