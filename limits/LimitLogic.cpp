#include "limits/LimitLogic.h"

#include <cstdio>
#include <map>

#include "common/TaggedFile.h"
#include "link/CommandsLimits.h"

namespace mzt::limits {

namespace {

// "Smørebrød(n)" with the ø as the Western code page has it.
std::string OddTypeText(int32_t typ) {
    std::string text =
        "Sm\xF8"
        "rebr\xF8"
        "d(";
    return text + std::to_string(typ) + ")";
}

}  // namespace

std::string LmtsTypeText(int32_t typ) {
    if (typ < 0) {
        return "Invalid";
    }
    switch (typ) {
        case 0:
            return "Off";
        case 1:
            return "Overrange";
        case 2:
            return "Underrange";
        case 3:
            return "Band";
        case 4:
            return "Notch";
        default:
            return OddTypeText(typ);
    }
}

std::string LmtsTypeImage(int32_t typ) {
    if (typ >= 1 && typ <= 4) {
        return "IMG_LMTSTYPE" + std::to_string(typ);
    }
    return {};
}

std::vector<std::string> LmtsTypeItems() {
    std::vector<std::string> items;
    for (int typ = -1; typ <= 4; ++typ) {
        items.push_back(LmtsTypeText(typ));
    }
    return items;
}

std::string LmuxTypeText(int32_t typ) {
    if (typ < 0) {
        return "Invalid";
    }
    switch (typ) {
        case 0:
            return "Off";
        case 1:
            return "L-dominant";
        case 2:
            return "H-dominant";
        default:
            return OddTypeText(typ);
    }
}

std::string LmuxShortText(int32_t typ) {
    switch (typ) {
        case 0:
            return "--";
        case 1:
            return "LD";
        case 2:
            return "HD";
        default:
            return "??";
    }
}

std::string DiagText(std::string block, size_t minimum) {
    if (block.size() < minimum) {
        block.resize(minimum, '\0');
    }
    char head[16];
    std::snprintf(head, sizeof head, "DIAG:(%03zX)", block.size() & 0xFFF);
    std::string text = head;
    for (const char c : block) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
        text += hex;
    }
    return text;
}

std::string BinaryText(uint32_t value, int bits) {
    std::string text;
    for (int b = bits - 1; b >= 0; --b) {
        text += ((value >> b) & 1u) != 0 ? '1' : '0';
    }
    return text;
}

// --- fields --------------------------------------------------------------------

std::optional<int64_t> LmtsField(const link::LMTS_CNL& c, int selector) {
    switch (selector) {
        case kLmtsLimitA:
            return c.limitA;
        case kLmtsHystA:
            return c.hystA;
        case kLmtsLimitB:
            return c.limitB;
        case kLmtsHystB:
            return c.hystB;
        case kLmtsInc:
            return c.inc;
        case kLmtsDec:
            return c.dec;
        case kLmtsMax:
            return c.max;
        case kLmtsTyp:
            return c.typ;
        case kLmtsSrc:
            return c.src;
        default:
            return std::nullopt;
    }
}

bool SetLmtsField(link::LMTS_CNL& c, int selector, int64_t value) {
    const auto i32 = static_cast<int32_t>(value);
    const auto u16 = static_cast<uint32_t>(value) & 0xFFFFu;
    switch (selector) {
        case kLmtsLimitA:
            c.limitA = i32;
            return true;
        case kLmtsHystA:
            c.hystA = i32;
            return true;
        case kLmtsLimitB:
            c.limitB = i32;
            return true;
        case kLmtsHystB:
            c.hystB = i32;
            return true;
        case kLmtsInc:
            c.inc = u16;
            return true;
        case kLmtsDec:
            c.dec = u16;
            return true;
        case kLmtsMax:
            c.max = u16;
            return true;
        case kLmtsTyp:
            c.typ = static_cast<int8_t>(value);
            return true;
        case kLmtsSrc:
            c.src = static_cast<uint32_t>(value);
            return true;
        default:
            return false;
    }
}

std::optional<int64_t> LmuxField(const link::LMUX_CNL& c, int selector) {
    switch (selector) {
        case kLmuxPrio:
            return c.prio;
        case kLmuxRelT1:
            return c.relT1;
        case kLmuxRelT2:
            return c.relT2;
        case kLmuxRelCnt:
            return c.relCnt;
        case kLmuxRel:
            return c.rel;
        case kLmuxTyp:
            return c.typ;
        default:
            return std::nullopt;
    }
}

