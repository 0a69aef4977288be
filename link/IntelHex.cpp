/*
 * Builds and parses Intel HEX record lines. Encoding lays out the count, the 16-bit address high
 * byte first, the type and the data, then adds the checksum and hex-dumps the bytes after a colon.
 * Decoding drops blanks and uppercases the line. It then checks length, colon, parity, digits,
 * checksum and count in that order and reports only the first failure.
 */
#include "link/IntelHex.h"

#include <cstdio>

#include "link/Payload.h"

namespace mzt::link {

std::string HexRecordEncode(uint32_t address, int type, std::string_view data) {
    if (data.size() > kHexMaxData) {
        return {};
    }
    std::string body;
    body.reserve(data.size() + 5);
    body.push_back(static_cast<char>(data.size() & 0xFF));
    body.push_back(static_cast<char>((address >> 8) & 0xFF));
    body.push_back(static_cast<char>(address & 0xFF));
    body.push_back(static_cast<char>(type & 0xFF));
    body.append(data);
    uint32_t sum = 0;
    for (char c : body) {
        sum += static_cast<uint8_t>(c);
    }
    // The checksum is the two's complement of the byte sum, so all bytes of a record add up to 0
    // mod 256; the end record's bytes 00 00 00 01 give a checksum of 0xFF.
    body.push_back(static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF));
    return ":" + PlHexDump(body);
}

std::string HexEndRecord() {
    return HexRecordEncode(0, kHexEndOfFile, {});
}

std::string HexAddressRecord(uint32_t low, uint32_t high) {
    Bytes data;
    // Two 32-bit longs, eight data bytes in all, go out under type 0x08 at address 0.
    PlPutLong(data, low);
    PlPutLong(data, high);
    return HexRecordEncode(0, kHexAddress64, data);
}

namespace {
int Digit(char c) {
    // Only uppercase hex letters are accepted, because the decoder uppercases the line before
    // calling this.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

HexRecord HexRecordDecode(std::string_view line) {
    HexRecord rec;
    std::string s;
    s.reserve(line.size());
    for (char c : line) {
        if (c == ' ') {
            continue;
        }
        s.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
    }
    // 11 characters is the colon plus two digits each for the count, the two address bytes, the
    // type and the checksum.
    if (s.size() < 11) {
        rec.error = kHexTooShort;
        return rec;
    }
    if (s[0] != ':') {
        rec.error = kHexNoColon;
        return rec;
    }
    // A colon plus whole digit pairs always has an odd length.
    if (s.size() % 2 == 0) {
        rec.error = kHexEvenLength;
        return rec;
    }
    std::string bytes;
    bytes.reserve(s.size() / 2);
    bool bad = false;
    uint32_t sum = 0;
    for (size_t i = 1; i + 1 < s.size(); i += 2) {
        const int hi = Digit(s[i]);
        const int lo = Digit(s[i + 1]);
        if (hi < 0 || lo < 0) {
            bad = true;
        }
        // A bad digit counts as 0 so the loop can finish; the line is still rejected as
        // kHexBadDigit before the checksum test.
        const uint8_t b = static_cast<uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
        sum += b;
        bytes.push_back(static_cast<char>(b));
    }
    if (bad) {
        rec.error = kHexBadDigit;
        return rec;
    }
    if ((sum & 0xFF) != 0) {
        rec.error = kHexBadChecksum;
        return rec;
    }
    const int count = static_cast<uint8_t>(bytes[0]);
    // A count of 2 requires 15 characters: 11 plus two digits per data byte.
    if (s.size() != static_cast<size_t>(11 + 2 * count)) {
        rec.error = kHexBadCount;
        return rec;
    }
    rec.count = count;
    rec.address = static_cast<uint8_t>(bytes[1]) * 256 + static_cast<uint8_t>(bytes[2]);
    rec.type = static_cast<uint8_t>(bytes[3]);
    rec.rest = bytes.substr(4);
    return rec;
}

std::string HexBytesText(std::string_view bytes) {
    char head[16];
    // Lengths up to 0xFFF give three digits, e.g. "(003) 01 02 03" for three bytes; longer inputs
    // print more digits.
    std::snprintf(head, sizeof head, "(%03X)", static_cast<unsigned>(bytes.size()));
    std::string out = head;
    out.reserve(out.size() + 3 * bytes.size());
    const std::string hex = PlHexDump(bytes);
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(' ');
        out.append(hex, 2 * i, 2);
    }
    return out;
}

}  // namespace mzt::link
