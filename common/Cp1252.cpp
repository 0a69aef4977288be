/*
 * Converts between code page 1252 bytes, code points and UTF-8. Cp1252ToUnicode and
 * UnicodeToCp1252 differ from Latin-1 only through the kHigh table. The two UTF-8 functions wrap
 * them: AppendUtf8 encodes on the way out, and a hand-written decoder reads UTF-8 on the way in.
 */
#include "common/Cp1252.h"

namespace mzt::common {

namespace {

// 0x80..0x9F; the rest of the page equals Latin-1.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// Three bytes at most are enough, because every code point Cp1252ToUnicode returns is below
// 0x10000.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

char32_t Cp1252ToUnicode(uint8_t byte) {
    return (byte >= 0x80 && byte <= 0x9F) ? kHigh[byte - 0x80] : char32_t{byte};
}

int UnicodeToCp1252(char32_t cp) {
    // Code points below 0x80 and in 0xA0..0xFF are the byte itself. Others are searched in kHigh,
    // so a code point in 0x80..0x9F maps back only when the table lists it.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<int>(cp);
    }
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == cp) {
            return 0x80 + i;
        }
    }
    return -1;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        AppendUtf8(out, Cp1252ToUnicode(static_cast<uint8_t>(c)));
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // The lead byte gives the sequence length and its payload bits. A continuation byte, or a
        // byte above 0xF7, in lead position yields one replacement.
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
            min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
            min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
            min = 0x10000;
        } else {
            out.push_back(replacement);
            ++i;
            continue;
        }
        size_t j = 1;
        // Stops at the end of the input or at the first byte that is not a continuation byte.
        for (; j <= static_cast<size_t>(extra); ++j) {
            if (i + j >= utf8.size() || (static_cast<uint8_t>(utf8[i + j]) & 0xC0) != 0x80) {
                break;
            }
            cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + j]) & 0x3F);
        }
        // A cut-short or overlong sequence gives one replacement and skips only the bytes
        // consumed. In "\xC3(" the '(' is read again as a lead byte. The pair C0 80 decodes to 0,
        // which is below 0x80, so it is replaced.
        if (j <= static_cast<size_t>(extra) || cp < min) {
            out.push_back(replacement);
            i += j;
            continue;
        }
        i += j;
        int byte = UnicodeToCp1252(cp);
        out.push_back(byte < 0 ? replacement : static_cast<char>(byte));
    }
    return out;
}

}  // namespace mzt::common
