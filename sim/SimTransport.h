// The in-process transport to the simulated controller: a byte stream with
// the device's serial reader on the far side, fault injection for tests and
// a wire model for timing. Time comes from the shared SimClock, so with a
// VirtualClock a read time-out advances virtual time instead of sleeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/Transport.h"
#include "sim/SimClock.h"
#include "sim/SimController.h"

namespace mzt::sim {

inline constexpr const char* kSimBridgeDescription = "Kestrane Controller SIM";
inline constexpr const char* kSimBridgeSerial = "SIM00001";

// Faults a test switches on; all off by default.
struct SimFaults {
    static constexpr int kAnySub = -1;
    struct Refusal {
        uint8_t cmd = 0;
        int sub = kAnySub;
    };

    // Nothing comes back.
    bool silent = false;
    // Answers arrive with a wrong checksum byte.
    bool corruptChecksum = false;
    // Answers carry a length field one larger than the frame.
    bool wrongLength = false;
    // These commands are refused (answered with the command code).
    std::vector<Refusal> refuse;
    // Interim frames (code 0x83) sent before each answer.
    int interimFrames = 0;
    // After the interim frames nothing more comes.
    bool interimThenSilence = false;
    // Answers arrive in pieces of this many bytes, pieceGapMs apart (0 = whole).
    size_t pieceSize = 0;
    uint32_t pieceGapMs = 0;
    // Answers arrive this much later.
    uint32_t lateMs = 0;
    // At most this many channels per list answer (0 = as many as fit).
    size_t maxListChannels = 0;
    // After this many answered transactions the link goes quiet (-1 = never).
    int linkDropAfter = -1;

    // These commands are acknowledged with the last byte of their answer missing.
    std::vector<Refusal> cutShort;

    void Refuse(uint8_t cmd, int sub = kAnySub) { refuse.push_back({cmd, sub}); }
    bool Refuses(uint8_t cmd, uint16_t sub) const;
    void CutShort(uint8_t cmd, int sub = kAnySub) { cutShort.push_back({cmd, sub}); }
    bool CutsShort(uint8_t cmd, uint16_t sub) const;
};

// Transmission timing: 0 bytes per second = no transmission time.
struct SimWireModel {
    uint32_t bytesPerSecond = 0;
    uint32_t turnaroundMs = 0;
};

class SimTransport : public link::Transport {
  public:
    // On a line of finite rate an answer arrives in pieces of this many
    // bytes, each when its last byte is through.
    static constexpr size_t kWirePiece = 8;

    SimTransport(SimController& device, SimClock& clock, std::string serial = kSimBridgeSerial);

    SimFaults& Faults() { return faults_; }
    void SetWireModel(SimWireModel model) { wire_ = model; }
    SimController& Device() { return device_; }

    // The bridge disappears: listing shows nothing, the open handle fails
    // until it is closed and opened again after Replug().
    void Unplug();
    void Replug();
    // Transactions answered so far (counts towards linkDropAfter).
    uint32_t Answered() const { return answered_; }
    // Bytes queued for the PC, including those not yet arrived.
    size_t PendingBytes() const;
    // When the next queued bytes arrive at the PC (clock microseconds);
    // nullopt when nothing is on its way.
    std::optional<uint64_t> NextArrivalUs() const;

    // link::Transport
    std::vector<link::BridgeInfo> List() override;
    int Open(const std::string& serial, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    int Read(uint8_t* buf, size_t n, size_t& got) override;
    int Write(const uint8_t* buf, size_t n, size_t& written) override;
    int Purge(bool rx, bool tx) override;
    int QueueStatus(uint32_t& waiting) override;

  private:
    // Times are clock microseconds: a request is timed from the moment it
    // was written, the model's durations are whole milliseconds.
    struct Chunk {
        uint64_t atUs = 0;
        Bytes bytes;
    };
    // kStatusOk for a usable handle, else the status the handle calls return.
    int HandleStatus() const;
    // Forgets every byte on its way to the PC and frees the line.
    void DropQueued();
    void Answer(const SimRequest& request, uint64_t arrivedUs);
    void Queue(uint64_t atUs, const Bytes& bytes);
    // Moves every chunk that has arrived by now into ready_.
    void Collect();
    uint64_t TransmitMs(size_t bytes) const;

    SimController& device_;
    SimClock& clock_;
    std::string serial_;
    SimFaults faults_;
    SimWireModel wire_;
    bool plugged_ = true;
    bool open_ = false;
    bool stale_ = false;  // opened before an unplug
    uint32_t readTimeoutMs_ = 500;
    uint32_t answered_ = 0;
    uint64_t lineFreeAtUs_ = 0;
    std::deque<Chunk> pending_;
    Bytes ready_;
};

// A ready-made simulator: clock, controller and transport together. The
// clock is either owned (virtual or real) or shared with the caller.
class Simulator {
  public:
    enum class Time { kVirtual, kReal };
    explicit Simulator(Time time = Time::kVirtual);
    explicit Simulator(SimClock& sharedClock);

    SimClock& Clock() { return *clock_; }
    // The owned virtual clock; nullptr for real or shared clocks.
    VirtualClock* Virtual() { return virtual_; }
    SimController& Device() { return *device_; }
    SimTransport& Transport() { return *transport_; }

  private:
    std::unique_ptr<SimClock> ownedClock_;
    SimClock* clock_ = nullptr;
    VirtualClock* virtual_ = nullptr;
    std::unique_ptr<SimController> device_;
    std::unique_ptr<SimTransport> transport_;
};

}  // namespace mzt::sim
