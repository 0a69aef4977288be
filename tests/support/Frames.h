// Test helpers for frames: hexadecimal text to bytes, and response frames
// built from a response code and payload (checksum computed here, not by the
// code under test).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mzt::test {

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
        const int d = digit(c);
        if (d < 0) {
            continue;
        }
        if (hi < 0) {
            hi = d;
        } else {
            out.push_back(static_cast<char>(hi * 16 + d));
            hi = -1;
        }
    }
    return out;
}

inline std::string Response(uint8_t code, std::string_view payload = {}) {
    const size_t length = payload.size() + 6;
    std::string f;
    f.push_back(static_cast<char>(0xFB));
    f.push_back(static_cast<char>(length & 0xFF));
    f.push_back(static_cast<char>(length >> 8));
    f.push_back(static_cast<char>(code));
    f.append(payload);
    unsigned sum = 0;
    for (char c : f) {
        sum += static_cast<uint8_t>(c);
    }
    sum += 0xFE;
    f.push_back(static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF));
    f.push_back(static_cast<char>(0xFE));
    return f;
}

}  // namespace mzt::test