bool SetLmuxField(link::LMUX_CNL& c, int selector, int64_t value) {
    const auto u16 = static_cast<uint32_t>(value) & 0xFFFFu;
    switch (selector) {
        case kLmuxPrio:
            c.prio = u16;
            return true;
        case kLmuxRelT1:
            c.relT1 = u16;
            return true;
        case kLmuxRelT2:
            c.relT2 = u16;
            return true;
        case kLmuxRelCnt:
            c.relCnt = u16;
            return true;
        case kLmuxRel:
            c.rel = u16;
            return true;
        case kLmuxTyp:
            c.typ = static_cast<int16_t>(value);
            return true;
        default:
            return false;
    }
}

bool WriteLmtsChannel(link::Odi& odi, int channel, const link::LMTS_CNL& c) {
    link::LmtsWrite(odi, static_cast<uint16_t>(channel), c);
    return odi.OdiLastResult() == link::kOdiOk;
}

bool WriteLmuxChannel(link::Odi& odi, int channel, const link::LMUX_CNL& c) {
    link::LmuxWrite(odi, static_cast<uint16_t>(channel), c);
    return odi.OdiLastResult() == link::kOdiOk;
}

namespace {

// The channel as read now, when the device has it.
std::optional<link::LMTS_CNL> ReadLmtsChannel(link::Odi& odi, int channel) {
    const link::Reply<link::LMTS_DATA> data = link::LmtsRead(odi);
    if (!data.Ok() || channel < 0 || static_cast<uint32_t>(channel) >= data.count) {
        return std::nullopt;
    }
    return data.channels[static_cast<size_t>(channel)];
}

std::optional<link::LMUX_CNL> ReadLmuxChannel(link::Odi& odi, int channel) {
    const link::Reply<link::LMUX_DATA> data = link::LmuxRead(odi);
    if (!data.Ok() || channel < 0 || static_cast<uint32_t>(channel) >= data.count) {
        return std::nullopt;
    }
    return data.channels[static_cast<size_t>(channel)];
}

}  // namespace

int64_t ChannelField(link::Odi& odi, int channel, int selector) {
    const std::optional<link::LMTS_CNL> c = ReadLmtsChannel(odi, channel);
    if (!c) {
        return 0;
    }
    return LmtsField(*c, selector).value_or(0);
}

bool SetChannelField(link::Odi& odi, int channel, int selector, int64_t value) {
    std::optional<link::LMTS_CNL> c = ReadLmtsChannel(odi, channel);
    if (!c || !SetLmtsField(*c, selector, value)) {
        return false;
    }
    return WriteLmtsChannel(odi, channel, *c);
}

bool SetChannelLabel(link::Odi& odi, int channel, const std::string& label) {
    std::optional<link::LMTS_CNL> c = ReadLmtsChannel(odi, channel);
    if (!c) {
        return false;
    }
    c->label = label;
    return WriteLmtsChannel(odi, channel, *c);
}

bool SetMuxField(link::Odi& odi, int channel, int selector, int64_t value) {
    std::optional<link::LMUX_CNL> c = ReadLmuxChannel(odi, channel);
    if (!c || !SetLmuxField(*c, selector, value)) {
        return false;
    }
    return WriteLmuxChannel(odi, channel, *c);
}

bool SetMuxLabel(link::Odi& odi, int channel, const std::string& label) {
    std::optional<link::LMUX_CNL> c = ReadLmuxChannel(odi, channel);
    if (!c) {
        return false;
    }
    c->label = label;
    return WriteLmuxChannel(odi, channel, *c);
}

int32_t NextMuxType(int32_t typ) {
    const int32_t next = typ + 1;
    return next >= 3 || next < 0 ? 0 : next;
}

bool CycleMuxType(link::Odi& odi, int channel) {
    std::optional<link::LMUX_CNL> c = ReadLmuxChannel(odi, channel);
    if (!c) {
        return false;
    }
    c->typ = NextMuxType(c->typ);
    return WriteLmuxChannel(odi, channel, *c);
}

// --- files ---------------------------------------------------------------------

std::vector<std::string> LimitatorsFileLines(const link::LMTS_DATA& data) {
    std::vector<std::string> lines;
    lines.push_back(common::HeaderLine(kLmtsFileType));
    lines.push_back(common::PairText("count", std::to_string(data.count)));
    for (uint32_t n = 0; n < data.count && n < link::LMTS_DATA::kMaxChannels; ++n) {
        const link::LMTS_CNL& c = data.channels[n];
        common::LineBuilder b;
        b.AddDec("index", n)
            .AddDec("typ", c.typ)
            .Add("typStr", LmtsTypeText(c.typ))
            .AddCode("src", c.src)
            .AddDec("limitA", c.limitA)
            .AddDec("hystA", c.hystA)
            .AddDec("limitB", c.limitB)
            .AddDec("hystB", c.hystB)
            .AddDec("max", c.max)
            .AddDec("inc", c.inc)
            .AddDec("dec", c.dec)
            .Add("label", c.label);
        lines.push_back(b.Text());
    }
    return lines;
}

