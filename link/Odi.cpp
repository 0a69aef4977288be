#include "link/Odi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace mzt::link {

int64_t MonotonicMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

uint32_t MonotonicTickMs() {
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
    check.payloadSize = r - 6;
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

Odi::Odi(Transport* transport) : unit_(transport), tick_(MonotonicTickMs) {
    frame_.reserve(D2XXUnit::kBufferSize);
    received_.reserve(D2XXUnit::kBufferSize);
    statisticsStart_ = tick_();
    OdiRegisterSecretRedactions(*this);
}

void Odi::OdiInit(uint32_t timeoutMs) {
    cfg_.Opened = false;
    cfg_.Connected = false;
    cfg_.TimeoutMs = timeoutMs;
    cfg_.SerialNo.clear();
}

bool Odi::OdiOpen(const std::string& serial) {
    const bool ok = unit_.Open_USB_Device_By_Serial_Number(serial, cfg_.TimeoutMs) == kStatusOk;
    if (ok) {
        cfg_.SerialNo = serial.substr(0, D2XXUnit::kMaxSerialArg);
    } else {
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

void Odi::OdiLog(const std::string& text) {
    if (cfg_.ComLog) {
        WriteLine(text);
    }
}

uint32_t OdiRatePerSecond(uint32_t count, uint32_t elapsedMs) {
    if (elapsedMs == 0) {
        return 0;
    }
    const uint64_t rate = static_cast<uint64_t>(count) * 1000u / elapsedMs;
    return static_cast<uint32_t>(std::min<uint64_t>(rate, UINT32_MAX));
}

uint32_t Odi::OdiTelegramRate() const {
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
        linkLost_(false);
    }
}

void Odi::LogFrame(const char* tag, uint8_t command, uint16_t sub, bool response,
                   std::string_view request, std::string_view frame, size_t payloadOffset) {
    std::string hex = PlHexDump(frame);
    bool masked = false;
    // Payload bytes end before the checksum and end byte of a complete frame.
    const size_t payloadEnd = frame.size() >= payloadOffset + 2 ? frame.size() - 2 : frame.size();
    if (payloadEnd > payloadOffset) {
        const std::string_view payload = frame.substr(payloadOffset, payloadEnd - payloadOffset);
        for (const OdiRedactionRule& rule : redactions_) {
            if (rule.command != command || rule.sub != sub || !rule.mask) {
                continue;
            }
            for (auto [begin, end] : rule.mask(response, request, payload)) {
                end = std::min(end, payload.size());
                for (size_t i = begin; i < end; ++i) {
                    hex[2 * (payloadOffset + i)] = '*';
                    hex[2 * (payloadOffset + i) + 1] = '*';
                    masked = true;
                }
            }
        }
    }
    if (masked && frame.size() >= payloadOffset + 2) {
        // The checksum would give away the sum of the masked bytes.
        hex[2 * (frame.size() - 2)] = '*';
        hex[2 * (frame.size() - 2) + 1] = '*';
    }
    char head[32];
    std::snprintf(head, sizeof head, " %s:(%04X) ", tag, static_cast<unsigned>(frame.size()));
    WriteLine(OdiTimeStamp(tick_()) + head + hex);
}

void Odi::DiscardStaleInput() {
    size_t dropped = 0;
    for (;;) {
        const uint32_t waiting = unit_.QueueCount();
        if (waiting == 0) {
            return;
        }
        const size_t got = unit_.Read(std::min<size_t>(waiting, D2XXUnit::kBufferSize));
        dropped += got;
        if (got == 0 || dropped >= kStaleDropLimit) {
            break;
        }
    }
    if (unit_.GetTransport() != nullptr && unit_.HasHandle()) {
        unit_.GetTransport()->Purge(true, false);
    }
}

Bytes Odi::OdiTransact(uint8_t command, uint16_t sub, std::string_view payload) {
    if (cfg_.Connected) {
        ++telegramCount_;
    }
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
        result = kOdiNotUsable;
    } else if (payload.size() > kMaxRequestPayload) {
        // Our own request cannot be framed; the device is fine.
        result = kOdiNotUsable;
        keepLink = true;
    } else {
        frame_ = OdiBuildFrame(command, sub, payload);
        DiscardStaleInput();
        unit_.Write(reinterpret_cast<const uint8_t*>(frame_.data()), frame_.size());
        if (cfg_.ComLog) {
            LogFrame("Tx", command, sub, false, payload, frame_, 6);
        }

        int headerTries = 1;
        if (pendingHeaderTries_ > 1) {
            headerTries = pendingHeaderTries_;
            pendingHeaderTries_ = 0;
        }
        headerTries = std::clamp(headerTries, 1, 100);

        int rounds = kMaxRounds;
        bool finished = false;
        bool afterInterim = false;
        while (!finished && rounds > 0 && result == kOdiOk) {
            received_.clear();
            int tries = headerTries;
            while (received_.size() < 3 && tries > 0) {
                const size_t got = unit_.Read(3 - received_.size());
                received_.append(reinterpret_cast<const char*>(unit_.ReceiveBuffer()), got);
                --tries;
            }
            if (received_.size() >= 3) {
                const size_t length =
                    static_cast<uint8_t>(received_[1]) | (static_cast<uint8_t>(received_[2]) << 8);
                if (length > received_.size()) {
                    const size_t got = unit_.Read(length - received_.size());
                    received_.append(reinterpret_cast<const char*>(unit_.ReceiveBuffer()), got);
                }
            }
            if (cfg_.ComLog) {
                LogFrame("Rx", command, sub, true, payload, received_, 4);
            }
            --rounds;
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
                    if (rounds == 0) {
                        if (cfg_.ComLog) {
                            WriteLine("INTERIM ONLY");
                        }
                        finished = true;
                    }
                    break;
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
    if (result != kOdiOk && result != kOdiRefused && !keepLink) {
        OdiLinkLost();
    }
    lastResult_ = result;
    --nestingDepth_;
    return answer;
}

namespace {

using Ranges = std::vector<std::pair<size_t, size_t>>;

// Record offsets of the mail block (sender, receiver, subject, server, user
// name and password) in the Ethernet configuration record.
constexpr size_t kSmtpFirst = 65;
constexpr size_t kSmtpEnd = 192;

// Payload positions [begin, end) whose record offsets (position + shift - skip)
// fall on the mail block; `skip` payload bytes precede the record bytes.
Ranges SmtpRange(uint32_t recordOffset, size_t skip, size_t payloadSize) {
    if (payloadSize <= skip) {
        return {};
    }
    const size_t first = recordOffset;
    const size_t last = recordOffset + (payloadSize - skip);  // exclusive
    const size_t lo = std::max(first, kSmtpFirst);
    const size_t hi = std::min(last, kSmtpEnd);
    if (lo >= hi) {
        return {};
    }
    return {{lo - first + skip, hi - first + skip}};
}

uint32_t RequestOffset(std::string_view request) {
    PlReader r(request);
    return r.PlGetUInt(2);
}

}  // namespace

void OdiRegisterSecretRedactions(Odi& odi) {
    // PinSet: the whole request payload.
    odi.AddRedaction({0xC0, 0x0025, [](bool response, std::string_view, std::string_view p) {
                          return response ? Ranges{} : Ranges{{0, p.size()}};
                      }});
    // NetCfgWrite: u16 offset, then record bytes.
    odi.AddRedaction({0x09, 0x0015, [](bool response, std::string_view req, std::string_view p) {
                          if (response) {
                              return Ranges{};
                          }
                          return SmtpRange(RequestOffset(req), 2, p.size());
                      }});
    // NetCfgRead: the answer holds record bytes from the requested offset on.
    odi.AddRedaction({0x09, 0x0014, [](bool response, std::string_view req, std::string_view p) {
                          if (!response) {
                              return Ranges{};
                          }
                          return SmtpRange(RequestOffset(req), 0, p.size());
                      }});
}

}  // namespace mzt::link
