/*
 * Implements the USB bridge transport on libftdi1. SystemFtdiContext and SystemFtdi pass each call
 * through to libftdi1 and libusb, and FtdiTransport works only through the FtdiLibrary interface.
 * Listing uses one long-lived context plus a cache of description and serial keyed by bus and
 * address. Open makes a fresh context, refreshes the cache through List, and opens the bridge
 * whose cached serial matches. While a bridge is open, reads go through a ReadAssembler, and a
 * failed read or write sets a flag that QueueStatus reports until the next Open.
 */
#include "link/transports/FtdiTransport.h"

#include <ftdi.h>
#include <libusb.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "link/transports/PortTrouble.h"

namespace mzt::link {

namespace {

// libftdi1 and libusb, call for call.
class SystemFtdiContext : public FtdiContext {
  public:
    explicit SystemFtdiContext(ftdi_context* ctx) : ctx_(ctx) {}
    // The device list from the last search is freed before the context that produced it.
    ~SystemFtdiContext() override {
        FreeList();
        ftdi_free(ctx_);
    }
    SystemFtdiContext(const SystemFtdiContext&) = delete;
    SystemFtdiContext& operator=(const SystemFtdiContext&) = delete;

    // Each search drops the previous list, so indexes from an earlier search stop applying.
    // `found` is appended to, not cleared. On failure list_ is reset so that FreeList skips it.
    bool Find(std::vector<FtdiFound>& found) override {
        FreeList();
        // Vendor and product 0: the bridge vendor's usual product ids.
        if (ftdi_usb_find_all(ctx_, &list_, 0, 0) < 0) {
            list_ = nullptr;
            return false;
        }
        for (ftdi_device_list* d = list_; d != nullptr; d = d->next) {
            devices_.push_back(d->dev);
            found.push_back({libusb_get_bus_number(d->dev), libusb_get_device_address(d->dev)});
        }
        return true;
    }
    // The manufacturer string is fetched but not passed back. An index past the last search gives
    // false.
    bool Strings(size_t index, std::string& description, std::string& serial) override {
        char manufacturer[128] = {};
        char desc[128] = {};
        char sn[128] = {};
        if (index >= devices_.size() ||
            ftdi_usb_get_strings2(ctx_, devices_[index], manufacturer, sizeof manufacturer, desc,
                                  sizeof desc, sn, sizeof sn) < 0) {
            return false;
        }
        description = desc;
        serial = sn;
        return true;
    }
    void DetachAndReattach() override { ctx_->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE; }
    // `index` counts into this context's own last Find, not another context's.
    bool Open(size_t index) override {
        return index < devices_.size() && ftdi_usb_open_dev(ctx_, devices_[index]) >= 0;
    }
    void SetTimeouts(int readMs, int writeMs) override {
        ctx_->usb_read_timeout = readMs;
        ctx_->usb_write_timeout = writeMs;
    }
    bool SetBaudRate(int baud) override { return ftdi_set_baudrate(ctx_, baud) >= 0; }
    bool SetLine8N1() override {
        return ftdi_set_line_property(ctx_, BITS_8, STOP_BIT_1, NONE) >= 0 &&
               ftdi_setflowctrl(ctx_, SIO_DISABLE_FLOW_CTRL) >= 0;
    }
    bool SetLatencyTimer(uint8_t ms) override { return ftdi_set_latency_timer(ctx_, ms) >= 0; }
    int Read(uint8_t* buf, int n) override { return ftdi_read_data(ctx_, buf, n); }
    int Write(const uint8_t* buf, int n) override { return ftdi_write_data(ctx_, buf, n); }
    bool FlushRx() override { return ftdi_tciflush(ctx_) >= 0; }
    bool FlushTx() override { return ftdi_tcoflush(ctx_) >= 0; }
    void Close() override { ftdi_usb_close(ctx_); }

  private:
    void FreeList() {
        if (list_ != nullptr) {
            ftdi_list_free(&list_);
        }
        devices_.clear();
    }