std::vector<std::string> MultiplexerFileLines(const link::LMUX_DATA& data) {
    std::vector<std::string> lines;
    lines.push_back(common::HeaderLine(kLmuxFileType));
    lines.push_back(common::PairText("count", std::to_string(data.count)));
    for (uint32_t n = 0; n < data.count && n < link::LMUX_DATA::kMaxChannels; ++n) {
        const link::LMUX_CNL& c = data.channels[n];
        common::LineBuilder b;
        b.AddDec("index", n)
            .AddDec("typ", c.typ)
            .Add("typStr", LmuxTypeText(c.typ))
            .AddDec("prio", c.prio)
            .AddDec("rel", c.rel)
            .AddDec("relT1", c.relT1)
            .AddDec("relT2", c.relT2)
            .AddDec("relCnt", c.relCnt)
            .Add("label", c.label);
        lines.push_back(b.Text());
    }
    return lines;
}

namespace {

// The pairs of one line by upper-cased key.
std::map<std::string, std::string> PairsOf(const std::string& line) {
    std::map<std::string, std::string> pairs;
    std::string rest = line;
    while (!rest.empty()) {
        const size_t before = rest.size();
        std::string key;
        std::string value;
        common::NextPair(rest, key, value);
        if (!key.empty() && pairs.find(key) == pairs.end()) {
            pairs.emplace(key, value);
        }
        if (rest.size() >= before) {
            break;
        }
    }
    return pairs;
}

std::string ValueOf(const std::map<std::string, std::string>& pairs, const char* key) {
    const auto it = pairs.find(key);
    return it == pairs.end() ? std::string() : it->second;
}

template <class C, class Fill>
LoadedChannels<C> ReadChannels(const std::vector<std::string>& lines, std::string_view type,
                               Fill fill) {
    LoadedChannels<C> loaded;
    if (lines.empty() || !common::HasFileType(lines[0], type)) {
        loaded.error = "not a file of type " + std::string(type);
        return loaded;
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::map<std::string, std::string> pairs = PairsOf(lines[i]);
        if (pairs.find("INDEX") == pairs.end()) {
            continue;  // the count line, blank lines
        }
        const std::optional<int32_t> index = common::ParseDecInRange(ValueOf(pairs, "INDEX"));
        if (!index || *index < 0 || *index >= kChannels) {
            loaded.error = "line " + std::to_string(i + 1) + ": no channel 0..15";
            loaded.channels.clear();
            return loaded;
        }
        C c{};
        fill(c, pairs);
        loaded.channels.emplace_back(*index, std::move(c));
    }
    return loaded;
}

}  // namespace

LoadedChannels<link::LMTS_CNL> ReadLimitatorsFile(const std::vector<std::string>& lines) {
    return ReadChannels<link::LMTS_CNL>(
        lines, kLmtsFileType, [](link::LMTS_CNL& c, const std::map<std::string, std::string>& p) {
            c.typ = static_cast<int8_t>(common::ParseDec(ValueOf(p, "TYP")));
            c.src = common::ParseHex(ValueOf(p, "SRC"));
            c.limitA = common::ParseDec(ValueOf(p, "LIMITA"));
            c.hystA = common::ParseDec(ValueOf(p, "HYSTA"));
            c.limitB = common::ParseDec(ValueOf(p, "LIMITB"));
            c.hystB = common::ParseDec(ValueOf(p, "HYSTB"));
            c.max = static_cast<uint32_t>(common::ParseDec(ValueOf(p, "MAX"))) & 0xFFFFu;
            c.inc = static_cast<uint32_t>(common::ParseDec(ValueOf(p, "INC"))) & 0xFFFFu;
            c.dec = static_cast<uint32_t>(common::ParseDec(ValueOf(p, "DEC"))) & 0xFFFFu;
            c.label = ValueOf(p, "LABEL");
        });
}

LoadedChannels<link::LMUX_CNL> ReadMultiplexerFile(const std::vector<std::string>& lines) {
    return ReadChannels<link::LMUX_CNL>(
        lines, kLmuxFileType, [](link::LMUX_CNL& c, const std::map<std::string, std::string>& p) {
            c.typ = static_cast<int16_t>(common::ParseDec(ValueOf(p, "TYP")));
            const auto u16 = [&](const char* key) {
                return static_cast<uint32_t>(common::ParseDec(ValueOf(p, key))) & 0xFFFFu;
            };
            c.prio = u16("PRIO");
            c.rel = u16("REL");
            c.relT1 = u16("RELT1");
            c.relT2 = u16("RELT2");
            c.relCnt = u16("RELCNT");
            c.label = ValueOf(p, "LABEL");
        });
}

}  // namespace mzt::limits
