// Test helpers for bytes and frames, written independently of the link code:
// hexadecimal fixtures, little-endian fields, and request and response
// frames with their checksum computed here.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mzt::test {

// "FB 08 00" -> bytes. Blanks and line breaks only separate; any other
// character, or a digit without its partner, is a mistake in the fixture and
// throws std::invalid_argument.
inline std::string Hex(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    int hi = -1;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            continue;
        }
        const int d = digit(c);
        if (d < 0) {
            throw std::invalid_argument("Hex: not a hexadecimal digit in \"" + std::string(text) +
                                        "\"");
        }
        if (hi < 0) {
            hi = d;
        } else {
            out.push_back(static_cast<char>(hi * 16 + d));
            hi = -1;
        }
    }
    if (hi >= 0) {
        throw std::invalid_argument("Hex: odd number of digits in \"" + std::string(text) + "\"");
    }
    return out;
}

// The little-endian unsigned value of `width` (1 to 4) bytes at `at`; throws
// std::out_of_range when the bytes do not reach that far.
inline uint32_t Le(std::string_view bytes, size_t at, size_t width) {
    if (width > 4 || at > bytes.size() || bytes.size() - at < width) {
        throw std::out_of_range("Le: " + std::to_string(width) + " bytes at " + std::to_string(at) +
                                " of " + std::to_string(bytes.size()));
    }
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    }
    return v;
}

// The checksum byte that makes the byte sum of a whole frame 0 modulo 256.
inline uint8_t FrameChecksum(std::string_view frameWithoutChecksum) {
    unsigned sum = 0;
    for (char c : frameWithoutChecksum) {
        sum += static_cast<uint8_t>(c);
    }
    return static_cast<uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
}

namespace detail {
inline std::string Frame(std::string_view head, std::string_view payload) {
    const size_t length = 3 + head.size() + payload.size() + 2;
    std::string f;
    f.push_back(static_cast<char>(0xFB));
    f.push_back(static_cast<char>(length & 0xFF));
    f.push_back(static_cast<char>((length >> 8) & 0xFF));
    f.append(head);
    f.append(payload);
    f.push_back(static_cast<char>(0xFE));
    f.insert(f.end() - 1, static_cast<char>(FrameChecksum(f)));
    return f;
}
}  // namespace detail

// Response frame: FB, length (payload + 6), code, payload, checksum, FE.
inline std::string ResponseFrame(uint8_t code, std::string_view payload = {}) {
    const char head[] = {static_cast<char>(code)};
    return detail::Frame(std::string_view(head, 1), payload);
}

// Request frame: FB, length (payload + 8), command, sub-command, payload,
// checksum, FE.
inline std::string RequestFrame(uint8_t command, uint16_t sub, std::string_view payload = {}) {
    const char head[] = {static_cast<char>(command), static_cast<char>(sub & 0xFF),
                         static_cast<char>(sub >> 8)};
    return detail::Frame(std::string_view(head, 3), payload);
}

}  // namespace mzt::test
