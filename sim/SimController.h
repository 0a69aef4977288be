// The simulated Kestrane controller: its serial reader (frame reassembly and
// checking), the dispatcher that hands each request to the module answering
// its command group, and the log of what it received.
//
// Where a command is answered: every module registers its commands by name
// in its Register() (grep for the wrapper name, e.g. "ParmWrite"):
//   SimSystem       0x00, 0x06, 0x0A, 0x0F/0x00D7, 0x44, 0xC0 system/status/blocks
//   SimParameters   0x50 parameters, 0x51 characteristic lines
//   SimErrors       0x52 error table, 0x53 events
//   SimCards        0x0F/0x0000 relays, 0xC0 card slots, signals, inputs, fieldbus
//   SimSdCard       0x07
//   SimNet          0x09 sub-module, Ethernet record, NVR, clock
//   SimIntegrators  0x11
//   SimLimitators   0x12
//   SimMultiplexer  0x14
//   SimDisplay      0x09/0x0012, 0x0080, 0x0082, 0xC0 keys and labels
// Fault injection and timing are not here: they belong to SimTransport.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimClock.h"
#include "sim/SimCommand.h"

namespace mzt::sim {

class SimSystem;
class SimParameters;
class SimErrors;
class SimCards;
class SimSdCard;
class SimNet;
class SimIntegrators;
class SimLimitators;
class SimMultiplexer;
class SimDisplay;

// A request frame that passed the device's checks.
struct SimRequest {
    uint8_t cmd = 0;
    uint16_t sub = 0;
    Bytes payload;
};

enum class SimOutcome { kAcknowledged, kRefused, kUnknownCommand, kTooShort, kFaultRefused };

// One received command with the fields the device decoded from it.
struct SimLogEntry {
    uint64_t atMs = 0;
    uint8_t cmd = 0;
    uint16_t sub = 0;
    std::string name;  // empty for unknown commands
    Bytes payload;
    std::vector<SimField> fields;
    SimOutcome outcome = SimOutcome::kAcknowledged;

    // The decoded field of that name; nullptr when the command had none.
    const SimField* Find(std::string_view field) const;
    int64_t Value(std::string_view field) const;
    Bytes Text(std::string_view field) const;
};

// Counters of telegrams the serial reader threw away.
struct SimTelegramStats {
    uint32_t invalidCount = 0;
    uint8_t lastInvalidCmd = 0;
    uint16_t lastInvalidSub = 0;
    uint32_t skippedBytes = 0;  // bytes outside any frame
};

class SimController {
  public:
    // Time the device stays silent after power-on or a restart.
    static constexpr uint64_t kBootSilentMs = 100;
    // The system state rises by one every this many milliseconds after the
    // silent phase, from 0 up to 6.
    static constexpr uint64_t kStartupStepMs = 100;
    // Bytes of a frame that arrive more than this apart belong to different
    // attempts: the stale part is dropped as an invalid telegram.
    static constexpr uint64_t kInterByteGapMs = 50;

    // Powers the device on at the clock's current time.
    explicit SimController(SimClock& clock);
    ~SimController();
    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    SimClock& Clock() { return clock_; }

    // --- serial side ---
    // Bytes from the PC, in any chunking. Returns the requests completed by
    // them; bad frames are dropped and counted.
    std::vector<SimRequest> Receive(std::string_view bytes);
    const SimTelegramStats& TelegramStats() const { return stats_; }

    // --- dispatcher ---
    // Answers one request; nothing (std::nullopt) while the device boots.
    std::optional<SimReply> Dispatch(const SimRequest& request, const SimContext& ctx);
    // Records a request that the transport refused on a test's behalf.
    void NoteFaultRefusal(const SimRequest& request);
    const SimCommandTable& Commands() const { return commands_; }

    // --- power ---
    // Restart at `atMs` (now when omitted): silent until then and for the
    // boot phase after it, then the start-up sequence.
    void PowerOn();
    void PowerOn(uint64_t atMs);
    // Milliseconds since the last restart; 0 before it.
    uint64_t UpMs(uint64_t nowMs) const { return nowMs > bootAtMs_ ? nowMs - bootAtMs_ : 0; }
    bool Booting(uint64_t nowMs) const { return UpMs(nowMs) < kBootSilentMs; }
    // 0..6 rising after the silent phase.
    int32_t SystemState(uint64_t nowMs) const;

    // --- the command log ---
    const std::vector<SimLogEntry>& Log() const { return log_; }
    void ClearLog() {
        dropped_ += log_.size();
        log_.clear();
    }
    // Entries ever logged: the one at index `Logged() - Log().size() + i` of
    // this count is Log()[i], however often the older half was dropped.
    uint64_t Logged() const { return dropped_ + log_.size(); }
    // The log keeps at most about this many entries: when it is full the
    // older half goes, so a long demo run does not grow without bound.
    void SetLogLimit(size_t entries) { logLimit_ = entries < 2 ? 2 : entries; }
    // The last entry for cmd/sub, nullptr when none.
    const SimLogEntry* LastLogged(uint8_t cmd, uint16_t sub) const;

    // --- modules ---
    SimSystem& System() { return *system_; }
    SimParameters& Parameters() { return *parameters_; }
    SimErrors& Errors() { return *errors_; }
    SimCards& Cards() { return *cards_; }
    SimSdCard& SdCard() { return *sdcard_; }
    SimNet& Net() { return *net_; }
    SimIntegrators& Integrators() { return *integrators_; }
    SimLimitators& Limitators() { return *limitators_; }
    SimMultiplexer& Multiplexer() { return *multiplexer_; }
    SimDisplay& Display() { return *display_; }

  private:
    void DropInvalid(size_t count);
    // A log entry for `request` (named after `command` when there is one),
    // outcome still to be filled in.
    SimLogEntry LogEntry(const SimRequest& request, const SimCommand* command, uint64_t atMs) const;

    SimClock& clock_;
    uint64_t bootAtMs_ = 0;
    SimCommandTable commands_;
    void Keep(SimLogEntry entry);

    std::vector<SimLogEntry> log_;
    size_t logLimit_ = 4096;
    uint64_t dropped_ = 0;  // entries no longer in log_
    SimTelegramStats stats_;
    Bytes pending_;
    uint64_t lastByteMs_ = 0;

    std::unique_ptr<SimSystem> system_;
    std::unique_ptr<SimParameters> parameters_;
    std::unique_ptr<SimErrors> errors_;
    std::unique_ptr<SimCards> cards_;
    std::unique_ptr<SimSdCard> sdcard_;
    std::unique_ptr<SimNet> net_;
    std::unique_ptr<SimIntegrators> integrators_;
    std::unique_ptr<SimLimitators> limitators_;
    std::unique_ptr<SimMultiplexer> multiplexer_;
    std::unique_ptr<SimDisplay> display_;
};

// Frame helpers of the device side (the PC side lives in link/Odi).
// A response frame: start, length, code, payload, checksum, end.
Bytes SimResponseFrame(uint8_t code, std::string_view payload);
// The byte that makes the sum of `frame` (checksum byte still 0) vanish.
uint8_t SimChecksum(std::string_view frame);

}  // namespace mzt::sim
