/*
 * Implements the device side of the serial link. Receive reassembles byte chunks into checked
 * request frames, Dispatch hands each one to the handler a module registered and logs the outcome,
 * and SimResponseFrame builds the answer frame. The constructor creates every module with a
 * reference to this controller, then lets each one register its commands in the shared table. The
 * log is capped by Keep, which drops the older half when it is full.
 */
#include "sim/SimController.h"

#include <algorithm>

#include "sim/SimCards.h"
#include "sim/SimDisplay.h"
#include "sim/SimErrors.h"
#include "sim/SimIntegrators.h"
#include "sim/SimLimitators.h"
#include "sim/SimMultiplexer.h"
#include "sim/SimNet.h"
#include "sim/SimParameters.h"
#include "sim/SimSdCard.h"
#include "sim/SimSystem.h"

namespace mzt::sim {

namespace {
constexpr uint8_t kStart = 0xFB;
constexpr uint8_t kEnd = 0xFE;
constexpr size_t kMinRequestFrame = 8;

uint8_t At(const Bytes& b, size_t i) {
    return static_cast<uint8_t>(b[i]);
}
}  // namespace

// This is the two's complement of the byte sum modulo 256. For example, bytes summing to 0x1234
// give 0x100 - 0x34 = 0xCC, and adding 0xCC makes the total 0x1300, whose low byte is 0.
uint8_t SimChecksum(std::string_view frame) {
    uint32_t sum = 0;
    for (char c : frame) {
        sum += static_cast<uint8_t>(c);
    }
    return static_cast<uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
}

Bytes SimResponseFrame(uint8_t code, std::string_view payload) {
    // The length counts the whole frame: start, two length bytes (low byte first), code, payload,
    // checksum and end. A 10-byte payload therefore gives 16, sent as 0x10 0x00.
    const size_t length = payload.size() + 6;
    Bytes frame;
    frame.reserve(length);
    frame.push_back(static_cast<char>(kStart));
    frame.push_back(static_cast<char>(length & 0xFF));
    frame.push_back(static_cast<char>((length >> 8) & 0xFF));
    frame.push_back(static_cast<char>(code));
    frame.append(payload);
    frame.push_back(0);
    frame.push_back(static_cast<char>(kEnd));
    // The checksum slot was pushed as 0, so summing the whole frame yields exactly the byte that
    // makes the total vanish.
    frame[length - 2] = static_cast<char>(SimChecksum(frame));
    return frame;
}

// Returns the first field with this name. Value and Text give 0 or empty when the field is absent,
// which cannot be told apart from a logged zero.
const SimField* SimLogEntry::Find(std::string_view field) const {
    for (const SimField& f : fields) {
        if (f.name == field) {
            return &f;
        }
    }
    return nullptr;
}

int64_t SimLogEntry::Value(std::string_view field) const {
    const SimField* f = Find(field);
    return f != nullptr ? f->value : 0;
}

Bytes SimLogEntry::Text(std::string_view field) const {
    const SimField* f = Find(field);
    return f != nullptr ? f->text : Bytes{};
}

SimController::SimController(SimClock& clock)
    : clock_(clock),
      system_(std::make_unique<SimSystem>(*this)),
      parameters_(std::make_unique<SimParameters>(*this)),
      errors_(std::make_unique<SimErrors>(*this)),
      cards_(std::make_unique<SimCards>(*this)),
      sdcard_(std::make_unique<SimSdCard>(*this)),
      net_(std::make_unique<SimNet>(*this)),
      integrators_(std::make_unique<SimIntegrators>(*this)),
      limitators_(std::make_unique<SimLimitators>(*this)),
      multiplexer_(std::make_unique<SimMultiplexer>(*this)),
      display_(std::make_unique<SimDisplay>(*this)) {
    // The power-on time is taken from the clock now, so the device stays silent for kBootSilentMs
    // after construction.
    bootAtMs_ = clock_.NowMs();
    system_->Register(commands_);
    parameters_->Register(commands_);
    errors_->Register(commands_);
    cards_->Register(commands_);
    sdcard_->Register(commands_);
    net_->Register(commands_);
    integrators_->Register(commands_);
    limitators_->Register(commands_);
    multiplexer_->Register(commands_);
    display_->Register(commands_);
}

SimController::~SimController() = default;

void SimController::PowerOn() {
    PowerOn(clock_.NowMs());
}

void SimController::PowerOn(uint64_t atMs) {
    bootAtMs_ = atMs;
    // Discards any half-received frame so that bytes sent before the restart cannot join later
    // ones.
    pending_.clear();
}

int32_t SimController::SystemState(uint64_t nowMs) const {
    if (Booting(nowMs)) {
        return 0;
    }
    // Booting has already ruled out UpMs below kBootSilentMs, so the subtraction cannot wrap. For
    // example, 350 ms up gives (350 - 100) / 100 = 2, and from 700 ms on the state stays at 6.
    const uint64_t steps = (UpMs(nowMs) - kBootSilentMs) / kStartupStepMs;
    return static_cast<int32_t>(std::min<uint64_t>(steps, 6));
}

// Reads cmd and sub from their header positions before erasing, but only when the buffer is long
// enough to hold them. The count is clamped to the buffer size.
void SimController::DropInvalid(size_t count) {
    ++stats_.invalidCount;
    stats_.lastInvalidCmd = pending_.size() > 3 ? At(pending_, 3) : 0;
    stats_.lastInvalidSub = 0;
    if (pending_.size() > 5) {
        stats_.lastInvalidSub = static_cast<uint16_t>(At(pending_, 4) | (At(pending_, 5) << 8));
    }
    pending_.erase(0, std::min(count, pending_.size()));
}

std::vector<SimRequest> SimController::Receive(std::string_view bytes) {
    std::vector<SimRequest> out;
    const uint64_t now = clock_.NowMs();
    // The gap is measured before lastByteMs_ moves, so it spans from the previous chunk to this
    // one. An empty call can therefore still expire a stale partial frame.
    if (!pending_.empty() && now - lastByteMs_ > kInterByteGapMs) {
        // The rest of that frame never came.
        DropInvalid(pending_.size());
    }
    if (!bytes.empty()) {
        lastByteMs_ = now;
    }
    pending_.append(bytes);

    for (;;) {
        const size_t start = pending_.find(static_cast<char>(kStart));
        if (start == Bytes::npos) {
            stats_.skippedBytes += static_cast<uint32_t>(pending_.size());
            pending_.clear();
            break;
        }
        if (start > 0) {
            stats_.skippedBytes += static_cast<uint32_t>(start);
            pending_.erase(0, start);
        }
        if (pending_.size() < 3) {
            break;
        }
        // The length is little-endian and covers the whole frame. Below 8 it cannot hold start,
        // length, command, sub-command, checksum and end, so only the start byte is dropped and
        // the scan moves on to the next start byte.
        const size_t length = At(pending_, 1) | (At(pending_, 2) << 8);
        if (length < kMinRequestFrame) {
            DropInvalid(1);
            continue;
        }
        if (pending_.size() < length) {
            break;
        }
        const std::string_view frame(pending_.data(), length);
        // The bytes of a sound frame, checksum included, sum to zero.
        if (SimChecksum(frame) != 0 || static_cast<uint8_t>(frame[length - 1]) != kEnd) {
            // A bad checksum or end byte discards the whole claimed length, not just the start
            // byte.
            DropInvalid(length);
            continue;
        }
        SimRequest req;
        req.cmd = At(pending_, 3);
        req.sub = static_cast<uint16_t>(At(pending_, 4) | (At(pending_, 5) << 8));
        // The payload sits after the six header bytes and before the checksum and end bytes:
        // length - 8 bytes.
        req.payload.assign(frame.substr(6, length - 8));
        out.push_back(std::move(req));
        pending_.erase(0, length);
    }
    return out;
}

// While booting, nothing is answered or logged. Otherwise each request is logged once, and unknown
// or too-short requests are refused without calling the handler.
std::optional<SimReply> SimController::Dispatch(const SimRequest& request, const SimContext& ctx) {
    if (Booting(ctx.nowMs)) {
        return std::nullopt;
    }
    const SimCommand* command = commands_.Find(request.cmd, request.sub);
    SimLogEntry entry = LogEntry(request, command, ctx.nowMs);
    SimReply reply = SimReply::Refuse();
    if (command == nullptr) {
        entry.outcome = SimOutcome::kUnknownCommand;
    } else if (request.payload.size() < command->minRequest) {
        entry.outcome = SimOutcome::kTooShort;
    } else {
        SimFields in(request.payload);
        reply = command->handler(in, ctx);
        // Fields are taken after the handler has run, so the log holds exactly the fields it read.
        entry.fields = in.TakeFields();
        entry.outcome = reply.acknowledged ? SimOutcome::kAcknowledged : SimOutcome::kRefused;
        if (command->secret) {
            // Keep secrets out of the log: numbers stay, bytes are masked.
            entry.payload.assign(entry.payload.size(), '*');
            for (SimField& f : entry.fields) {
                if (f.isText) {
                    f.text = "**";
                }
            }
        }
    }
    Keep(std::move(entry));
    return reply;
}

SimLogEntry SimController::LogEntry(const SimRequest& request, const SimCommand* command,
                                    uint64_t atMs) const {
    SimLogEntry entry;
    entry.atMs = atMs;
    entry.cmd = request.cmd;
    entry.sub = request.sub;
    entry.payload = request.payload;
    if (command != nullptr) {
        entry.name = command->name;
    }
    return entry;
}

// Unlike Dispatch, this logs even while the device boots and stamps the clock's current time. Only
// the raw payload is masked, because no fields were decoded.
void SimController::NoteFaultRefusal(const SimRequest& request) {
    const SimCommand* command = commands_.Find(request.cmd, request.sub);
    SimLogEntry entry = LogEntry(request, command, clock_.NowMs());
    if (command != nullptr && command->secret) {
        entry.payload.assign(entry.payload.size(), '*');
    }
    entry.outcome = SimOutcome::kFaultRefused;
    Keep(std::move(entry));
}

void SimController::Keep(SimLogEntry entry) {
    if (log_.size() >= logLimit_) {
        // With the default limit of 4096, a push onto a full log first erases the oldest 2048
        // entries, leaving 2049 after the push. dropped_ keeps Logged() counting every entry ever
        // kept.
        log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(logLimit_ / 2));
        dropped_ += logLimit_ / 2;
    }
    log_.push_back(std::move(entry));
}

const SimLogEntry* SimController::LastLogged(uint8_t cmd, uint16_t sub) const {
    // Searches newest first, so the latest matching entry wins. The returned pointer is
    // invalidated by the next Keep or ClearLog, since both change the vector.
    for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
        if (it->cmd == cmd && it->sub == sub) {
            return &*it;
        }
    }
    return nullptr;
}

}  // namespace mzt::sim