    ftdi_context* ctx_;
    ftdi_device_list* list_ = nullptr;
    std::vector<libusb_device*> devices_;
};

class SystemFtdi : public FtdiLibrary {
  public:
    std::unique_ptr<FtdiContext> NewContext() override {
        ftdi_context* ctx = ftdi_new();
        if (ctx == nullptr) {
            return nullptr;
        }
        return std::make_unique<SystemFtdiContext>(ctx);
    }
};

}  // namespace

std::unique_ptr<FtdiLibrary> SystemFtdiLibrary() {
    return std::make_unique<SystemFtdi>();
}

FtdiTransport::FtdiTransport(uint32_t baud)
    : FtdiTransport(baud, SystemFtdiLibrary(), MonotonicMs,
                    [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }) {}

// listCtx_ is built after library_ because members are initialized in declaration order. It may be
// null, and then List() returns nothing.
FtdiTransport::FtdiTransport(uint32_t baud, std::unique_ptr<FtdiLibrary> library,
                             ReadAssembler::Clock clock, ReadAssembler::Pause pause)
    : baud_(baud),
      library_(std::move(library)),
      clock_(std::move(clock)),
      pause_(std::move(pause)),
      listCtx_(library_->NewContext()) {}

FtdiTransport::~FtdiTransport() {
    Close();
}

// For example, bus 1, address 5 gives "/dev/bus/usb/001/005". Only EACCES or EPERM from access()
// produces the group advice; any other outcome, including a usable node, returns `otherwise`.
std::string FtdiTransport::NodeTrouble(const FtdiFound& found, const std::string& otherwise) const {
    char node[32];
    std::snprintf(node, sizeof node, "/%03d/%03d", found.bus, found.address);
    const std::string path = usbDeviceRoot_ + node;
    if (::access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
        return PortTrouble("the USB bridge " + path, errno, kUsbGroup);
    }
    return otherwise;
}

std::vector<BridgeInfo> FtdiTransport::List() {
    trouble_.clear();
    std::vector<BridgeInfo> out;
    std::vector<FtdiFound> found;
    if (listCtx_ == nullptr || !listCtx_->Find(found)) {
        return out;
    }
    // Every bridge found goes into `seen`, busy ones too, so a busy bridge whose strings are
    // already cached stays listed and cached.
    std::set<std::pair<int, int>> seen;
    for (size_t i = 0; i < found.size(); ++i) {
        const std::pair<int, int> key{found[i].bus, found[i].address};
        seen.insert(key);
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            BridgeInfo info;
            if (!listCtx_->Strings(i, info.description, info.serial)) {
                // Busy (open by us or by someone else): list it once we can
                // read it. A bridge we may not open at all is said.
                if (trouble_.empty()) {
                    // Only the first failing bridge's reason is kept. An empty `otherwise` leaves
                    // trouble_ empty when the node's access is fine.
                    trouble_ = NodeTrouble(found[i], {});
                }
                continue;
            }
            it = cache_.emplace(key, std::move(info)).first;
        }
        out.push_back(it->second);
    }
    // Drops cached bridges not found this time, so a bridge replugged at a new address has its
    // strings read again.
    std::erase_if(cache_, [&seen](const auto& entry) { return seen.count(entry.first) == 0; });
    return out;
}

