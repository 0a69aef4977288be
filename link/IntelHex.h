// Intel HEX record lines, as stored in SD card dump files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mzt::link {

enum HexRecordType : int {
    kHexData = 0x00,
    kHexEndOfFile = 0x01,
    kHexAddress64 = 0x08,
};

enum HexDecodeError : int {
    kHexOk = 0,
    kHexTooShort = 401,
    kHexNoColon = 402,
    kHexEvenLength = 403,
    kHexBadDigit = 404,
    kHexBadChecksum = 405,
    kHexBadCount = 406,
};

struct HexRecord {
    int error = kHexOk;
    int count = -1;
    int address = -1;
    int type = -1;
    // The bytes after the type byte: the data bytes followed by the checksum.
    std::string rest;
};

// The count byte bounds a record's data.
inline constexpr size_t kHexMaxData = 255;

// One record line; the low 16 bits of `address` are used. Empty (no line)
// for more than kHexMaxData data bytes, which the count byte cannot hold.
std::string HexRecordEncode(uint32_t address, int type, std::string_view data);
std::string HexEndRecord();
std::string HexAddressRecord(uint32_t low, uint32_t high);
HexRecord HexRecordDecode(std::string_view line);
// "(" + three hex digits of the length + ")" then " XX" per byte.
std::string HexBytesText(std::string_view bytes);

}  // namespace mzt::link
