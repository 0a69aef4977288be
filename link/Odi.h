// The device link: link state, the request/response transaction engine and
// its COM log lines, over the bridge layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/D2XXUnit.h"
#include "link/Payload.h"

namespace mzt::link {

struct TOdiConfiguration {
    uint32_t TimeoutMs = 500;
    bool Opened = false;
    bool Connected = false;
    bool ComLog = false;
    std::string SerialNo;
};

// Transaction result codes.
enum OdiResult : int {
    kOdiOk = 0,
    kOdiIncomplete = -2,  // fewer than 6 bytes, or bad byte sum
    kOdiBadStart = -3,    // first byte is not 0xFB
    kOdiBadLength = -4,   // count received differs from the length field
    kOdiBadEnd = -5,      // last byte is not 0xFE
    kOdiRefused = -6,     // not acknowledged
    kOdiNotUsable = -7,   // link not usable, unknown response code, or oversized request
};

// How a write went: the transaction's result. A caller that has no use for
// it says so with a cast to void and why.
struct [[nodiscard]] WriteStatus {
    int result = kOdiOk;  // kOdiOk or an OdiResult code

    bool Ok() const { return result == kOdiOk; }
    bool Refused() const { return result == kOdiRefused; }
};

inline constexpr uint8_t kFrameStart = 0xFB;
inline constexpr uint8_t kFrameEnd = 0xFE;
inline constexpr uint8_t kInterimCode = 0x83;
inline constexpr size_t kMaxRequestPayload = 65535 - 8;
inline constexpr int kMaxRounds = 10;
inline constexpr size_t kStaleDropLimit = 1u << 20;

// Builds a request frame (start, length, command, sub-command, payload,
// checksum, end). The payload must not exceed kMaxRequestPayload.
Bytes OdiBuildFrame(uint8_t command, uint16_t sub, std::string_view payload);
// The checksum byte that makes the sum of `frame` (with its checksum byte
// still 0) equal to 0 modulo 256.
uint8_t OdiChecksum(std::string_view frame);

// Checks a received response frame for command `command`.
enum class OdiFrameVerdict { kAck, kRefused, kInterim, kError };
struct OdiFrameCheck {
    OdiFrameVerdict verdict = OdiFrameVerdict::kError;
    int result = kOdiIncomplete;
    // Payload position and size within the frame, for kAck and kInterim.
    size_t payloadOffset = 0;
    size_t payloadSize = 0;
};
OdiFrameCheck OdiCheckResponse(uint8_t command, std::string_view received);

// "<T/1000>:<T%1000 as three digits>".
std::string OdiTimeStamp(uint32_t tickMs);

// Telegrams per second: count * 1000 / elapsed, the product taken in 64 bits
// and the result held at the largest 32-bit value; 0 when no time elapsed.
uint32_t OdiRatePerSecond(uint32_t count, uint32_t elapsedMs);

// Which payload bytes of a command's frames must never appear in the COM log.
// The rule is declared beside its command; the engine only applies it.
// `mask` gets whether the frame is the answer and the request payload of the
// transaction, and returns [begin, end) ranges of payload positions to show
// as "**". Ranges may run past the payload: the engine masks what the frame
// holds, whether it arrived whole, cut short, busy or refused.
struct OdiRedactionRule {
    uint8_t command = 0;
    uint16_t sub = 0;
    std::function<std::vector<std::pair<size_t, size_t>>(bool response, std::string_view request)>
        mask;
};

// 9600 baud, 8N1.
inline constexpr uint32_t kDefaultLineRate = 960;

class Odi {
  public:
    using TickSource = std::function<uint32_t()>;
    using LogSink = std::function<void(const std::string&)>;
    using LinkLostHandler = std::function<void(bool)>;

    explicit Odi(Transport* transport = nullptr);

    D2XXUnit& Unit() { return unit_; }
    const TOdiConfiguration& Config() const { return cfg_; }

    // --- bridge operations ---
    uint32_t GetFTDeviceCount() { return unit_.GetFTDeviceCount(); }
    std::string GetFTDeviceDescription(uint32_t i) const { return unit_.GetFTDeviceDescription(i); }
    std::string GetFTDeviceSerialNo(uint32_t i) const { return unit_.GetFTDeviceSerialNo(i); }
    void OdiInit(uint32_t timeoutMs);
    bool OdiOpen(const std::string& serial);
    void OdiClose();
    void OdiPurge();
    uint32_t OdiQueueCount();
    bool OdiIsResponsive();
    const std::string& OdiSerialNo() const { return cfg_.SerialNo; }
    // Why the last open (or listing) left a port out of reach, in words for
    // the user; empty when nothing stood in the way.
    std::string OdiOpenTrouble() const { return unit_.Trouble(); }