int FtdiTransport::Open(const std::string& serial, uint32_t readTimeoutMs,
                        uint32_t writeTimeoutMs) {
    Close();
    // A context separate from listCtx_, so listing keeps its own context while this one holds the
    // open device.
    std::unique_ptr<FtdiContext> ctx = library_->NewContext();
    if (ctx == nullptr) {
        return kStatusOtherError;
    }
    // Before opening: the kernel's driver goes while we hold the bridge and
    // comes back when we close it.
    ctx->DetachAndReattach();
    List();  // brings the string cache up to date
    bool opened = false;
    std::vector<FtdiFound> found;
    // Serials come only from the cache, matched by bus and address, because this context's indexes
    // differ from listCtx_'s. The loop stops at the first bridge that opens; a later bridge with
    // the same serial is tried only if an earlier one fails.
    if (ctx->Find(found)) {
        for (size_t i = 0; i < found.size() && !opened; ++i) {
            const auto it = cache_.find({found[i].bus, found[i].address});
            if (it != cache_.end() && it->second.serial == serial) {
                opened = ctx->Open(i);
            }
        }
    }
    // A matching bridge that is present but not opened gives DeviceNotOpened. No match, including
    // a failed Find, gives DeviceNotFound.
    if (!opened) {
        for (size_t i = 0; i < found.size(); ++i) {
            const auto it = cache_.find({found[i].bus, found[i].address});
            if (it != cache_.end() && it->second.serial == serial) {
                trouble_ = NodeTrouble(found[i], "cannot open the USB bridge " + serial +
                                                     ": it is in use by another program");
                return kStatusDeviceNotOpened;
            }
        }
        return kStatusDeviceNotFound;
    }
    ctx->SetTimeouts(static_cast<int>(readTimeoutMs), static_cast<int>(writeTimeoutMs));
    // The line as the serial ports have it: [Config] Baud, 8N1, no flow control.
    if (!ctx->SetBaudRate(static_cast<int>(baud_)) || !ctx->SetLine8N1()) {
        // Closed before being dropped, so the kernel's driver is attached again.
        ctx->Close();
        trouble_ = "cannot open the USB bridge " + serial + ": it does not take " +
                   std::to_string(baud_) + " baud, 8N1";
        return kStatusOtherError;
    }
    // The result is ignored, so a bridge that refuses the timer still opens.
    ctx->SetLatencyTimer(kLatencyTimerMs);  // a slower bridge still works
    ctx_ = std::move(ctx);
    trouble_.clear();
    failed_ = false;
    readTimeoutMs_ = readTimeoutMs;
    // The reader is made last, after ctx_ is set, because its fetch reads through ctx_.
    reader_ = std::make_unique<ReadAssembler>(
        [this](std::deque<uint8_t>& out) {
            uint8_t chunk[4096];
            // Zero bytes is a success that adds nothing. A negative result sets failed_, which
            // stays set until the next Open.
            const int r = ctx_->Read(chunk, sizeof chunk);
            if (r < 0) {
                failed_ = true;
                return false;
            }
            out.insert(out.end(), chunk, chunk + r);
            return true;
        },
        clock_, pause_);
    return kStatusOk;
}

void FtdiTransport::Close() {
    // The reader goes first because its fetch uses ctx_.
    reader_.reset();
    if (ctx_ != nullptr) {
        ctx_->Close();  // attaches the kernel's driver again
        ctx_.reset();
    }
}

int FtdiTransport::Read(uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    if (!IsOpen()) {
        return kStatusInvalidHandle;
    }
    // Gives kStatusOk with got < n when the time-out runs out. When a fetch fails, bytes already
    // buffered are still copied before kStatusIoError is returned.
    return reader_->Read(buf, n, readTimeoutMs_, got) ? kStatusOk : kStatusIoError;
}

int FtdiTransport::Write(const uint8_t* buf, size_t n, size_t& written) {
    written = 0;
    if (!IsOpen()) {
        return kStatusInvalidHandle;
    }
    // A short write still gives kStatusOk; the caller sees it in `written`.
    const int w = ctx_->Write(buf, static_cast<int>(n));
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
        // Bytes already fetched into the software buffer would otherwise outlive the purge.
        reader_->Clear();
        if (!ctx_->FlushRx()) {
            return kStatusIoError;
        }
    }
    if (tx && !ctx_->FlushTx()) {
        return kStatusIoError;
    }
    return kStatusOk;
}

int FtdiTransport::QueueStatus(uint32_t& waiting) {
    waiting = 0;
    if (!IsOpen()) {
        return kStatusInvalidHandle;
    }
    // An earlier read or write failure is reported even when a fresh fetch would succeed.
    if (failed_ || !reader_->Waiting(waiting)) {
        return kStatusIoError;
    }
    return kStatusOk;
}

}  // namespace mzt::link
