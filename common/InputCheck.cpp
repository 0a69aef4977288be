/*
 * Checks input text before use: strict decimal and hexadecimal readings that give nullopt on stray
 * characters or out-of-range values, refusal reasons and message texts, and the split of one line
 * into key and value pairs. Text echoed into messages goes through Shown, which cuts it to 40
 * bytes and masks control bytes. PairsOfLine gets each value from NextPair and spots repeated keys
 * through LinePairs::Find.
 */
#include "common/InputCheck.h"

#include <cctype>

#include "common/TaggedFile.h"

namespace mzt::common {

// Compares byte by byte after upper-casing; differing lengths fail at once, and two empty keys are
// equal.
bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

namespace {

// Shown in a message: at most 40 bytes, control bytes as "?".
std::string Shown(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 40)) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    // Cut text gets "...", so a shown text is at most 43 bytes.
    if (text.size() > 40) {
        out += "...";
    }
    return out;
}

}  // namespace

std::string InputErrorText(const InputError& e) {
    std::string text;
    if (e.line > 0) {
        text = "line " + std::to_string(e.line);
    }
    if (!e.key.empty()) {
        text += (text.empty() ? "key " : ", key ") + e.key;
    }
    return text.empty() ? e.reason : text + ": " + e.reason;
}

std::optional<int64_t> StrictDec(std::string_view text, int64_t minimum, int64_t maximum) {
    bool negative = false;
    // With the sign removed, "-" or "+" alone leaves empty text and is refused; "-42" in -100..100
    // gives -42, while "4 2" fails on the space.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');  // 19 digits never overflow
    }
    if (negative) {
        value = -value;
    }
    if (value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

std::optional<int64_t> StrictHex(std::string_view text, int64_t maximum) {
    // The prefix is dropped only when digits follow it, so "0x" alone fails on the 'x'; "0x1F"
    // gives 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    if (value > maximum) {
        return std::nullopt;
    }
    return value;
}

std::string NumberReason(std::string_view text, bool hex, int64_t minimum, int64_t maximum) {
    // Parsed over the full 64-bit range: when the text reads as a number at all, the range is
    // given as the reason without checking minimum and maximum.
    const bool number = hex ? StrictHex(text, INT64_MAX).has_value()
                            : StrictDec(text, INT64_MIN, INT64_MAX).has_value();
    if (text.empty()) {
        return "no value";
    }
    if (!number) {
        return "'" + Shown(text) + "' is not a " + (hex ? "hexadecimal" : "decimal") + " number";
    }
    return Shown(text) + " is outside " + std::to_string(minimum) + ".." + std::to_string(maximum);
}

const std::string* LinePairs::Find(std::string_view key) const {
    // The first match wins; the pointer refers into pairs and lasts only while pairs is not
    // changed.
    for (const auto& [k, v] : pairs) {
        if (SameKey(k, key)) {
            return &v;
        }
    }
    return nullptr;
}

LinePairs PairsOfLine(std::string_view line) {
    LinePairs out;
    std::string rest(line);
    while (true) {
        const size_t start = rest.find_first_not_of(" \t");
        if (start == std::string::npos) {
            break;
        }
        rest.erase(0, start);
        const size_t eq = rest.find('=');
        const size_t lt = rest.find('<');
        // A pair must be key, "=", optional spaces, then "<" with a ">" later; "a<1>=" or "a =
        // x<1>" make the line junk, and pairs found before it stay.
        if (eq == std::string::npos || lt == std::string::npos || lt < eq ||
            rest.find_first_not_of(' ', eq + 1) != lt || rest.find('>', lt) == std::string::npos) {
            out.junk = true;
            break;
        }
        std::string key;
        // Spaces inside the key are dropped, so "lim it" becomes "limit"; any byte other than
        // letters, digits and "_" makes the line junk.
        for (size_t i = 0; i < eq; ++i) {
            const auto c = static_cast<unsigned char>(rest[i]);
            if (c == ' ') {
                continue;
            }
            if (!std::isalnum(c) && c != '_') {
                out.junk = true;
            }
            key.push_back(rest[i]);
        }
        if (key.empty() || out.junk) {
            out.junk = true;
            break;
        }
        std::string upper;
        std::string value;
        NextPair(rest, upper, value);
        // A repeated key keeps its first value; the later one is only named in duplicates, as
        // written.
        if (out.Find(key) != nullptr) {
            out.duplicates.push_back(key);
        } else {
            out.pairs.emplace_back(std::move(key), std::move(value));
        }
    }
    return out;
}

std::string ChangesText(const std::vector<SettingChange>& changes, std::string_view unit,
                        size_t maxLines) {
    std::string text;
    // Example: five changes with maxLines 3 give three lines, then "... and 2 more".
    for (size_t i = 0; i < changes.size() && i < maxLines; ++i) {
        const SettingChange& c = changes[i];
        text += std::string(unit) + " " + std::to_string(c.channel) + ": " + c.key + " " +
                Shown(c.device) + " -> " + Shown(c.file) + "\n";
    }
    if (changes.size() > maxLines) {
        text += "... and " + std::to_string(changes.size() - maxLines) + " more\n";
    }
    return text;
}

std::string InputErrorsText(const std::string& file, const std::vector<InputError>& errors,
                            size_t maxLines) {
    std::string text = file + ":\n";
    for (size_t i = 0; i < errors.size() && i < maxLines; ++i) {
        text += InputErrorText(errors[i]) + "\n";
    }
    if (errors.size() > maxLines) {
        text += "... and " + std::to_string(errors.size() - maxLines) + " more\n";
    }
    return text;
}

bool PrintableText(std::string_view text) {
    // Empty text counts as printable; bytes 0x80..0xFE pass.
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || u == 0xFF) {
            return false;
        }
    }
    return true;
}

}  // namespace mzt::common
