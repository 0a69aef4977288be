/*
 * ChainTransport forwards calls to one backend out of several. List merges the backends' lists.
 * Open asks each backend's List in order and opens the bridge in the first backend that lists the
 * serial, keeping that backend in active_. Every I/O call goes to active_, or returns
 * kStatusInvalidHandle with zeroed outputs when there is none. MakeTransport lowercases the kind
 * and splits the explicit ports into local paths and parsed network addresses. It builds the local
 * backend and chains one remote backend per address after it.
 */
#include "link/transports/TransportFactory.h"

#include <algorithm>
#include <optional>
#include <set>

#ifdef MZT_HAVE_FTDI
#include "link/transports/FtdiTransport.h"
#endif

namespace mzt::link {

ChainTransport::ChainTransport(std::vector<std::unique_ptr<Transport>> backends)
    : backends_(std::move(backends)) {}

// The first non-empty trouble, in backend order, is reported only when nothing at all was listed.
std::string ChainTransport::ListTrouble(bool anyListed) const {
    if (anyListed) {
        return {};
    }
    for (const auto& backend : backends_) {
        std::string trouble = backend->Trouble();
        if (!trouble.empty()) {
            return trouble;
        }
    }
    return {};
}

std::vector<BridgeInfo> ChainTransport::List() {
    std::vector<BridgeInfo> out;
    std::set<std::string> serials;
    for (auto& backend : backends_) {
        for (BridgeInfo& info : backend->List()) {
            // A serial number already seen is dropped, so the earlier backend's entry wins even
            // when the later one reaches a different device.
            if (serials.insert(info.serial).second) {
                out.push_back(std::move(info));
            }
        }
    }
    trouble_ = ListTrouble(!out.empty());
    return out;
}

int ChainTransport::Open(const std::string& serial, uint32_t readTimeoutMs,
                         uint32_t writeTimeoutMs) {
    // The previous bridge is closed first, so a failed Open leaves nothing active.
    Close();
    bool anyListed = false;
    for (auto& backend : backends_) {
        // Lists are fetched again here, so the choice rests on what each backend reaches now and
        // not on the last List call. Backends after the one that lists the serial are not asked.
        const std::vector<BridgeInfo> list = backend->List();
        anyListed = anyListed || !list.empty();
        const bool listed = std::any_of(list.begin(), list.end(),
                                        [&](const BridgeInfo& b) { return b.serial == serial; });
        if (!listed) {
            continue;
        }
        const int status = backend->Open(serial, readTimeoutMs, writeTimeoutMs);
        // The failure text is taken whatever the status, so a successful open carries the
        // backend's own value.
        failure_ = backend->OpenFailure();
        if (status == kStatusOk) {
            active_ = backend.get();
        }
        trouble_ = backend->Trouble();
        return status;
    }
    // No backend lists the serial, so the result is kStatusDeviceNotFound and no open failure is
    // recorded.
    trouble_ = ListTrouble(anyListed);
    failure_.clear();
    return kStatusDeviceNotFound;
}

std::string ChainTransport::Endpoint() const {
    return active_ != nullptr ? active_->Endpoint() : std::string();
}

bool ChainTransport::Cleartext() const {
    return active_ != nullptr && active_->Cleartext();
}

void ChainTransport::Close() {
    if (active_ != nullptr) {
        active_->Close();
        active_ = nullptr;
    }
}

int ChainTransport::Read(uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    return active_ != nullptr ? active_->Read(buf, n, got) : kStatusInvalidHandle;
}

int ChainTransport::Write(const uint8_t* buf, size_t n, size_t& written) {
    written = 0;
    return active_ != nullptr ? active_->Write(buf, n, written) : kStatusInvalidHandle;
}

int ChainTransport::Purge(bool rx, bool tx) {
    return active_ != nullptr ? active_->Purge(rx, tx) : kStatusInvalidHandle;
}

int ChainTransport::QueueStatus(uint32_t& waiting) {
    waiting = 0;
    return active_ != nullptr ? active_->QueueStatus(waiting) : kStatusInvalidHandle;
}

bool HasFtdiBackend() {
#ifdef MZT_HAVE_FTDI
    return true;
#else
    return false;
#endif
}

namespace {

std::unique_ptr<Transport> MakeLocalTransport(const std::string& kind, const TtyOptions& tty) {
    if (kind == "tty") {
        return std::make_unique<TtyTransport>(tty);
    }
#ifdef MZT_HAVE_FTDI
    if (kind == "ftdi") {
        return std::make_unique<FtdiTransport>(tty.baud);
    }
#endif
    if (kind == "auto") {
        std::vector<std::unique_ptr<Transport>> chain;
        chain.push_back(std::make_unique<TtyTransport>(tty));
#ifdef MZT_HAVE_FTDI
        chain.push_back(std::make_unique<FtdiTransport>(tty.baud));
#endif
        return std::make_unique<ChainTransport>(std::move(chain));
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Transport> MakeTransport(const std::string& kind, const TtyOptions& tty,
                                         const RemoteOptions& remote) {
    std::string k = kind;
    std::transform(k.begin(), k.end(), k.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Explicit ports are refilled with the non-network ones only, so network addresses never reach
    // the serial-port backend.
    TtyOptions paths = tty;
    paths.explicitPorts.clear();
    std::vector<std::unique_ptr<Transport>> remotes;
    for (const std::string& port : tty.explicitPorts) {
        if (!IsRemotePortText(port)) {
            paths.explicitPorts.push_back(port);
            continue;
        }
        std::string error;
        if (const std::optional<RemoteAddress> address = ParseRemoteAddress(port, error)) {
            RemoteOptions options = remote;
            options.baud = tty.baud;
            remotes.push_back(std::make_unique<RemoteTransport>(*address, options));
        }
    }
    std::unique_ptr<Transport> local = MakeLocalTransport(k, paths);
    // An unknown kind gives null even when network ports exist, and the remote backends are
    // discarded. Without network ports, the local backend is returned unwrapped. For kind "Auto"
    // with one path and one network port, the result is a chain of the "auto" chain followed by
    // one remote backend.
    if (!local || remotes.empty()) {
        return local;
    }
    std::vector<std::unique_ptr<Transport>> chain;
    chain.push_back(std::move(local));
    for (std::unique_ptr<Transport>& r : remotes) {
        chain.push_back(std::move(r));
    }
    return std::make_unique<ChainTransport>(std::move(chain));
}

}  // namespace mzt::link
