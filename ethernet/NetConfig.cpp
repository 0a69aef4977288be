/*
 * Converts the Ethernet configuration record between its stored bytes and the texts the page shows
 * and edits. It covers address and MAC texts, the NUL-separated mail block, the NetBIOS name and
 * the lines of the configuration file. The file's password is scrambled by a keyed 32-round block
 * transform over 8-byte blocks. A check value computed during scrambling lets UnscramblePassword
 * reject text made with a different key. NetConfigDumpLines decodes a record answer of any length
 * and lets DumpPrinter walk the record's fields in wire order, printing only the fields whose
 * bytes all arrived.
 */
#include "ethernet/NetConfig.h"

#include <algorithm>

#include "common/EscapeText.h"
#include "common/TaggedFile.h"
#include "common/TypedNumber.h"
#include "link/Payload.h"

namespace mzt::ethernet {

namespace {

// Rounds applied to each 8-byte block; UnscramblePassword must undo exactly this many.
constexpr int kRounds = 32;

std::string Trimmed(std::string_view text) {
    size_t b = 0;
    size_t e = text.size();
    while (b < e && text[b] == ' ') {
        ++b;
    }
    while (e > b && text[e - 1] == ' ') {
        --e;
    }
    return std::string(text.substr(b, e - b));
}

// Reads 4 bytes at `at` as a little-endian word: bytes 01 02 03 04 give 0x04030201. The caller
// must ensure at + 4 <= size.
uint32_t Word(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
    }
    return v;
}

// Appends the low byte first, matching Word, so Word(PutWord(v)) == v.
void PutWord(std::string& s, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

uint32_t Mix(uint32_t x) {
    // All arithmetic wraps modulo 2^32.
    return ((x << 4) ^ (x >> 5)) + x;
}

// Scrambles the padded password; returns the check value.
uint32_t Scramble(std::string& blocks, const ScrambleKey& key) {
    // s is the running round sum and is not reset between blocks, so block b starts at delta * 32
    // * b. c also accumulates over all blocks, so the check value depends on every byte.
    uint32_t s = 0;
    uint32_t c = 0;
    // A trailing partial block (under 8 bytes) is left untouched; ScramblePassword pads so there
    // is none.
    for (size_t at = 0; at + 8 <= blocks.size(); at += 8) {
        uint32_t l = Word(blocks, at);
        uint32_t r = Word(blocks, at + 4);
        for (int i = 0; i < kRounds; ++i) {
            l += (Mix(r) ^ s) + key.k[s & 3];
            s += key.delta;
            // Sums delta and both halves after each left-half step; UnscramblePassword recomputes
            // this value to verify its result.
            c += key.delta + l + r;
            r += (Mix(l) ^ s) + key.k[(s >> 11) & 3];
        }
        std::string out;
        PutWord(out, l);
        PutWord(out, r);
        blocks.replace(at, 8, out);
    }
    return c;
}

// True for an empty text as well; callers add their own length checks.
bool IsHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
    });
}

}  // namespace

std::string AddressText(const ENET_DATA::Address& a) {
    // Each of the four bytes is printed in decimal, joined by dots.
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(a[3]);
}

std::string MacText(const std::array<uint8_t, 6>& mac) {
    std::string out;
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i > 0) {
            out += ':';
        }
        // Each byte is hex-dumped on its own, so every MAC byte gives one two-digit group.
        out += link::PlHexDump(std::string(1, static_cast<char>(mac[i])));
    }
    return out;
}

