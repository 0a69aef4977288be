/*
 * Wraps the sub-commands of command 0x09 in functions that build a request with the Pl* writers,
 * send it through OdiTransact or SendWrite, and return text, a number, a record or the raw answer.
 * NetCfgRead and NetCfgWrite address the Ethernet configuration record by offset, and
 * NetCfgSecrets tells the COM log which bytes of those offset-based payloads belong to the mail
 * block. Wrappers that return a Reply or an optional read OdiLastResult right after their own
 * transaction, so nothing may run on the Odi in between.
 */
#include "link/CommandsNet.h"

#include "link/RecordRead.h"

namespace mzt::link {

// Stops at the announced count or when fewer than 4 bytes remain, whichever comes first: a count
// of 3 followed by 9 bytes gives two periods, and the last byte is dropped.
std::vector<uint32_t> DecodeEventList(std::string_view payload) {
    PlReader r(payload);
    const uint32_t count = r.PlGetUInt(2);
    std::vector<uint32_t> periods;
    for (uint32_t i = 0; i < count && r.Remaining() >= 4; ++i) {
        periods.push_back(r.PlGetUInt(4));
    }
    return periods;
}

Bytes NetNvr(Odi& odi, uint8_t code, std::string_view data) {
    Bytes req;
    PlPutByte(req, code);
    PlPutText(req, data);
    return odi.OdiTransact(kCmdNet, 0x0001, req);
}

std::string NetInfoRead(Odi& odi) {
    return PlNetworkText(odi.OdiTransact(kCmdNet, 0x0002));
}

std::string NetStateRead(Odi& odi) {
    return PlNetworkText(odi.OdiTransact(kCmdNet, 0x0004));
}

std::string NetVersion(Odi& odi) {
    return PlNetworkText(odi.OdiTransact(kCmdNet, 0x0008));
}

WriteStatus ClockSet(Odi& odi, std::string_view stamp) {
    Bytes req;
    // The stamp is fitted to exactly 7 bytes before it is counted, so a 5-byte stamp gets two 0x00
    // bytes appended and the length byte is always 7.
    PlPutText(req, PlFit(std::string(stamp), kClockStampSize, 0x00));
    return SendWrite(odi, kCmdNet, 0x000B, req);
}

WriteStatus NetCmd0C(Odi& odi) {
    return SendWrite(odi, kCmdNet, 0x000C);
}

Bytes NetCfgRead(Odi& odi, uint16_t offset, uint16_t count) {
    Bytes req;
    PlPutWord(req, offset);
    PlPutWord(req, count);
    return odi.OdiTransact(kCmdNet, 0x0014, req);
}

Reply<ENET_DATA> NetCfgReadRecord(Odi& odi) {
    // Asks for the whole record from offset 0; ReplyOf judges the reply from the result code and
    // from how many bytes arrived.
    const Bytes answer = NetCfgRead(odi, 0, static_cast<uint16_t>(ENET_DATA::kSize));
    return ReplyOf<ENET_DATA>(odi.OdiLastResult(), answer);
}

WriteStatus NetCfgWrite(Odi& odi, uint16_t offset, std::string_view bytes) {
    Bytes req;
    PlPutWord(req, offset);
    req.append(bytes);
    return SendWrite(odi, kCmdNet, 0x0015, req);
}

namespace {

using Ranges = std::vector<std::pair<size_t, size_t>>;

// Payload positions of the mail block when the payload holds record bytes
// from `recordOffset` on, after `skip` bytes of its own.
Ranges MailPositions(std::string_view request, size_t skip) {
    // The request of both the read and the write starts with the U16 record offset, so it is read
    // first.
    PlReader r(request);
    const size_t recordOffset = r.PlGetUInt(2);
    // A payload that starts at or after the block's end cannot hold any mail byte.
    if (recordOffset >= kNetCfgMailEnd) {
        return {};
    }
    // Example: for a read at offset 0 the range is [65, 192); for a write at offset 100 with skip
    // 2, first is 0 and the range is [2, 94). The range is not clipped to the payload's real
    // length.
    const size_t first = recordOffset < kNetCfgMailFirst ? kNetCfgMailFirst - recordOffset : 0;
    return {{skip + first, skip + (kNetCfgMailEnd - recordOffset)}};
}

}  // namespace

std::vector<OdiRedactionRule> NetCfgSecrets() {
    return {
        // NetCfgRead: the answer holds record bytes from the requested offset on.
        {kCmdNet, 0x0014,
         [](bool response, std::string_view request) {
             // A read answer holds record bytes only, so its positions start at 0; the request
             // (offset and count) holds nothing secret.
             return response ? MailPositions(request, 0) : Ranges{};
         }},
        // NetCfgWrite: U16 offset, then record bytes.
        {kCmdNet, 0x0015,
         [](bool response, std::string_view request) {
             // A write request has its U16 offset in front of the record bytes, hence the skip of
             // 2; the answer holds nothing secret.
             return response ? Ranges{} : MailPositions(request, 2);
         }},
    };
}

bool NetCfgCommit(Odi& odi) {
    // Only a first byte of exactly 1 reads as committed; any other value gives false.
    return PlFirstUInt(odi.OdiTransact(kCmdNet, 0x0016), 1) == 1;
}

WriteStatus NetControl(Odi& odi, uint16_t action) {
    return SendWrite(odi, kCmdNet, 0x001A, PlWordBytes(action));
}

WriteStatus NetCmd1B(Odi& odi) {
    return SendWrite(odi, kCmdNet, 0x001B);
}

Bytes NetCmd1D(Odi& odi) {
    return odi.OdiTransact(kCmdNet, 0x001D);
}

std::vector<uint32_t> NetEventList(Odi& odi) {
    const bool wasOn = odi.ComLog();
    // The previous switch state is saved first and put back after the single transaction, so the
    // caller's setting is unchanged afterwards.
    odi.SetComLog(true);
    const Bytes answer = odi.OdiTransact(kCmdNet, 0x0020);
    odi.SetComLog(wasOn);
    return DecodeEventList(answer);
}

// Sends the command and payload exactly as given; the header lists kNetSmtpTrigger as one command
// sent this way.
Bytes RawTransact(Odi& odi, uint8_t command, uint16_t sub, std::string_view payload) {
    return odi.OdiTransact(command, sub, payload);
}

bool LcdChanged(Odi& odi) {
    // Any non-zero first byte counts as changed, not just 1.
    return PlFirstUInt(odi.OdiTransact(kCmdNet, kNetDisplayChanged), 1) != 0;
}

WriteStatus LcdReadMark(Odi& odi, uint16_t mark) {
    return SendWrite(odi, kCmdNet, kNetLcdReadMark, PlWordBytes(mark));
}

std::optional<Bytes> LcdPageRead(Odi& odi, uint16_t page) {
    Bytes req;
    PlPutWord(req, 0);
    PlPutWord(req, page);
    PlPutWord(req, kLcdPageSize);
    Bytes answer = odi.OdiTransact(kCmdNet, kNetLcdPage, req);
    // The result is checked before fitting, so a failed transaction gives nullopt instead of a
    // page of zero bytes.
    if (odi.OdiLastResult() != kOdiOk) {
        return std::nullopt;
    }
    // A 100-byte answer gets 28 zero bytes appended; a 140-byte answer is cut to 128.
    return PlFit(std::move(answer), kLcdPageSize, 0x00);
}

}  // namespace mzt::link
