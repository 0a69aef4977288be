// What every device function module of the simulated controller shares: the
// request it is handed (with a reader that records each field it takes, for
// the command log), the reply it gives, and the table that routes a
// command/sub-command pair to the module's handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Payload.h"

namespace mzt::sim {

using link::Bytes;

// One request field as the device decoded it.
struct SimField {
    std::string name;
    int64_t value = 0;
    Bytes text;  // counted texts and raw fields
    bool isText = false;
};

// Takes request fields off the front of a payload and remembers each of them
// under its name. Requests that run short are refused by the dispatcher before
// a handler sees them (each command names its minimum request length), so the
// zeros of a short read only show up for variable-length tails.
class SimFields {
  public:
    explicit SimFields(std::string_view payload) : reader_(payload) {}

    uint32_t U8(const char* name) { return Keep(name, reader_.PlGetUInt(1)); }
    uint32_t U16(const char* name) { return Keep(name, reader_.PlGetUInt(2)); }
    uint32_t U32(const char* name) { return Keep(name, reader_.PlGetUInt(4)); }
    int32_t I16(const char* name) { return static_cast<int32_t>(Keep(name, reader_.PlGetInt(2))); }
    int32_t I32(const char* name) { return static_cast<int32_t>(Keep(name, reader_.PlGetInt(4))); }
    double Double(const char* name);
    // Counted text: length byte, then the bytes.
    Bytes Text(const char* name) { return KeepText(name, reader_.PlGetText()); }
    Bytes Fixed(const char* name, size_t n) { return KeepText(name, reader_.PlGetFixed(n)); }
    // Whatever is left.
    Bytes Rest(const char* name) { return KeepText(name, Bytes(reader_.Rest())); }
    // A field that must not show in the log: recorded as "**".
    uint32_t Secret(const char* name, int width) {
        const uint32_t value = reader_.PlGetUInt(width);
        fields_.push_back({name, 0, "**", true});
        return value;
    }
    size_t Remaining() const { return reader_.Remaining(); }

    std::vector<SimField> TakeFields() { return std::move(fields_); }

  private:
    int64_t Keep(const char* name, int64_t value) {
        fields_.push_back({name, value, {}, false});
        return value;
    }
    Bytes KeepText(const char* name, Bytes text) {
        fields_.push_back({name, 0, text, true});
        return text;
    }

    link::PlReader reader_;
    std::vector<SimField> fields_;
};

// Conditions under which a request is answered; set by the transport.
struct SimContext {
    uint64_t nowMs = 0;
    // At most this many channels in one list answer (limitators, multiplexer);
    // 0 = as many as fit into one frame.
    size_t maxListChannels = 0;
};

struct SimReply {
    bool acknowledged = true;
    Bytes payload;
    // Time the device takes to work on the request before it answers.
    uint32_t busyMs = 0;

    static SimReply Ack(Bytes payload = {}, uint32_t busyMs = 0) {
        return {true, std::move(payload), busyMs};
    }
    static SimReply Refuse() { return {false, {}, 0}; }
};

using SimHandler = std::function<SimReply(SimFields& in, const SimContext& ctx)>;

struct SimCommand {
    uint8_t cmd = 0;
    uint16_t sub = 0;
    std::string name;
    // Requests shorter than this are refused without reaching the handler.
    size_t minRequest = 0;
    SimHandler handler;
    // The request carries a secret: the log keeps no payload bytes.
    bool secret = false;
};

class SimCommandTable {
  public:
    void Add(uint8_t cmd, uint16_t sub, std::string name, size_t minRequest, SimHandler handler);
    // Marks an added command as carrying a secret.
    void MarkSecret(uint8_t cmd, uint16_t sub);
    const SimCommand* Find(uint8_t cmd, uint16_t sub) const;
    const std::vector<SimCommand>& All() const { return commands_; }

  private:
    std::vector<SimCommand> commands_;
};

// Small builders for answers.
inline void PutI16(Bytes& out, int32_t v) {
    link::PlPutWord(out, static_cast<uint32_t>(v));
}
inline void PutI32(Bytes& out, int32_t v) {
    link::PlPutLong(out, static_cast<uint32_t>(v));
}
using link::PlPutByte;
using link::PlPutLong;
using link::PlPutText;
using link::PlPutWord;

// The largest payload one answer frame carries.
inline constexpr size_t kMaxAnswerPayload = 65535 - 6;

// Appends the records of channels first..count-1 to a list answer: at most
// ctx.maxListChannels of them (0 = no limit), and none that would take the
// answer beyond kMaxAnswerPayload. `record(i)` builds channel i's record.
template <typename Record>
void AppendListRecords(Bytes& answer, size_t first, size_t count, const SimContext& ctx,
                       Record record) {
    size_t sent = 0;
    for (size_t i = first; i < count; ++i) {
        if (ctx.maxListChannels != 0 && sent == ctx.maxListChannels) {
            break;
        }
        const Bytes r = record(i);
        if (answer.size() + r.size() > kMaxAnswerPayload) {
            break;
        }
        answer += r;
        ++sent;
    }
}

// A text in a fixed-width field: cut to `width`, then filled up with `fill`.
inline Bytes Padded(std::string_view s, size_t width, char fill = '\0') {
    Bytes field(s.substr(0, width));
    field.resize(width, fill);
    return field;
}

// The text of a zero-padded field: everything before the first zero byte.
inline Bytes Unpadded(std::string_view field) {
    return Bytes(field.substr(0, field.find('\0')));
}

// What a "changed" query answers when nothing changed since the last one.
inline constexpr uint16_t kNothingChanged = 0xFFFF;

// The answer to a "changed" query: the changed position (or kNothingChanged
// when it is negative); the position is reset to -1 = nothing changed.
inline Bytes TakeChanged(int32_t& pos) {
    Bytes b;
    PlPutWord(b, pos < 0 ? uint32_t{kNothingChanged} : static_cast<uint32_t>(pos));
    pos = -1;
    return b;
}

}  // namespace mzt::sim