std::optional<std::string> TypedAddressBytes(std::string_view text, std::string& problem) {
    constexpr common::NumberField kPart{common::NumberForm::kDecimal, 0, 0, 255};
    // Spaces and tabs around the whole text are allowed; inside a part they make it not a number.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        // When no dot follows, dot - start is very large and substr stops at the text's end, so
        // the last part runs to the end.
        const std::string_view part = text.substr(start, dot - start);
        // Spaces inside an address are no part of it.
        const common::TypedNumber typed =
            part.find_first_of(" \t") == std::string_view::npos
                ? common::ReadTypedNumber(part, kPart)
                : common::TypedNumber{common::TypedProblem::kNotANumber, 0};
        // A part after the fourth one fails here because out already holds 4 bytes, so "1.2.3.4.5"
        // is rejected before its fifth value is stored.
        if (!typed.Ok() || out.size() == 4) {
            problem =
                "Not an address: enter four numbers 0..255 joined by \".\", "
                "e.g. 192.168.0.10";
            return std::nullopt;
        }
        out.push_back(static_cast<char>(typed.value));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // Catches texts with fewer than four parts, such as "10.0.0".
    if (out.size() != 4) {
        problem = "Not an address: enter four numbers 0..255 joined by \".\", e.g. 192.168.0.10";
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> AddressBytes(std::string_view text) {
    std::string out;
    std::string rest(text);
    size_t parts = 0;
    while (true) {
        const size_t dot = rest.find('.');
        const std::string part = rest.substr(0, dot);
        // A fifth part returns nullopt at once, so the field is never given more than 4 bytes.
        if (++parts > 4) {
            return std::nullopt;
        }
        // No range check: only the low byte is kept, so "300" stores 300 & 0xFF = 44.
        out.push_back(static_cast<char>(static_cast<uint32_t>(common::ParseDec(part)) & 0xFF));
        if (dot == std::string::npos) {
            break;
        }
        rest.erase(0, dot + 1);
    }
    if (parts != 4) {
        return std::nullopt;
    }
    return out;
}

size_t NameCapacity(uint8_t capacityByte) {
    // The capacity byte from the record is capped at kNameCapacityMax, so a corrupt byte cannot
    // read past the name field.
    return std::min<size_t>(capacityByte, ENET_DATA::kNameCapacityMax);
}

std::string NameShown(std::string_view stored) {
    // NUL and 0xFF bytes are dropped wherever they occur, not just at the end, before trailing
    // spaces are cut.
    return link::PlTrimRight(
        link::PlRemoveByte(link::PlRemoveByte(std::string(stored), 0x00), 0xFF));
}

std::string NetBiosName(const ENET_DATA& record) {
    // substr also stops at the name's own length when that is shorter than the capacity.
    return NameShown(std::string_view(record.name).substr(0, NameCapacity(record.nameCapacity)));
}

std::string FitName(std::string_view text, size_t capacity) {
    return link::PlFit(std::string(text), capacity, 0x00);
}

std::string DaylightSavingText(int32_t value) {
    // Bit 1 chooses AUTO or MANU and bit 0 chooses ON or OFF: 3 gives "AUTO(ON)" and 1 gives
    // "MANU(ON)".
    return std::string((value & 0x02) != 0 ? "AUTO" : "MANU") + "(" +
           ((value & 0x01) != 0 ? "ON" : "OFF") + ")";
}

SmtpTexts SplitSmtp(std::string_view block) {
    // 0xFF bytes are removed before splitting, so they can neither start nor end a text.
    const std::string clean = link::PlRemoveByte(std::string(block), 0xFF);
    SmtpTexts out;
    size_t at = 0;
    for (std::string& t : out.text) {
        // Stops once the block is used up: "a\0b\0" fills text[0] = "a" and text[1] = "b", and the
        // other four stay empty. Texts after the sixth NUL are ignored.
        if (at >= clean.size()) {
            break;
        }
        const size_t nul = clean.find('\0', at);
        t = clean.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
        at = nul == std::string::npos ? clean.size() : nul + 1;
    }
    return out;
}

std::string JoinSmtp(const SmtpTexts& texts) {
    std::string out;
    for (const std::string& t : texts.text) {
        // Always writes six NUL-ended texts, even empty ones, so SplitSmtp gets them back at the
        // same indexes.
        out += Trimmed(t);
        out.push_back('\0');
    }
    return out;
}

std::string MaskedSmtpHex(std::string_view block) {
    std::string out;
    int nuls = 0;
    for (char ch : block) {
        if (ch == '\0') {
            ++nuls;
        }
        // nuls already counts the current byte, so only bytes after the fifth NUL and before the
        // sixth are masked. NUL and 0xFF bytes themselves stay visible.
        const bool password = nuls == SmtpTexts::kPassword && ch != '\0' && ch != '\xFF';
        // Each masked byte becomes "**", the same width as its two hex digits, so offsets in the
        // dump line stay aligned.
        out += password ? std::string("**") : link::PlHexDump(std::string(1, ch));
    }
    return out;
}

ScrambleKey DefaultScrambleKey() {
    // Used whenever the settings give no usable key or delta.
    ScrambleKey key;
    key.k = {0x3B7C52A1, 0x8E14D0F6, 0x5AC9E327, 0xD1066B9C};
    key.delta = 0x61C88647;
    return key;
}

ScrambleKey ReadScrambleKey(const shell::IniFile& ini) {
    // A missing setting reads as an empty text, which ScrambleKeyOf answers with the default for
    // that part.
    return ScrambleKeyOf(ini.ReadString("Security", "ScrambleKey", ""),
                         ini.ReadString("Security", "ScrambleDelta", ""));
}

ScrambleKey ScrambleKeyOf(std::string_view keyText, std::string_view deltaText) {
    ScrambleKey key = DefaultScrambleKey();
    const std::string words = Trimmed(keyText);
    // Only exactly 32 hex digits after trimming replace the key, 8 digits per word with k[0]
    // first; any other text keeps all four default words.
    if (words.size() == 32 && IsHex(words)) {
        for (size_t i = 0; i < 4; ++i) {
            key.k[i] = common::ParseHex(words.substr(8 * i, 8));
        }
    }
    const std::string delta = Trimmed(deltaText);
    // Any non-empty delta text goes to ParseHex; only an empty one keeps the default.
    if (!delta.empty()) {
        key.delta = common::ParseHex(delta);
    }
    return key;
}

std::string ScramblePassword(std::string_view password, const ScrambleKey& key) {
    if (password.empty()) {
        return {};
    }
    std::string blocks(password);
    // Padded with NUL to a multiple of 8: a 5-byte password becomes one 8-byte block, and the
    // result is 4 + 8 = 12 bytes, i.e. 24 hex digits.
    blocks.resize((blocks.size() + 7) / 8 * 8, '\0');
    const uint32_t c = Scramble(blocks, key);
    std::string value;
    PutWord(value, c);
    return link::PlHexDump(value + blocks);
}

std::optional<std::string> UnscramblePassword(std::string_view hex, const ScrambleKey& key) {
    // Requires 8 hex digits of check value plus whole 16-digit blocks, so 24 is the shortest valid
    // text and 32 or 40 are the next.
    if (hex.size() < 24 || (hex.size() - 8) % 16 != 0 || !IsHex(hex)) {
        return std::nullopt;
    }
    const std::string bytes = link::PlFromHex(hex);
    const uint32_t check = Word(bytes, 0);
    std::string blocks = bytes.substr(4);
    const size_t count = blocks.size() / 8;
    // Starts from the sum Scramble ended with: delta * 32 * count, reduced modulo 2^32 by the
    // cast.
    uint32_t s = static_cast<uint32_t>(key.delta * kRounds * count);
    // Blocks are undone last to first, because s ran on across blocks during scrambling.
    for (size_t b = count; b-- > 0;) {
        const size_t at = b * 8;
        uint32_t l = Word(blocks, at);
        uint32_t r = Word(blocks, at + 4);
        for (int i = 0; i < kRounds; ++i) {
            // Reverses the two half-steps of a round in opposite order, stepping s back between
            // them just as Scramble stepped it forward.
            r -= (Mix(l) ^ s) + key.k[(s >> 11) & 3];
            s -= key.delta;
            l -= (Mix(r) ^ s) + key.k[s & 3];
        }
        std::string out;
        PutWord(out, l);
        PutWord(out, r);
        blocks.replace(at, 8, out);
    }
    std::string again = blocks;
    // Scrambling the result again must reproduce the stored check value; with a wrong key or
    // altered text the check value normally differs, and the result is nullopt.
    if (Scramble(again, key) != check) {
        return std::nullopt;
    }
    // Removes the NUL padding; a password that itself ended in NUL bytes loses those too.
    while (!blocks.empty() && blocks.back() == '\0') {
        blocks.pop_back();
    }
    return blocks;
}

void ShowRecord(const ENET_DATA& r, NetConfigShown& shown) {
    shown.mac = MacText(r.mac);
    shown.ipAddress = AddressText(r.myIp);
    shown.subnetMask = AddressText(r.myMask);
    shown.gateway = AddressText(r.gateway);
    shown.primaryDns = AddressText(r.primaryDns);
    shown.secondaryDns = AddressText(r.secondaryDns);
    // "1" when the DHCP flag bit is set, otherwise "0".
    shown.useDhcp = (r.flags & ENET_DATA::kFlagDhcp) != 0 ? "1" : "0";
    shown.netBiosName = NetBiosName(r);
    shown.serverPort = std::to_string(r.tcpPort);
    shown.alarmPort = std::to_string(r.alarmPort);
    shown.alarmIp = AddressText(r.alarmIp);
    shown.ntpIp = AddressText(r.ntpIp);
    shown.ntpPort = std::to_string(r.ntpPort);
    shown.broadcastPort = std::to_string(r.broadcastPort);
    // Only the first five mail texts are copied. The password text and the fields filled from
    // related parameters (version, enabled flags, time zone, daylight saving) keep their previous
    // values.
    const SmtpTexts smtp = SplitSmtp(r.smtp);
    for (size_t i = 0; i < shown.smtp.size(); ++i) {
        shown.smtp[i] = smtp.text[i];
    }
}

std::vector<std::string> NetConfigFileLines(const NetConfigShown& s, std::string_view password,
                                            const ScrambleKey& key) {
    using common::PairText;
    // Starts with the file type header line, followed by one key/value line per field. The
    // password is written scrambled with `key`, and an empty password gives an empty value.
    return {
        common::HeaderLine(kNetConfigFileType),
        PairText("MACAddress", s.mac),
        PairText("IPAddress", s.ipAddress),
        PairText("SubnetMask", s.subnetMask),
        PairText("GatewayIP", s.gateway),
        PairText("PrimaryDnsServer", s.primaryDns),
        PairText("SecondaryDnsServer", s.secondaryDns),
        PairText("UseDHCP", s.useDhcp),
        PairText("NetBiosName", s.netBiosName),
        PairText("ServerPort", s.serverPort),
        PairText("AlarmServerEnabled", s.alarmEnabled),
        PairText("AlarmServerIP", s.alarmIp),
        PairText("AlarmPort", s.alarmPort),
        PairText("NtpServerEnabled", s.ntpEnabled),
        PairText("NtpServerIP", s.ntpIp),
        PairText("NtpPort", s.ntpPort),
        PairText("BroadCastPort", s.broadcastPort),
        PairText("SmtpEnabled", s.smtpEnabled),
        PairText("SmtpSender", s.smtp[SmtpTexts::kSender]),
        PairText("SmtpReceiver", s.smtp[SmtpTexts::kReceiver]),
        PairText("SmtpSubject", s.smtp[SmtpTexts::kSubject]),
        PairText("SmtpServer", s.smtp[SmtpTexts::kServer]),
        PairText("SmtpUserName", s.smtp[SmtpTexts::kUserName]),
        PairText("SmtpPassWord", ScramblePassword(password, key)),
    };
}

namespace {

// Walks the record declaration with the offset of each field and prints
// the fields that arrived whole.
class DumpPrinter {
  public:
    // Holds references to the answer, the decoded record and the output, so all three must outlive
    // the printer.
    DumpPrinter(std::string_view answer, const ENET_DATA& rec, std::vector<std::string>& out)
        : answer_(answer), rec_(rec), out_(out) {}

    template <class M>
    void Int(M ENET_DATA::*m, const char* name, link::Wire w) {
        const size_t width = link::WireWidth(w);
        if (Arrived(width)) {
            const uint32_t v = static_cast<uint32_t>(rec_.*m);
            // One-byte fields print as two hex digits, except NetBIOSNameLength, which prints in
            // decimal like wider fields.
            if (width == 1 && std::string_view(name) != "NetBIOSNameLength") {
                Line(name, link::PlHexDump(std::string(1, static_cast<char>(v))));
                // Flags gets two extra lines spelling out its config-valid and DHCP bits.
                if (std::string_view(name) == "Flags") {
                    Line("Flags.cfgValid",
                         (v & ENET_DATA::kFlagConfigValid) != 0 ? "True" : "False");
                    Line("Flags.dhcp", (v & ENET_DATA::kFlagDhcp) != 0 ? "True" : "False");
                }
            } else {
                Line(name, std::to_string(v));
            }
        }
        at_ += width;
    }
    template <class M, size_t N>
    void Ints(std::array<M, N> ENET_DATA::*m, const char* name, link::Wire) {
        if (Arrived(N)) {
            // Four-element arrays print as dotted addresses; any other size goes through MacText,
            // which takes only 6-byte arrays.
            if constexpr (N == 4) {
                Line(name, AddressText(rec_.*m));
            } else {
                Line(name, MacText(rec_.*m));
            }
        }
        at_ += N;
    }
    void Fixed(std::string ENET_DATA::*m, const char* name, size_t width, link::TextRule rule) {
        if (Arrived(width)) {
            const std::string& v = rec_.*m;
            if (std::string_view(name) == "Smtp") {
                // Only smtpSize bytes of the mail block are shown, capped at kSmtpSize, and
                // password bytes are masked.
                const size_t size = std::min<size_t>(rec_.smtpSize, ENET_DATA::kSmtpSize);
                Line(name, MaskedSmtpHex(std::string_view(v).substr(0, size)));
            } else if (rule == link::TextRule::kBinary) {
                Line(name, link::PlHexDump(v));
            } else {
                Line(name, common::EscapeDeviceText(v));
            }
        }
        at_ += width;
    }

  private:
    // True when the whole field lies within the received answer; a field cut short counts as not
    // arrived.
    bool Arrived(size_t width) const { return at_ + width <= answer_.size(); }
    void Line(std::string_view key, std::string_view value) {
        out_.push_back(std::string(key) + "=<" + std::string(value) + ">");
    }

    std::string_view answer_;
    const ENET_DATA& rec_;
    std::vector<std::string>& out_;
    size_t at_ = 0;
};

}  // namespace

std::vector<std::string> NetConfigDumpLines(std::string_view answer) {
    // Fields beyond the answer decode as zeros and are not printed.
    const link::Decoded<ENET_DATA> d = link::Decode<ENET_DATA>(answer);
    std::vector<std::string> out;
    DumpPrinter printer(answer, d.value, out);
    ENET_DATA::Fields(printer);
    return out;
}

}  // namespace mzt::ethernet
