/*
 * Gives the limitator and multiplexer types their texts and turns status blocks into hex and bit
 * texts. It reads and sets single channel fields by selector through the settings tables, and
 * edits one channel on the device by reading all channels, changing one copy and writing that
 * channel back. It writes the configuration files and checks them whole, then lists their
 * differences from the device. Loading writes the channels in file order, stops at the first
 * failed write and reads everything back to tell which channels hold the file. Each file operation
 * is one template shared by both kinds, with the settings table as its parameter.
 */
#include "limits/LimitLogic.h"

#include <algorithm>
#include <cstdio>

#include "common/TaggedFile.h"
#include "link/CommandsLimits.h"
#include "link/Payload.h"

namespace mzt::limits {

namespace {

// "Smørebrød(n)" with the ø as the Western code page has it.
std::string OddTypeText(int32_t typ) {
    // The literal is split after each \xF8 because a hex escape runs on through following hex
    // digits: "\xF8d" would be read as one escape, so "d(" must start a new literal.
    std::string text =
        "Sm\xF8"
        "rebr\xF8"
        "d(";
    return text + std::to_string(typ) + ")";
}

}  // namespace

std::string LmtsTypeText(int32_t typ) {
    // Every negative type is caught here, so the switch's default only sees 5 and above.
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
    // Only types 1 to 4 have a diagram; 0, negatives and 5 and above give the empty name.
    if (typ >= 1 && typ <= 4) {
        return "IMG_LMTSTYPE" + std::to_string(typ);
    }
    return {};
}

std::vector<std::string> LmtsTypeItems() {
    std::vector<std::string> items;
    // The chooser starts at -1, so row k shows type k-1: row 0 is "Invalid", row 1 "Off", row 5
    // "Notch".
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
    // Padding only ever lengthens; a block longer than `minimum` is printed whole.
    if (block.size() < minimum) {
        block.resize(minimum, '\0');
    }
    char head[16];
    // The size is masked to three hex digits, so a 20-byte block gives "DIAG:(014)", and a
    // 4096-byte block shows 000 while all its bytes still follow.
    std::snprintf(head, sizeof head, "DIAG:(%03zX)", block.size() & 0xFFF);
    std::string text = head;
    for (const char c : block) {
        char hex[4];
        // The cast to unsigned char keeps a byte such as 0xF8 printing as " F8" rather than
        // sign-extended; four bytes hold the space, two digits and the terminator.
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
        text += hex;
    }
    return text;
}

std::string BinaryText(uint32_t value, int bits) {
    std::string text;
    // Most significant bit first: value 5 with bits 4 gives "0101"; bits of 0 or less gives an
    // empty text.
    for (int b = bits - 1; b >= 0; --b) {
        text += ((value >> b) & 1u) != 0 ? '1' : '0';
    }
    return text;
}

// --- fields --------------------------------------------------------------------

namespace {

template <class R, size_t N>
std::optional<int64_t> FieldBySelector(const link::SettingField<R> (&table)[N], const R& c,
                                       int selector) {
    // SettingOf finds the table entry for the selector; an unknown selector yields nullopt, so a
    // caller can tell it from a field that holds 0.
    const link::SettingField<R>* f = link::SettingOf(table, selector);
    if (f == nullptr) {
        return std::nullopt;
    }
    return f->get(c);
}

template <class R, size_t N>
bool SetBySelector(const link::SettingField<R> (&table)[N], R& c, int selector, int64_t value) {
    const link::SettingField<R>* f = link::SettingOf(table, selector);
    // The range check comes before set, so a refused value leaves the record exactly as it was.
    if (f == nullptr || !f->Fits(value)) {
        return false;
    }
    f->set(c, value);
    return true;
}

}  // namespace

std::optional<int64_t> LmtsField(const link::LMTS_CNL& c, int selector) {
    return FieldBySelector(link::kLmtsSettings, c, selector);
}

bool SetLmtsField(link::LMTS_CNL& c, int selector, int64_t value) {
    return SetBySelector(link::kLmtsSettings, c, selector, value);
}

std::optional<int64_t> LmuxField(const link::LMUX_CNL& c, int selector) {
    return FieldBySelector(link::kLmuxSettings, c, selector);
}

bool SetLmuxField(link::LMUX_CNL& c, int selector, int64_t value) {
    return SetBySelector(link::kLmuxSettings, c, selector, value);
}

std::optional<TypedValue> ReadTypedValue(std::string_view text, int64_t minimum, int64_t maximum,
                                         bool hex) {
    // Hex text parses to uint32 and widens to int64, so a value above 0x7FFFFFFF stays positive;
    // decimal text must fit int32. A failed parse leaves typed empty.
    std::optional<int64_t> typed;
    if (hex) {
        if (const std::optional<uint32_t> v = common::ParseHexInRange(text)) {
            typed = *v;
        }
    } else if (const std::optional<int32_t> v = common::ParseDecInRange(text)) {
        typed = *v;
    }
    if (!typed) {
        return std::nullopt;
    }
    TypedValue v;
    v.typed = *typed;
    // With range 0..100, typing 150 gives value 100, typed 150 and limited true; typing -5 gives
    // value 0.
    v.value = std::clamp(*typed, minimum, maximum);
    v.limited = v.value != v.typed;
    return v;
}

std::string RefusedValueText(std::string_view name, std::string_view text, int64_t minimum,
                             int64_t maximum) {
    // Only the first 24 bytes of the typed text are quoted, so a long entry keeps the message
    // short.
    std::string shown(text.substr(0, 24));
    return std::string(name) + ": " + shown + " does not fit in 32 bits; nothing written (Range=[" +
           std::to_string(minimum) + "..." + std::to_string(maximum) + "])";
}

std::string LimitedValueText(std::string_view name, const TypedValue& v) {
    return std::string(name) + ": " + std::to_string(v.typed) + " is out of range; " +
           std::to_string(v.value) + " written";
}

bool WriteLmtsChannel(link::Odi& odi, int channel, const link::LMTS_CNL& c) {
    return link::LmtsWrite(odi, static_cast<uint16_t>(channel), c).Ok();
}

bool WriteLmuxChannel(link::Odi& odi, int channel, const link::LMUX_CNL& c) {
    return link::LmuxWrite(odi, static_cast<uint16_t>(channel), c).Ok();
}

namespace {

// The channel as read now, when the device has it.
std::optional<link::LMTS_CNL> ReadLmtsChannel(link::Odi& odi, int channel) {
    // Every call reads the whole channel table; the check rejects negative channels and any
    // channel at or above the count the device reports.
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

// A failed read, an out-of-range channel and an unknown selector all give 0, which is also a valid
// field value.
int64_t ChannelField(link::Odi& odi, int channel, int selector) {
    const std::optional<link::LMTS_CNL> c = ReadLmtsChannel(odi, channel);
    if (!c) {
        return 0;
    }
    return LmtsField(*c, selector).value_or(0);
}

bool SetChannelField(link::Odi& odi, int channel, int selector, int64_t value) {
    // The whole record goes back to the device, so the write carries every other field exactly as
    // it was just read.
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
    // The label is stored as given here, untrimmed.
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
    // 0 becomes 1, 1 becomes 2, 2 becomes 0; -1 becomes 0 because next is 0, and -5 becomes 0
    // because next is negative.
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

namespace {

std::string TypeText(const link::LMTS_CNL& c) {
    return LmtsTypeText(c.typ);
}
std::string TypeText(const link::LMUX_CNL& c) {
    return LmuxTypeText(c.typ);
}

// A label as the device keeps it: without surrounding spaces.
std::string ShapedLabel(const std::string& label) {
    return link::PlTrimLeft(link::PlTrimRight(label));
}

// Settings go out in table order; hex fields are written as codes of their low 32 bits, the others
// in decimal. After "typ" comes the readable "typStr", which ReadChannels accepts as a known key
// but never reads.
template <class R, size_t N>
void AddSettings(common::LineBuilder& b, const link::SettingField<R> (&table)[N], const R& c) {
    for (const link::SettingField<R>& f : table) {
        if (f.hex) {
            b.AddCode(f.key, static_cast<uint32_t>(f.get(c)));
        } else {
            b.AddDec(f.key, f.get(c));
        }
        if (std::string_view(f.key) == "typ") {
            b.Add("typStr", TypeText(c));
        }
    }
}

template <class D, class R, size_t N>
std::vector<std::string> ChannelFileLines(const D& data, std::string_view type,
                                          const link::SettingField<R> (&table)[N]) {
    std::vector<std::string> lines;
    lines.push_back(common::HeaderLine(type));
    lines.push_back(common::PairText("count", std::to_string(data.count)));
    // The loop stops at the smaller of the count and D::kMaxChannels, so a count above the record
    // array writes a count line with fewer channel lines after it.
    for (uint32_t n = 0; n < data.count && n < D::kMaxChannels; ++n) {
        const R& c = data.channels[n];
        common::LineBuilder b;
        b.AddDec("index", n);
        AddSettings(b, table, c);
        b.Add("label", c.label);
        lines.push_back(b.Text());
    }
    return lines;
}

// The keys a channel line may carry besides the settings.
constexpr std::string_view kIndexKey = "index";
constexpr std::string_view kLabelKey = "label";
constexpr std::string_view kTypeTextKey = "typStr";

template <class R, size_t N>
ChannelFile<R> ReadChannels(const std::vector<std::string>& lines, std::string_view type,
                            const link::SettingField<R> (&table)[N], uint32_t deviceChannels) {
    ChannelFile<R> file;
    auto refuse = [&file](size_t line, std::string_view key, std::string reason) {
        file.errors.push_back({line, std::string(key), std::move(reason)});
    };
    // The device count is capped at kChannels so every index that passes the checks below stays
    // inside `seen`.
    if (deviceChannels > static_cast<uint32_t>(kChannels)) {
        deviceChannels = kChannels;
    }
    if (lines.empty() || !common::HasFileType(lines[0], type)) {
        refuse(1, "FileType", "not a " + std::string(type) + " file");
        return file;
    }
    std::optional<size_t> countLine;
    std::vector<bool> seen(kChannels, false);
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t lineNo = i + 1;
        const common::LinePairs pairs = common::PairsOfLine(lines[i]);
        if (pairs.junk) {
            refuse(lineNo, "", "not a line of Key=<Value> pairs");
            continue;
        }
        if (pairs.pairs.empty()) {
            continue;  // blank line
        }
        for (const std::string& key : pairs.duplicates) {
            refuse(lineNo, key, "given twice");
        }
        // A line counts as the count line only when it has "count" and no "index"; a channel line
        // that also carries "count" goes on below and that key is refused there as unknown.
        if (const std::string* count = pairs.Find("count");
            count != nullptr && !pairs.Find(kIndexKey)) {
            if (countLine) {
                refuse(lineNo, "count",
                       "given twice (first on line " + std::to_string(*countLine) + ")");
                continue;
            }
            countLine = lineNo;
            // The count may be 0 up to the device's channels; a second count line is refused and
            // the first one's value is kept.
            const std::optional<int64_t> n = common::StrictDec(*count, 0, deviceChannels);
            if (!n) {
                refuse(lineNo, "count",
                       common::NumberReason(*count, false, 0, deviceChannels) +
                           " (the device has " + std::to_string(deviceChannels) + " channels)");
            } else {
                file.count = static_cast<uint32_t>(*n);
            }
            // Only the second pair is named as unknown; any pairs after it on the count line are
            // not reported.
            if (pairs.pairs.size() > 1) {
                refuse(lineNo, pairs.pairs[1].first, "unknown key on the count line");
            }
            continue;
        }
        const std::string* indexText = pairs.Find(kIndexKey);
        if (indexText == nullptr) {
            refuse(lineNo, kIndexKey, "missing");
            continue;
        }
        // With deviceChannels 0 the upper bound is -1, so every index is refused and the message
        // says the device has no channels.
        const std::optional<int64_t> index =
            common::StrictDec(*indexText, 0, static_cast<int64_t>(deviceChannels) - 1);
        if (!index) {
            refuse(lineNo, kIndexKey,
                   deviceChannels == 0
                       ? std::string("the device has no channels")
                       : common::NumberReason(*indexText, false, 0, deviceChannels - 1) +
                             " (the device has " + std::to_string(deviceChannels) + " channels)");
            continue;
        }
        // The first line for a channel wins; a later line with the same index is refused without
        // its fields being checked.
        if (seen[static_cast<size_t>(*index)]) {
            refuse(lineNo, kIndexKey, "channel " + std::to_string(*index) + " is given twice");
            continue;
        }
        seen[static_cast<size_t>(*index)] = true;
        // Starting from a zeroed record, a field that fails leaves 0 behind, but `ok` is then
        // false and the record is never kept.
        R c{};
        bool ok = true;
        for (const link::SettingField<R>& f : table) {
            const std::string* text = pairs.Find(f.key);
            if (text == nullptr) {
                refuse(lineNo, f.key, "missing");
                ok = false;
                continue;
            }
            // Hex fields are bounded only by their maximum, decimal ones by both ends; Fits checks
            // the table's own rule afterwards.
            const std::optional<int64_t> v = f.hex ? common::StrictHex(*text, f.maximum)
                                                   : common::StrictDec(*text, f.minimum, f.maximum);
            if (!v || !f.Fits(*v)) {
                refuse(lineNo, f.key, common::NumberReason(*text, f.hex, f.minimum, f.maximum));
                ok = false;
                continue;
            }
            f.set(c, *v);
        }
        const std::string* label = pairs.Find(kLabelKey);
        if (label == nullptr) {
            refuse(lineNo, kLabelKey, "missing");
            ok = false;
        } else if (label->size() > link::kChannelLabelWidth) {
            refuse(lineNo, kLabelKey,
                   std::to_string(label->size()) + " bytes; the device holds at most " +
                       std::to_string(link::kChannelLabelWidth));
            ok = false;
        } else if (!common::PrintableText(*label)) {
            refuse(lineNo, kLabelKey, "holds control bytes");
            ok = false;
        } else {
            c.label = *label;
        }
        // Every pair of the line is checked by SameKey against the index, label, typStr and table
        // keys; any other key refuses the channel.
        for (const auto& [key, value] : pairs.pairs) {
            bool known = common::SameKey(key, kIndexKey) || common::SameKey(key, kLabelKey) ||
                         common::SameKey(key, kTypeTextKey);
            for (const link::SettingField<R>& f : table) {
                known = known || common::SameKey(key, f.key);
            }
            if (!known) {
                refuse(lineNo, key, "unknown key");
                ok = false;
            }
        }
        // Channels are kept in file order, not sorted by index.
        if (ok) {
            file.channels.emplace_back(static_cast<int>(*index), std::move(c));
        }
    }
    if (!countLine) {
        refuse(0, "count", "missing");
    } else if (file.errors.empty() && file.channels.size() != file.count) {
        refuse(*countLine, "count",
               "says " + std::to_string(file.count) + " channels, the file holds " +
                   std::to_string(file.channels.size()));
    }
    // Any error empties the channels, so a refused file can never be loaded in part.
    if (!file.errors.empty()) {
        file.channels.clear();
    }
    return file;
}

template <class R, size_t N, class D>
std::vector<SettingChange> Changes(const link::SettingField<R> (&table)[N], const D& device,
                                   const std::vector<std::pair<int, R>>& channels) {
    std::vector<SettingChange> changes;
    for (const auto& [index, wanted] : channels) {
        // An index outside the device record's array is skipped rather than compared.
        if (index < 0 || static_cast<size_t>(index) >= D::kMaxChannels) {
            continue;
        }
        const R& now = device.channels[static_cast<size_t>(index)];
        for (const link::SettingField<R>& f : table) {
            if (f.get(now) != f.get(wanted)) {
                // Hex fields are shown as eight upper-case digits of their low 32 bits, e.g. 255
                // as "000000FF"; decimal fields show plainly.
                auto shown = [&f](int64_t v) {
                    if (!f.hex) {
                        return std::to_string(v);
                    }
                    char hex[12];
                    std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(v));
                    return std::string(hex);
                };
                changes.push_back({index, f.key, shown(f.get(now)), shown(f.get(wanted))});
            }
        }
        // The wanted label is trimmed first, as the device keeps it, so spaces around a label in
        // the file do not count as a change.
        if (now.label != ShapedLabel(wanted.label)) {
            changes.push_back({index, "label", now.label, ShapedLabel(wanted.label)});
        }
    }
    return changes;
}

}  // namespace

std::vector<std::string> LimitatorsFileLines(const link::LMTS_DATA& data) {
    return ChannelFileLines(data, kLmtsFileType, link::kLmtsSettings);
}

std::vector<std::string> MultiplexerFileLines(const link::LMUX_DATA& data) {
    return ChannelFileLines(data, kLmuxFileType, link::kLmuxSettings);
}

ChannelFile<link::LMTS_CNL> ReadLimitatorsFile(const std::vector<std::string>& lines,
                                               uint32_t deviceChannels) {
    return ReadChannels(lines, kLmtsFileType, link::kLmtsSettings, deviceChannels);
}

ChannelFile<link::LMUX_CNL> ReadMultiplexerFile(const std::vector<std::string>& lines,
                                                uint32_t deviceChannels) {
    return ReadChannels(lines, kLmuxFileType, link::kLmuxSettings, deviceChannels);
}

bool SameSettings(const link::LMTS_CNL& device, const link::LMTS_CNL& wanted) {
    for (const link::SettingField<link::LMTS_CNL>& f : link::kLmtsSettings) {
        if (f.get(device) != f.get(wanted)) {
            return false;
        }
    }
    // Labels are compared after the same trimming that Changes uses, so a read-back channel
    // matches a file label that had spaces around it.
    return device.label == ShapedLabel(wanted.label);
}

bool SameSettings(const link::LMUX_CNL& device, const link::LMUX_CNL& wanted) {
    for (const link::SettingField<link::LMUX_CNL>& f : link::kLmuxSettings) {
        if (f.get(device) != f.get(wanted)) {
            return false;
        }
    }
    return device.label == ShapedLabel(wanted.label);
}

std::vector<SettingChange> LmtsChanges(
    const link::LMTS_DATA& device, const std::vector<std::pair<int, link::LMTS_CNL>>& channels) {
    return Changes(link::kLmtsSettings, device, channels);
}

std::vector<SettingChange> LmuxChanges(
    const link::LMUX_DATA& device, const std::vector<std::pair<int, link::LMUX_CNL>>& channels) {
    return Changes(link::kLmuxSettings, device, channels);
}

namespace {

template <class D, class R>
LoadReport LoadChannels(link::Odi& odi, const std::vector<std::pair<int, R>>& channels,
                        link::Reply<D> (*read)(link::Odi&),
                        bool (*write)(link::Odi&, int, const R&)) {
    LoadReport report;
    for (const auto& [index, channel] : channels) {
        // After the first failed or disconnected write no further write is tried: with four
        // channels and the third write failing, the first two are written and the last two land in
        // notWritten.
        if (report.notWritten.empty() && odi.Connected() && write(odi, index, channel)) {
            report.written.push_back(index);
        } else {
            report.notWritten.push_back(index);
        }
    }
    // Without a connection the read-back is skipped, readBack stays false and onDevice stays
    // empty.
    if (!odi.Connected()) {
        return report;
    }
    const link::Reply<D> after = read(odi);
    if (!after.Ok()) {
        return report;
    }
    report.readBack = true;
    for (const auto& [index, channel] : channels) {
        // A channel at or above the read-back count is put among the differing ones.
        const bool holds = static_cast<uint32_t>(index) < after.count &&
                           SameSettings(after.channels[static_cast<size_t>(index)], channel);
        (holds ? report.onDevice : report.differing).push_back(index);
    }
    return report;
}

}  // namespace

LoadReport LoadLimitators(link::Odi& odi,
                          const std::vector<std::pair<int, link::LMTS_CNL>>& channels) {
    // The limitator read and write functions plug into the shared LoadChannels; LoadMultiplexer
    // does the same with the multiplexer's.
    return LoadChannels<link::LMTS_DATA>(odi, channels, link::LmtsRead, WriteLmtsChannel);
}

LoadReport LoadMultiplexer(link::Odi& odi,
                           const std::vector<std::pair<int, link::LMUX_CNL>>& channels) {
    return LoadChannels<link::LMUX_DATA>(odi, channels, link::LmuxRead, WriteLmuxChannel);
}

}  // namespace mzt::limits
