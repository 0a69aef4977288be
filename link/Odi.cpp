/*
 * Frames device requests, exchanges them over the bridge, and keeps the COM log, the link flags
 * and the telegram statistics. OdiTransact runs only when cfg_.Opened and cfg_.Connected are both
 * set, and OdiOpen sets only Opened. Each transaction builds a frame, warns once about secrets on
 * a cleartext transport, drains stale input and writes. It then reads answer frames in rounds
 * until an acknowledgement, a refusal or a broken frame, and an interim answer starts another
 * round. Any failure other than a refusal or an oversized request ends in OdiLinkLost, which
 * clears Connected.
 */
#include "link/Odi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/ThreadRole.h"

namespace mzt::link {

int64_t MonotonicMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

uint32_t MonotonicTickMs() {
    // The tick wraps after about 49.7 days; the body-read timer in OdiTransact subtracts in
    // uint32_t, so its difference survives the wrap.
    return static_cast<uint32_t>(MonotonicMs());
}

uint8_t OdiChecksum(std::string_view frame) {
    uint32_t sum = 0;
    for (char c : frame) {
        sum += static_cast<uint8_t>(c);
    }
    return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

Bytes OdiBuildFrame(uint8_t command, uint16_t sub, std::string_view payload) {
    // Eight bytes frame the payload: start, two length bytes, command, two sub bytes, checksum and
    // end. A 2-byte payload gives length 10, stored low byte first.
    const size_t length = payload.size() + 8;
    Bytes frame;
    frame.reserve(length);
    frame.push_back(static_cast<char>(kFrameStart));
    frame.push_back(0);
    frame.push_back(0);
    frame.push_back(static_cast<char>(command));
    frame.push_back(static_cast<char>(sub & 0xFF));
    frame.push_back(static_cast<char>(sub >> 8));
    frame.append(payload);
    frame.push_back(0);
    frame.push_back(static_cast<char>(kFrameEnd));
    frame[1] = static_cast<char>(length & 0xFF);
    frame[2] = static_cast<char>((length >> 8) & 0xFF);
    // The checksum is set last, while its own slot is still 0 and the length bytes are in place,
    // so the whole frame sums to 0 mod 256.
    frame[length - 2] = static_cast<char>(OdiChecksum(frame));
    return frame;
}

OdiFrameCheck OdiCheckResponse(uint8_t command, std::string_view rx) {
    OdiFrameCheck check;
    const size_t r = rx.size();
    uint32_t sum = 0;
    for (char c : rx) {
        sum += static_cast<uint8_t>(c);
    }
    // The byte sum is tested first, so a cut-off frame is reported as incomplete before its header
    // is looked at.
    if ((sum & 0xFF) != 0 || r < 6) {
        check.result = kOdiIncomplete;
        return check;
    }
    if (static_cast<uint8_t>(rx[0]) != kFrameStart) {
        check.result = kOdiBadStart;
        return check;
    }
    const size_t length = static_cast<uint8_t>(rx[1]) | (static_cast<uint8_t>(rx[2]) << 8);
    if (r != length) {
        check.result = kOdiBadLength;
        return check;
    }
    if (static_cast<uint8_t>(rx[length - 1]) != kFrameEnd) {
        check.result = kOdiBadEnd;
        return check;
    }
    const uint8_t code = static_cast<uint8_t>(rx[3]);
    check.payloadOffset = 4;
    // An answer has no sub field: the payload starts after the code byte and ends before the
    // checksum and end byte.
    check.payloadSize = r - 6;
    // An acknowledgement is the command plus 0x80 in 8 bits, so 0x50 is answered with 0xD0; the
    // command echoed back is a refusal.
    if (code == static_cast<uint8_t>(command + 0x80)) {
        check.verdict = OdiFrameVerdict::kAck;
        check.result = kOdiOk;
    } else if (code == command) {
        check.verdict = OdiFrameVerdict::kRefused;
        check.result = kOdiRefused;
    } else if (code == kInterimCode) {
        check.verdict = OdiFrameVerdict::kInterim;
        check.result = kOdiOk;
    } else {
        check.result = kOdiNotUsable;
    }
    return check;
}

std::string OdiTimeStamp(uint32_t tickMs) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%u:%03u", tickMs / 1000, tickMs % 1000);
    return buf;
}

// Both buffers are reserved to the bridge buffer size up front. The secret redaction rules are
// registered before any frame can be logged.
Odi::Odi(Transport* transport) : unit_(transport), tick_(MonotonicTickMs) {
    frame_.reserve(D2XXUnit::kBufferSize);
    received_.reserve(D2XXUnit::kBufferSize);
    statisticsStart_ = tick_();
    OdiRegisterSecretRedactions(*this);
}

// Clears only the flags and the serial; an open bridge handle stays open.
void Odi::OdiInit(uint32_t timeoutMs) {
    cfg_.Opened = false;
    cfg_.Connected = false;
    cfg_.TimeoutMs = timeoutMs;
    cfg_.SerialNo.clear();
}

uint32_t Odi::WireMs(size_t bytes) const {
    if (lineBytesPerSecond_ == 0) {
        return 0;
    }
    // Rounded up: 1000 bytes at 11520 bytes/s give 87 ms. A rate of 0 adds no wire time.
    return static_cast<uint32_t>((uint64_t{bytes} * 1000 + lineBytesPerSecond_ - 1) /
                                 lineBytesPerSecond_);
}

bool Odi::OdiOpen(const std::string& serial) {
    const bool ok = unit_.Open_USB_Device_By_Serial_Number(serial, cfg_.TimeoutMs) == kStatusOk;
    Transport* transport = unit_.GetTransport();
    if (ok) {
        cfg_.SerialNo = serial;
        lastOpenFailure_.clear();
        if (transport != nullptr && !transport->Endpoint().empty()) {
            WriteLine("Remote=<" + transport->Endpoint() + ">");
        }
    } else {
        // A server that stays away is retried again and again: its reason is
        // logged when it changes.
        const std::string why = transport != nullptr ? transport->OpenFailure() : std::string();
        if (!why.empty() && why != lastOpenFailure_) {
            WriteLine("RemoteFailed=<" + why + ">");
        }
        lastOpenFailure_ = why;
        // A failed open also clears Connected, so transactions stay refused until it is set again.
        cfg_.Connected = false;
        cfg_.SerialNo.clear();
    }
    cfg_.Opened = ok;
    return ok;
}

void Odi::OdiClose() {
    unit_.CloseHandle();
    cfg_.Connected = false;
    cfg_.Opened = false;
    cfg_.SerialNo.clear();
}

void Odi::OdiPurge() {
    unit_.Purge();
}

uint32_t Odi::OdiQueueCount() {
    return unit_.QueueCount();
}

bool Odi::OdiIsResponsive() {
    return unit_.QueueStatusOk();
}

void Odi::WriteLine(const std::string& line) {
    if (sink_) {
        sink_(line);
    }
}

// WriteLine logs whenever a sink is set; OdiLog adds the ComLog gate on top.
void Odi::OdiLog(const std::string& text) {
    if (cfg_.ComLog) {
        WriteLine(text);
    }
}

uint32_t OdiRatePerSecond(uint32_t count, uint32_t elapsedMs) {
    if (elapsedMs == 0) {
        return 0;
    }
    // The 64-bit product cannot overflow: 50 telegrams in 2000 ms give 25 per second. The result
    // is capped at UINT32_MAX.
    const uint64_t rate = static_cast<uint64_t>(count) * 1000u / elapsedMs;
    return static_cast<uint32_t>(std::min<uint64_t>(rate, UINT32_MAX));
}

uint32_t Odi::OdiTelegramRate() const {
    // telegramCount_ grows only for transactions started while Connected.
    return OdiRatePerSecond(telegramCount_, tick_() - statisticsStart_);
}

void Odi::OdiResetStatistics() {
    telegramCount_ = 0;
    statisticsStart_ = tick_();
}

void Odi::OdiLinkLost() {
    telegramCount_ = 0;
    statisticsStart_ = tick_();
    cfg_.Connected = false;
    if (linkLost_) {
        // The callback receives false on every call, even when Connected was already false.
        linkLost_(false);
    }
}

std::string Odi::ComLogHex(uint8_t command, uint16_t sub, bool response, std::string_view request,
                           std::string_view frame) const {
    std::string hex = PlHexDump(frame);
    // Where the payload lies follows from the frame's own length field, not
    // from how many bytes arrived: a frame cut short has no checksum yet, and
    // its last bytes are payload.
    const size_t payloadOffset = response ? 4 : 6;
    if (frame.size() < 3) {
        return hex;
    }
    const size_t length = static_cast<uint8_t>(frame[1]) | (static_cast<uint8_t>(frame[2]) << 8);
    if (length < payloadOffset + 2) {
        return hex;  // no room for a payload
    }
    const size_t checksumAt = length - 2;
    // Payload bytes that arrived.
    const size_t arrived =
        std::min(frame.size(), checksumAt) - std::min(frame.size(), payloadOffset);
    bool masked = false;
    for (const OdiRedactionRule& rule : redactions_) {
        if (rule.command != command || rule.sub != sub || !rule.mask) {
            continue;
        }
        for (const auto& [begin, end] : rule.mask(response, request)) {
            // Mask ranges are payload-relative and capped at the bytes that arrived, so every
            // index stays inside the dump.
            for (size_t i = begin; i < std::min(end, arrived); ++i) {
                hex[2 * (payloadOffset + i)] = '*';
                hex[2 * (payloadOffset + i) + 1] = '*';
                masked = true;
            }
        }
    }
    if (masked && frame.size() > checksumAt) {
        // The checksum would give away the sum of the masked bytes.
        hex[2 * checksumAt] = '*';
        hex[2 * checksumAt + 1] = '*';
    }
    return hex;
}

void Odi::LogFrame(const char* tag, uint8_t command, uint16_t sub, bool response,
                   std::string_view request, std::string_view frame) {
    char head[32];
    std::snprintf(head, sizeof head, " %s:(%04X) ", tag, static_cast<unsigned>(frame.size()));
    WriteLine(OdiTimeStamp(tick_()) + head + ComLogHex(command, sub, response, request, frame));
}

bool Odi::CarriesSecret(uint8_t command, uint16_t sub, std::string_view request) const {
    for (const OdiRedactionRule& rule : redactions_) {
        if (rule.command != command || rule.sub != sub || !rule.mask) {
            continue;
        }
        for (const auto& [begin, end] : rule.mask(false, request)) {
            // A request range counts only where it overlaps the actual request bytes.
            if (begin < std::min(end, request.size())) {
                return true;
            }
        }
        // The answer's length is not known yet: any range counts.
        for (const auto& [begin, end] : rule.mask(true, request)) {
            if (begin < end) {
                return true;
            }
        }
    }
    return false;
}

void Odi::WarnCleartext(uint8_t command, uint16_t sub, std::string_view request) {
    if (cleartextWarned_) {
        return;
    }
    Transport* transport = unit_.GetTransport();
    if (transport == nullptr || !transport->Cleartext() || !CarriesSecret(command, sub, request)) {
        return;
    }
    // The flag is set before sending, so at most one warning goes out while it stays set. Without
    // a warning sink, the warning goes to the log even with ComLog off.
    cleartextWarned_ = true;
    const std::string warning = "WARNING=<" + transport->Endpoint() +
                                " is not encrypted: PINs and passwords cross the network "
                                "readable; use tls:// or an SSH tunnel>";
    if (warningSink_) {
        warningSink_(warning);
    } else {
        WriteLine(warning);
    }
}

void Odi::DiscardStaleInput() {
    size_t dropped = 0;
    for (;;) {
        const uint32_t waiting = unit_.QueueCount();
        // An empty queue returns at once and skips the purge below.
        if (waiting == 0) {
            return;
        }
        const size_t got = unit_.Read(std::min<size_t>(waiting, D2XXUnit::kBufferSize));
        dropped += got;
        // The drain ends on a read of nothing or once kStaleDropLimit bytes are dropped, so a
        // device that keeps sending cannot hold it forever.
        if (got == 0 || dropped >= kStaleDropLimit) {
            break;
        }
    }
    if (unit_.GetTransport() != nullptr && unit_.HasHandle()) {
        unit_.GetTransport()->Purge(true, false);
    }
}

Bytes Odi::OdiTransact(uint8_t command, uint16_t sub, std::string_view payload) {
    MZT_DEVICE_SIDE();
    if (cfg_.Connected) {
        ++telegramCount_;
    }
    // Only the outermost call records its command. A call made while another transaction is still
    // running logs a SEMA line naming the outer and the inner command.
    if (nestingDepth_ <= 0) {
        outerCommand_ = command;
    } else if (cfg_.ComLog) {
        char line[48];
        std::snprintf(line, sizeof line, " SEMA(%d)-<%02X/%02X>", nestingDepth_,
                      static_cast<unsigned>(outerCommand_ & 0xFF), static_cast<unsigned>(command));
        WriteLine(OdiTimeStamp(tick_()) + line);
    }
    ++nestingDepth_;
    int result = kOdiOk;
    Bytes answer;
    bool keepLink = false;

    if (!(cfg_.Opened && cfg_.Connected)) {
        // Without both flags nothing is sent, and since keepLink stays false the failure path
        // below also runs OdiLinkLost.
        result = kOdiNotUsable;
    } else if (payload.size() > kMaxRequestPayload) {
        // Our own request cannot be framed; the device is fine.
        result = kOdiNotUsable;
        keepLink = true;
    } else {
        frame_ = OdiBuildFrame(command, sub, payload);
        WarnCleartext(command, sub, payload);
        // Stale bytes are drained before writing, so a late answer to an earlier request is not
        // read as this one's.
        DiscardStaleInput();
        unit_.Write(reinterpret_cast<const uint8_t*>(frame_.data()), frame_.size());
        if (cfg_.ComLog) {
            LogFrame("Tx", command, sub, false, payload, frame_);
        }

        int headerTries = 1;
        // pendingHeaderTries_ holds for one transaction and is cleared once taken; a value of 50
        // allows up to fifty header reads. Values of 1 or less are left in place and give one try.
        if (pendingHeaderTries_ > 1) {
            headerTries = pendingHeaderTries_;
            pendingHeaderTries_ = 0;
        }
        headerTries = std::clamp(headerTries, 1, 100);

        int rounds = kMaxRounds;
        bool finished = false;
        bool afterInterim = false;
        // The loop runs only while result is Ok: an interim answer keeps it Ok for another round,
        // and any other verdict ends the loop.
        while (!finished && rounds > 0 && result == kOdiOk) {
            received_.clear();
            int tries = headerTries;
            // The 3 bytes holding the start and the length are read first; the length then fixes
            // how much body to wait for.
            while (received_.size() < 3 && tries > 0) {
                const size_t got = unit_.Read(3 - received_.size());
                received_.append(reinterpret_cast<const char*>(unit_.ReceiveBuffer()), got);
                --tries;
                if (GivingUp()) {
                    break;
                }
            }
            if (received_.size() >= 3) {
                const size_t length =
                    static_cast<uint8_t>(received_[1]) | (static_cast<uint8_t>(received_[2]) << 8);
                // The announced body may take its wire time at the line's
                // rate on top of the time-out: a read that times out with
                // part of it is followed by another while bytes still come
                // and that time has not run out.
                const uint32_t startMs = tick_();
                // Example: TimeoutMs 500 and an announced 1000 bytes, with 3 already in hand at
                // 11520 bytes/s, give 500 plus 87, a 587 ms budget.
                const uint64_t budgetMs =
                    uint64_t{cfg_.TimeoutMs} +
                    (length > received_.size() ? WireMs(length - received_.size()) : 0);
                while (length > received_.size()) {
                    const size_t got = unit_.Read(length - received_.size());
                    received_.append(reinterpret_cast<const char*>(unit_.ReceiveBuffer()), got);
                    if (got == 0 || GivingUp() ||
                        static_cast<uint32_t>(tick_() - startMs) >= budgetMs) {
                        break;
                    }
                }
            }
            if (cfg_.ComLog) {
                LogFrame("Rx", command, sub, true, payload, received_);
            }
            --rounds;
            // This ends with result still Ok and an empty answer, the same outcome as a device
            // that only answered busy.
            if (afterInterim && received_.empty()) {
                // The device said it was busy and then nothing more.
                finished = true;
                break;
            }
            const OdiFrameCheck check = OdiCheckResponse(command, received_);
            result = check.result;
            switch (check.verdict) {
                case OdiFrameVerdict::kAck:
                    answer.assign(received_, check.payloadOffset, check.payloadSize);
                    finished = true;
                    break;
                case OdiFrameVerdict::kInterim:
                    afterInterim = true;
                    // No more rounds, or nobody waits for a busy device any more.
                    if (rounds == 0 || GivingUp()) {
                        if (cfg_.ComLog) {
                            WriteLine("INTERIM ONLY");
                        }
                        finished = true;
                    }
                    break;
                // A refused or broken frame leaves a non-Ok result, which ends the loop.
                default:
                    break;
            }
        }
    }

    if (result != kOdiOk && cfg_.ComLog) {
        if (result == kOdiRefused) {
            WriteLine("NOT ACKNOWLEDGED: (-6)");
        } else {
            WriteLine("Error: (" + std::to_string(result) + ")");
        }
        WriteLine("");
    }
    // A refusal or an unframeable request of our own keeps the link; every other failure drops it.
    if (result != kOdiOk && result != kOdiRefused && !keepLink) {
        OdiLinkLost();
    }
    // Nested calls set lastResult_ too, and the outer call overwrites it with its own result when
    // it returns.
    lastResult_ = result;
    --nestingDepth_;
    return answer;
}

}  // namespace mzt::link
