/*
 * Plays the PC side of the simulated link. Write passes the bytes to the controller's serial
 * reader, and every request it returns is answered at once by Answer. Answer turns the reply into
 * a frame, bends it as the enabled SimFaults ask, and queues it as chunks in pending_, each
 * stamped with the clock time at which it reaches the PC. Read, Purge and QueueStatus first call
 * Collect, which moves arrived chunks into ready_. lineFreeAtUs_ keeps answers from overlapping on
 * the line. Simulator builds clock, controller and transport in the order their references need.
 */
#include "sim/SimTransport.h"

#include <algorithm>
#include <cstring>

namespace mzt::sim {

namespace {
constexpr uint8_t kInterim = 0x83;
}  // namespace

bool SimFaults::CutsShort(uint8_t cmd, uint16_t sub) const {
    // A rule matches its command with any subcode when its sub is kAnySub, otherwise only the
    // exact subcode.
    return std::any_of(cutShort.begin(), cutShort.end(), [&](const Refusal& r) {
        return r.cmd == cmd && (r.sub == kAnySub || r.sub == sub);
    });
}

bool SimFaults::Refuses(uint8_t cmd, uint16_t sub) const {
    return std::any_of(refuse.begin(), refuse.end(), [&](const Refusal& r) {
        return r.cmd == cmd && (r.sub == kAnySub || r.sub == sub);
    });
}

SimTransport::SimTransport(SimController& device, SimClock& clock, std::string serial)
    : device_(device), clock_(clock), serial_(std::move(serial)) {}

void SimTransport::Unplug() {
    plugged_ = false;
    if (open_) {
        stale_ = true;
    }
    DropQueued();
}

void SimTransport::Replug() {
    plugged_ = true;
}

int SimTransport::HandleStatus() const {
    // A closed handle reports invalid before the plug state is checked.
    if (!open_) {
        return link::kStatusInvalidHandle;
    }
    // A handle opened before an unplug stays unusable until it is opened again.
    return plugged_ && !stale_ ? link::kStatusOk : link::kStatusIoError;
}

void SimTransport::DropQueued() {
    pending_.clear();
    ready_.clear();
    // Resetting the line time keeps dropped answers from delaying the next one.
    lineFreeAtUs_ = 0;
}

size_t SimTransport::PendingBytes() const {
    size_t n = ready_.size();
    for (const Chunk& c : pending_) {
        n += c.bytes.size();
    }
    return n;
}

std::optional<uint64_t> SimTransport::NextArrivalUs() const {
    if (pending_.empty()) {
        return std::nullopt;
    }
    // The front chunk is the earliest, because Queue keeps the times nondecreasing.
    return pending_.front().atUs;
}

std::vector<link::BridgeInfo> SimTransport::List() {
    if (!plugged_) {
        return {};
    }
    return {{kSimBridgeDescription, serial_}};
}

int SimTransport::Open(const std::string& serial, uint32_t readTimeoutMs, uint32_t) {
    if (!plugged_ || serial != serial_) {
        return link::kStatusDeviceNotFound;
    }
    // Opening clears the stale mark and drops bytes left from an earlier session; the write
    // time-out is ignored.
    open_ = true;
    stale_ = false;
    readTimeoutMs_ = readTimeoutMs;
    DropQueued();
    return link::kStatusOk;
}

void SimTransport::Close() {
    open_ = false;
    stale_ = false;
}

uint64_t SimTransport::TransmitMs(size_t bytes) const {
    if (wire_.bytesPerSecond == 0) {
        return 0;
    }
    // Rounds up to whole milliseconds. For example, 10 bytes at 9600 B/s give (10000 + 9599) /
    // 9600 = 2 ms.
    return (static_cast<uint64_t>(bytes) * 1000 + wire_.bytesPerSecond - 1) / wire_.bytesPerSecond;
}

void SimTransport::Queue(uint64_t atUs, const Bytes& bytes) {
    if (!pending_.empty()) {
        // A chunk never arrives before the one queued ahead of it, so the byte order on the line
        // is kept.
        atUs = std::max(atUs, pending_.back().atUs);
    }
    pending_.push_back({atUs, bytes});
}

void SimTransport::Collect() {
    const uint64_t now = clock_.NowUs();
    while (!pending_.empty() && pending_.front().atUs <= now) {
        ready_ += pending_.front().bytes;
        pending_.pop_front();
    }
}

void SimTransport::Answer(const SimRequest& request, uint64_t arrivedUs) {
    // Silence and a dropped link return before answered_ is counted, so no time is taken on the
    // line.
    if (faults_.silent) {
        return;
    }
    if (faults_.linkDropAfter >= 0 && answered_ >= static_cast<uint32_t>(faults_.linkDropAfter)) {
        return;
    }
    SimContext ctx;
    ctx.nowMs = arrivedUs / 1000;
    ctx.maxListChannels = faults_.maxListChannels;

    Bytes frame;
    uint32_t busyMs = 0;
    if (faults_.Refuses(request.cmd, request.sub)) {
        // A refused command is not dispatched; it is answered with its own code and no payload.
        device_.NoteFaultRefusal(request);
        frame = SimResponseFrame(request.cmd, {});
    } else {
        const std::optional<SimReply> reply = device_.Dispatch(request, ctx);
        if (!reply) {
            // No reply while booting: nothing is queued and answered_ stays unchanged.
            return;  // booting
        }
        const uint8_t code =
            reply->acknowledged ? static_cast<uint8_t>(request.cmd + 0x80) : request.cmd;
        Bytes payload = reply->payload;
        if (reply->acknowledged && !payload.empty() &&
            faults_.CutsShort(request.cmd, request.sub)) {
            // Only acknowledged, non-empty answers are cut short.
            payload.pop_back();
        }
        frame = SimResponseFrame(code, payload);
        busyMs = reply->busyMs;
    }
    ++answered_;

    if (faults_.corruptChecksum) {
        // Flips bits in the second-to-last byte of the frame.
        frame[frame.size() - 2] = static_cast<char>(frame[frame.size() - 2] ^ 0x5A);
    }
    if (faults_.wrongLength) {
        // Writes frame size + 1 into bytes 1 and 2, low byte first. The byte at size - 2 is zeroed
        // before SimChecksum runs over the frame, so the new checksum is valid for the altered
        // length and does not depend on the old checksum.
        const size_t length = frame.size() + 1;
        frame[1] = static_cast<char>(length & 0xFF);
        frame[2] = static_cast<char>((length >> 8) & 0xFF);
        frame[frame.size() - 2] = 0;
        frame[frame.size() - 2] = static_cast<char>(SimChecksum(frame));
    }

    constexpr uint64_t kUs = 1000;
    // The answer starts after the turnaround, but never before the previous answer has left the
    // line.
    uint64_t at = std::max(arrivedUs + wire_.turnaroundMs * kUs, lineFreeAtUs_);
    for (int i = 0; i < faults_.interimFrames; ++i) {
        const Bytes interim = SimResponseFrame(kInterim, {});
        at += TransmitMs(interim.size()) * kUs;
        Queue(at, interim);
    }
    // The line stays busy until the interim frames end; the real answer is never queued, though it
    // was counted.
    if (faults_.interimFrames > 0 && faults_.interimThenSilence) {
        lineFreeAtUs_ = at;
        return;
    }
    // Busy time from the reply and the fault's lateness both delay the start.
    at += (busyMs + faults_.lateMs) * kUs;
    if (faults_.pieceSize == 0 && wire_.bytesPerSecond != 0) {
        // On a line of finite rate the bytes arrive one after the other:
        // the header long before the end of a long answer.
        const uint64_t start = at;
        // Each piece's time is measured from the start, not added up. For example, a 20-byte frame
        // at 1000 B/s gives pieces of 8, 8 and 4 bytes at 8000, 16000 and 20000 us.
        for (size_t pos = 0; pos < frame.size(); pos += kWirePiece) {
            const size_t end = std::min(frame.size(), pos + kWirePiece);
            at = start + (static_cast<uint64_t>(end) * 1000 * kUs + wire_.bytesPerSecond - 1) /
                             wire_.bytesPerSecond;
            Queue(at, frame.substr(pos, end - pos));
        }
    } else if (faults_.pieceSize == 0) {
        at += TransmitMs(frame.size()) * kUs;
        // At unlimited rate TransmitMs gives 0, so the whole frame arrives at the start time.
        Queue(at, frame);
    } else {
        for (size_t pos = 0; pos < frame.size(); pos += faults_.pieceSize) {
            const Bytes piece = frame.substr(pos, faults_.pieceSize);
            at += TransmitMs(piece.size()) * kUs;
            Queue(at, piece);
            // The gap follows the last piece too, so it also pushes lineFreeAtUs_ back.
            at += faults_.pieceGapMs * kUs;
        }
    }
    lineFreeAtUs_ = at;
}

int SimTransport::Write(const uint8_t* buf, size_t n, size_t& written) {
    written = 0;
    if (const int status = HandleStatus(); status != link::kStatusOk) {
        return status;
    }
    // Every byte is taken even when it holds no complete request.
    written = n;
    // The request reaches the device once it is on the wire.
    const uint64_t arrived = clock_.NowUs() + TransmitMs(n) * 1000;
    // All requests found in this write share one arrival time, and each is answered in order.
    for (const SimRequest& request :
         device_.Receive(std::string_view(reinterpret_cast<const char*>(buf), n))) {
        Answer(request, arrived);
    }
    return link::kStatusOk;
}

int SimTransport::Read(uint8_t* buf, size_t n, size_t& got) {
    got = 0;
    if (const int status = HandleStatus(); status != link::kStatusOk) {
        return status;
    }
    const uint64_t deadline = clock_.NowUs() + uint64_t{readTimeoutMs_} * 1000;
    for (;;) {
        Collect();
        // With enough bytes ready, the loop returns before any time passes.
        if (ready_.size() >= n) {
            break;
        }
        if (!pending_.empty() && pending_.front().atUs <= deadline) {
            // Sleeps only up to chunks due before the deadline; with a virtual clock, sleeping
            // advances the clock.
            clock_.SleepUntilUs(pending_.front().atUs);
            continue;
        }
        // Past the deadline the read returns whatever has arrived, possibly fewer than n bytes or
        // none, still with kStatusOk.
        clock_.SleepUntilUs(deadline);
        Collect();
        break;
    }
    got = std::min(n, ready_.size());
    std::memcpy(buf, ready_.data(), got);
    ready_.erase(0, got);
    return link::kStatusOk;
}

int SimTransport::Purge(bool rx, bool) {
    if (const int status = HandleStatus(); status != link::kStatusOk) {
        return status;
    }
    if (rx) {
        Collect();
        // Only bytes already arrived are dropped; chunks still on their way arrive later. The tx
        // flag is ignored.
        ready_.clear();
    }
    return link::kStatusOk;
}

int SimTransport::QueueStatus(uint32_t& waiting) {
    waiting = 0;
    if (const int status = HandleStatus(); status != link::kStatusOk) {
        return status;
    }
    Collect();
    // Counts only arrived bytes, not those still in pending_.
    waiting = static_cast<uint32_t>(ready_.size());
    return link::kStatusOk;
}

Simulator::Simulator(Time time) {
    if (time == Time::kVirtual) {
        auto v = std::make_unique<VirtualClock>();
        // The raw pointer is taken before ownership moves; it remains valid because ownedClock_
        // keeps the object.
        virtual_ = v.get();
        ownedClock_ = std::move(v);
    } else {
        ownedClock_ = std::make_unique<RealClock>();
    }
    clock_ = ownedClock_.get();
    // The controller and transport hold references to the clock; members are destroyed in reverse
    // order of declaration, so the owned clock outlives them both.
    device_ = std::make_unique<SimController>(*clock_);
    transport_ = std::make_unique<SimTransport>(*device_, *clock_);
}

// With a shared clock nothing is owned and Virtual() returns nullptr; the caller's clock must
// outlive the Simulator.
Simulator::Simulator(SimClock& sharedClock) : clock_(&sharedClock) {
    device_ = std::make_unique<SimController>(*clock_);
    transport_ = std::make_unique<SimTransport>(*device_, *clock_);
}

}  // namespace mzt::sim