    // --- transactions ---
    Bytes OdiTransact(uint8_t command, uint16_t sub, std::string_view payload = {});
    int OdiLastResult() const { return lastResult_; }
    void OdiSetHeaderTries(int32_t tries) { pendingHeaderTries_ = tries; }
    void OdiLog(const std::string& text);
    uint32_t OdiTelegramRate() const;
    void OdiResetStatistics();
    void OdiLinkLost();

    bool Connected() const { return cfg_.Connected; }
    void SetConnected(bool connected) { cfg_.Connected = connected; }
    bool Opened() const { return cfg_.Opened; }
    bool ComLog() const { return cfg_.ComLog; }
    void SetComLog(bool on) { cfg_.ComLog = on; }
    void SetLinkLostHandler(LinkLostHandler handler) { linkLost_ = std::move(handler); }
    // Asked between the reads of a transaction: when it says true (the
    // program is quitting), a silent device gets no further header tries or
    // rounds after busy frames, so the transaction ends after one read
    // time-out at most.
    void SetGiveUpCheck(std::function<bool()> check) { giveUp_ = std::move(check); }

    void SetTickSource(TickSource tick) { tick_ = std::move(tick); }
    // The line's rate in bytes per second (a tenth of the baud rate, 8N1):
    // the body of an answer whose length its header announced may take its
    // time on the wire at this rate on top of the read time-out. 0: no
    // extra time.
    void SetLineRate(uint32_t bytesPerSecond) { lineBytesPerSecond_ = bytesPerSecond; }
    uint32_t LineRate() const { return lineBytesPerSecond_; }
    // The time `bytes` take on the line, rounded up.
    uint32_t WireMs(size_t bytes) const;
    // Where the COM log lines go, and the lines about the link itself: the
    // network endpoint opened ("Remote=<...>") and why opening it failed
    // ("RemoteFailed=<...>", once per new reason).
    void SetLogSink(LogSink sink) { sink_ = std::move(sink); }
    // Where the one warning goes that a secret is about to cross a network
    // link without encryption (before the first transaction that carries
    // one); without a sink it goes to the log sink.
    void SetWarningSink(LogSink sink) { warningSink_ = std::move(sink); }
    // Whether the transaction carries bytes that the redaction rules hold
    // secret, in its request or in the answer it asks for (a secret range of
    // the answer counts whatever length the answer will have).
    bool CarriesSecret(uint8_t command, uint16_t sub, std::string_view request) const;
    void AddRedaction(OdiRedactionRule rule) { redactions_.push_back(std::move(rule)); }
    // The COM log text of a frame, or of the part of it that arrived: every
    // byte as two hexadecimal digits, the secret payload positions (found by
    // their offsets in the frame, from its length field) as "**", and the
    // checksum as "**" whenever a masked byte is present.
    std::string ComLogHex(uint8_t command, uint16_t sub, bool response, std::string_view request,
                          std::string_view frame) const;

    int32_t PendingHeaderTries() const { return pendingHeaderTries_; }
    int32_t NestingDepth() const { return nestingDepth_; }
    int32_t OuterCommand() const { return outerCommand_; }
    uint32_t TelegramCount() const { return telegramCount_; }

  private:
    void WriteLine(const std::string& line);
    void LogFrame(const char* tag, uint8_t command, uint16_t sub, bool response,
                  std::string_view request, std::string_view frame);
    void DiscardStaleInput();
    bool GivingUp() const { return giveUp_ && giveUp_(); }
    void WarnCleartext(uint8_t command, uint16_t sub, std::string_view request);

    D2XXUnit unit_;
    TOdiConfiguration cfg_;
    int32_t pendingHeaderTries_ = 0;
    int32_t nestingDepth_ = 0;
    int32_t outerCommand_ = -1;
    uint32_t telegramCount_ = 0;
    uint32_t statisticsStart_ = 0;
    int lastResult_ = kOdiOk;
    LinkLostHandler linkLost_;
    TickSource tick_;
    LogSink sink_;
    LogSink warningSink_;
    bool cleartextWarned_ = false;
    std::string lastOpenFailure_;
    std::vector<OdiRedactionRule> redactions_;
    std::function<bool()> giveUp_;
    uint32_t lineBytesPerSecond_ = kDefaultLineRate;
    Bytes frame_;
    Bytes received_;
};

// Millisecond tick of the monotonic clock, cut to 32 bits.
uint32_t MonotonicTickMs();

// Registers the rules that keep secrets out of the COM log, as the command
// catalogue declares them (link/CommandSecrets.cpp). Every Odi does this when
// it is made.
void OdiRegisterSecretRedactions(Odi& odi);

}  // namespace mzt::link
