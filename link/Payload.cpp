/*
 * Reads and writes the fields of device payloads, least significant byte first. PlReader keeps a
 * view of the payload and an index into it, and each getter advances that index. A getter that
 * finds too few bytes either returns what is there or clears the reader and returns zero, so later
 * getters see an empty payload rather than misaligned bytes. The free functions append the same
 * encodings to a Bytes buffer, shape received texts, and convert to and from hexadecimal.
 */
#include "link/Payload.h"

#include <cstring>

namespace mzt::link {

void PlReader::Skip(size_t n) {
    // Clamps to Remaining() so pos_ never passes the end, even for a huge n.
    pos_ += (n < Remaining()) ? n : Remaining();
}

uint32_t PlReader::PlGetUInt(int width) {
    const size_t w = static_cast<size_t>(width);
    // Any width from 1 to 4 is read, 3 included. A bad width and a short payload both clear the
    // reader, so one failed read makes every later read fail too.
    if (width <= 0 || width > 4 || Remaining() < w) {
        Clear();
        return 0;
    }
    uint32_t v = 0;
    // Walks from the last byte down to the first, so bytes 34 12 read as 0x1234.
    for (size_t i = w; i > 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(data_[pos_ + i - 1]);
    }
    pos_ += w;
    return v;
}

int32_t PlReader::PlGetInt(int width) {
    const uint32_t u = PlGetUInt(width);
    // Only widths 1 and 2 are sign-extended, for example 0xFF at width 1 gives -1. Any other width
    // returns the 32-bit pattern unchanged.
    switch (width) {
        case 1:
            return static_cast<int8_t>(static_cast<uint8_t>(u));
        case 2:
            return static_cast<int16_t>(static_cast<uint16_t>(u));
        default:
            return static_cast<int32_t>(u);
    }
}

std::string PlReader::PlGetText() {
    if (Empty()) {
        return {};
    }
    // The length byte is consumed even when fewer than n bytes follow it.
    const size_t n = static_cast<uint8_t>(data_[pos_]);
    ++pos_;
    return PlGetFixed(n);
}

std::string PlReader::PlGetFixed(size_t n) {
    // A short field is cut instead of failing, and the reader is left at the end.
    const size_t take = (n < Remaining()) ? n : Remaining();
    std::string out(data_.substr(pos_, take));
    pos_ += take;
    return out;
}

double PlReader::PlGetDouble() {
    // Unlike PlGetFixed, a short double consumes everything left and yields 0.0.
    if (Remaining() < 8) {
        Clear();
        return 0.0;
    }
    uint64_t bits = 0;
    for (size_t i = 8; i > 0; --i) {
        bits = (bits << 8) | static_cast<uint8_t>(data_[pos_ + i - 1]);
    }
    pos_ += 8;
    double d;
    // memcpy reinterprets the 64 bits as a double without aliasing problems.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void PlPutByte(Bytes& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
}

void PlPutWord(Bytes& out, uint32_t value) {
    // Low byte first: 0x1234 is written as 34 12.
    PlPutByte(out, value);
    PlPutByte(out, value >> 8);
}

void PlPutLong(Bytes& out, uint32_t value) {
    // 0x12345678 is written as 78 56 34 12, the layout PlGetUInt(4) reads back.
    PlPutWord(out, value);
    PlPutWord(out, value >> 16);
}

void PlPutText(Bytes& out, std::string_view text) {
    // The length must fit in one byte, so longer texts lose everything after byte 255.
    const size_t n = text.size() > 255 ? 255 : text.size();
    PlPutByte(out, static_cast<uint32_t>(n));
    out.append(text.substr(0, n));
}

void PlPutDouble(Bytes& out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        PlPutByte(out, static_cast<uint32_t>(bits >> (8 * i)));
    }
}

Bytes PlWordBytes(uint32_t value) {
    Bytes out;
    PlPutWord(out, value);
    return out;
}

// Uses a fresh reader, so only the front of the answer is read.
uint32_t PlFirstUInt(std::string_view answer, int width) {
    PlReader r(answer);
    return r.PlGetUInt(width);
}

int32_t PlFirstInt(std::string_view answer, int width) {
    PlReader r(answer);
    return r.PlGetInt(width);
}

std::string PlTrimRight(std::string text) {
    const size_t end = text.find_last_not_of(' ');
    // A text made only of spaces becomes empty.
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string PlTrimLeft(std::string text) {
    const size_t begin = text.find_first_not_of(' ');
    // A text made only of spaces becomes empty.
    text.erase(0, begin == std::string::npos ? text.size() : begin);
    return text;
}

std::string PlRemoveByte(std::string text, uint8_t value) {
    std::erase(text, static_cast<char>(value));
    return text;
}

std::string PlReplaceOutside(std::string text, uint8_t lo, uint8_t hi, uint8_t replacement) {
    for (char& c : text) {
        const uint8_t b = static_cast<uint8_t>(c);
        // The range is inclusive: bytes equal to lo or hi are kept.
        if (b < lo || b > hi) {
            c = static_cast<char>(replacement);
        }
    }
    return text;
}

std::string PlPadTo(std::string text, size_t n, uint8_t pad) {
    if (text.size() < n) {
        text.append(n - text.size(), static_cast<char>(pad));
    }
    return text;
}

std::string PlFit(std::string text, size_t n, uint8_t pad) {
    // Cuts long texts first, so the result is exactly n bytes.
    if (text.size() > n) {
        text.resize(n);
    }
    return PlPadTo(std::move(text), n, pad);
}

std::string PlPlainLabel(PlReader& r) {
    return PlTrimRight(r.PlGetText());
}

std::string PlCleanedLabel(PlReader& r) {
    // Control bytes become spaces before trimming, so a control byte at either end is trimmed away
    // as well.
    return PlTrimLeft(PlTrimRight(PlReplaceOutside(r.PlGetText(), 32, 254, ' ')));
}

std::string PlPaddedName(PlReader& r, size_t width) {
    // Removes 0xFF and 0x00 anywhere in the field, not only as padding at its end, then trims
    // spaces.
    return PlTrimLeft(PlTrimRight(PlRemoveByte(PlRemoveByte(r.PlGetFixed(width), 0xFF), 0x00)));
}

std::string PlNetworkText(std::string_view whole) {
    return PlReplaceOutside(std::string(whole), 32, 127, ' ');
}

void PlPutPaddedName(Bytes& out, std::string_view name, size_t width) {
    std::string field(name.substr(0, width));
    // For widths up to 255 the count byte equals width. PlPutText cuts wider fields to 255.
    PlPutText(out, PlPadTo(std::move(field), width, 0x00));
}

std::string PlHexDump(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.resize(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        // Two uppercase digits per byte, high nibble first: bytes 0A FF give "0AFF".
        out[2 * i] = kDigits[b >> 4];
        out[2 * i + 1] = kDigits[b & 0x0F];
    }
    return out;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
}  // namespace

// Pairs are read left to right. A trailing odd digit is dropped, and a character that is not hex
// counts as 0, so "1G" gives 0x10.
Bytes PlFromHex(std::string_view hex) {
    Bytes out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        out.push_back(static_cast<char>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo)));
    }
    return out;
}

uint32_t PlHexValue(std::string_view text) {
    // Accepts a "0x", "0X" or "$" prefix. Empty text, and any character that is not hex, give 0.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    } else if (!text.empty() && text[0] == '$') {
        text.remove_prefix(1);
    }
    uint32_t v = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0) {
            return 0;
        }
        // With more than eight digits the high ones are shifted out, leaving the last eight.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

}  // namespace mzt::link
