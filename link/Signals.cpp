/*
 * Parses the two built-in text resources behind the signal pages. The tagged signal catalogue
 * becomes a list of SignalEntry, always wrapped by the "Off" and "Undefined" pseudo-entries. The
 * comma-separated source list becomes SourceEntry rows, which are kept or dropped by an
 * operating-mode bit mask. Each free function rebuilds its list from BuiltinText at every call.
 * Lookups are linear scans in which the first match wins. Format codes map to decimal counts that
 * drive both FormatValue and the reading back of typed text.
 */
#include "link/Signals.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/Ascii.h"
#include "common/Format.h"
#include "common/TaggedFile.h"
#include "link/BuiltinTexts.h"

namespace mzt::pages {

using common::ContainsNoCase;
using common::UpperAscii;

namespace {

// Only spaces are trimmed, not tabs. An all-blank text gives an empty view.
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string TrimRight(std::string text) {
    const size_t last = text.find_last_not_of(' ');
    // For an all-blank value, `last` is npos, so the whole string is erased.
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

// The fallback catalogue text used when the resource is missing or empty.
constexpr std::string_view kFallbackCatalogue =
    "FileType=<QMT_SignalSourceDefinition>\r\n"
    "Code=<FFFFFFFF> Label=<Nulldevice> Description=<Test signal> Unit=<None> Type=<S16>\r\n"
    "//Code=<> Label=<> Description=<> Unit=<> Type=<>\r\n";

// One catalogue line: the first pair of each key counts (as FindValue would
// find it), values lose trailing blanks. False when the label is empty.
bool ParseCatalogueLine(const std::string& line, SignalEntry& e) {
    enum { kCode, kLabel, kDescription, kUnit, kType, kKeyCount };
    // The order of these names must match the enum above, because a key's index in this array
    // selects its slot. A key is matched exactly against the upper-case names, and any other key
    // is skipped.
    static constexpr std::array<std::string_view, kKeyCount> kKeys = {
        "CODE", "LABEL", "DESCRIPTION", "UNIT", "TYPE"};
    std::array<std::optional<std::string>, kKeyCount> values;
    std::string rest = line;
    std::string key;
    std::string value;
    // The loop ends only when NextPair has consumed `rest`. For "Label=<A> Label=<B>", only the
    // first pair fills the slot, giving "A".
    while (!rest.empty()) {
        common::NextPair(rest, key, value);
        const auto it = std::find(kKeys.begin(), kKeys.end(), key);
        if (it != kKeys.end()) {
            std::optional<std::string>& slot = values[static_cast<size_t>(it - kKeys.begin())];
            if (!slot) {
                slot = TrimRight(std::move(value));
            }
        }
    }
    // A key absent from the line gives an empty string, so a missing Type becomes
    // kSignalTypeUnknown.
    auto take = [&values](int k) { return std::move(values[k]).value_or(std::string()); };
    e.label = take(kLabel);
    if (e.label.empty()) {
        return false;
    }
    // The code is hexadecimal text, so "401A0030" gives 0x401A0030.
    e.code = common::ParseHex(take(kCode));
    e.description = take(kDescription);
    e.unit = take(kUnit);
    e.type = SignalTypeOf(take(kType));
    return true;
}

SignalEntry PseudoEntry(uint32_t code, std::string label) {
    // The pseudo-entries keep type -1, so their chooser text carries no type suffix.
    SignalEntry e;
    e.code = code;
    e.label = std::move(label);
    return e;
}

// --- source rows -----------------------------------------------------------------

// Splits at commas outside double quotes; each column loses surrounding blanks.
std::vector<std::string_view> SplitColumns(std::string_view line) {
    std::vector<std::string_view> columns;
    bool quoted = false;
    size_t start = 0;
    // A quote toggles `quoted`, so `1,"a,b",c` gives the three columns `1`, `"a,b"` and `c`. The
    // last column is always pushed, so n separating commas give n+1 columns.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ',' && !quoted) {
            columns.push_back(Trim(line.substr(start, i - start)));
            start = i + 1;
        }
    }
    columns.push_back(Trim(line.substr(start)));
    return columns;
}

// A text column without its double quotes.
std::string Unquote(std::string_view column) {
    // Quotes are removed only when both ends carry one. Quotes inside the text stay.
    if (column.size() >= 2 && column.front() == '"' && column.back() == '"') {
        return std::string(column.substr(1, column.size() - 2));
    }
    return std::string(column);
}

// "[401A0030]" -> 0x401A0030.
uint32_t BracketCode(std::string_view column) {
    // A column without brackets is parsed as it stands.
    if (column.size() >= 2 && column.front() == '[' && column.back() == ']') {
        column = column.substr(1, column.size() - 2);
    }
    return common::ParseHex(column);
}

// Mask plus the six columns that FillFromColumns reads. With `first` = 1, the highest index read
// is 6.
constexpr size_t kSourceColumns = 7;
// In a row stored without its mask column, the code sits one place earlier, at index 4.
// SourceIndex uses index 4 and needs six columns.
constexpr size_t kSourceCodeColumn = 5;  // counted from the mask column

// Fills `e` from the columns that follow the mask: format, unit, unit symbol,
// display format, code, label.
void FillFromColumns(const std::vector<std::string_view>& c, size_t first, SourceEntry& e) {
    e.format = common::ParseDec(c[first]);
    e.unit = Unquote(c[first + 1]);
    e.unitSymbol = common::ParseHex(c[first + 2]);
    e.displayFormat = common::ParseHex(c[first + 3]);
    e.code = BracketCode(c[first + 4]);
    e.label = Unquote(c[first + 5]);
}

bool ParseSourceLine(std::string_view line, SourceEntry& e) {
    const std::vector<std::string_view> c = SplitColumns(line);
    if (c.size() < kSourceColumns) {
        return false;
    }
    // The entry is reset so that fields of an earlier row cannot carry over into this one.
    e = SourceEntry{};
    e.mask = static_cast<uint32_t>(common::ParseDec(c[0]));
    FillFromColumns(c, 1, e);
    e.line = std::string(line);
    // At least seven columns mean at least one unquoted comma, so `comma` is found. The mask
    // column holds no quotes, so the first comma ends it. The kept row starts with whatever blank
    // follows that comma.
    const size_t comma = line.find(',');
    e.row = std::string(line.substr(comma + 1));
    return true;
}

const SourceEntry* FindOffered(const std::vector<SourceEntry>& rows, int32_t mode, uint32_t code) {
    // Bit 31 is dropped on both sides before comparing. Code 0 and code 0x80000000 therefore both
    // find nothing.
    code &= 0x7FFFFFFFu;
    if (code == 0) {
        return nullptr;
    }
    for (const SourceEntry& e : rows) {
        if ((e.code & 0x7FFFFFFFu) == code && SourceOffered(e.mask, mode)) {
            return &e;
        }
    }
    return nullptr;
}

}  // namespace

std::string_view SignalTypeName(int type) {
    switch (type) {
        case kSignalTypeS16:
            return "SI16";
        case kSignalTypeS32:
            return "SI32";
        case kSignalTypeU16:
            return "UI16";
        case kSignalTypeU32:
            return "UI32";
        default:
            return "?";
    }
}

int SignalTypeOf(std::string_view text) {
    const std::string t = UpperAscii(text);
    if (t == "S16") {
        return kSignalTypeS16;
    }
    if (t == "S32") {
        return kSignalTypeS32;
    }
    if (t == "U16") {
        return kSignalTypeU16;
    }
    if (t == "U32") {
        return kSignalTypeU32;
    }
    return kSignalTypeUnknown;
}

// Digits are filled from the right: 0x1A gives "0000001A".
std::string SignalCodeText(uint32_t code) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<size_t>(i)] = kDigits[code & 15];
        code >>= 4;
    }
    return out;
}

// --- Signal catalogue ----------------------------------------------------------

std::vector<SignalEntry> LoadSignalCatalogue() {
    return LoadSignalCatalogueText(BuiltinText(kSignalCatalogueName));
}

std::vector<SignalEntry> LoadSignalCatalogueText(std::string_view text) {
    if (text.empty()) {
        text = kFallbackCatalogue;
    }
    // The first line after comment removal must name the file type. With `lines.size() > 1`, at
    // least one entry line follows it.
    std::vector<std::string> lines = common::SplitLines(text);
    common::StripComments(lines);

    std::vector<SignalEntry> entries;
    entries.push_back(PseudoEntry(kSignalOff, "Off"));
    if (lines.size() > 1 && common::HasFileType(lines.front(), kSignalFileType)) {
        // The header line is skipped, and "Off" and "Undefined" are added, so at most lines.size()
        // + 1 entries result.
        entries.reserve(lines.size() + 1);
        for (size_t i = 1; i < lines.size(); ++i) {
            SignalEntry e;
            if (ParseCatalogueLine(lines[i], e)) {
                entries.push_back(std::move(e));
            }
        }
    }
    entries.push_back(PseudoEntry(kSignalUndefined, "Undefined"));
    return entries;
}

std::string SignalChooserText(const SignalEntry& entry, bool withType) {
    std::string text = "[" + SignalCodeText(entry.code) + "] " + entry.label;
    // `type > 0` leaves out kSignalTypeUnknown (-1), so an entry of unknown type gets no suffix.
    if (withType && entry.type > 0) {
        text += " (";
        text += SignalTypeName(entry.type);
        text += ")";
    }
    return text;
}

std::vector<std::string> SignalChooserTexts(const std::vector<SignalEntry>& entries,
                                            bool withType) {
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const SignalEntry& e : entries) {
        texts.push_back(SignalChooserText(e, withType));
    }
    return texts;
}

std::vector<SignalEntry> FilterSignals(const std::vector<SignalEntry>& entries, bool sources,
                                       bool sinks, bool want16, bool want32,
                                       std::string_view search) {
    const std::string wanted = UpperAscii(search);
    std::vector<SignalEntry> out;
    for (const SignalEntry& e : entries) {
        if (e.code == kSignalOff || e.code == kSignalUndefined) {
            out.push_back(e);
            continue;
        }
        const bool sink = IsSignalSink(e.code);
        if (!((sources && !sink) || (sinks && sink))) {
            continue;
        }
        // The search text and each label are both upper-cased, so "temp" finds "Motor Temp". An
        // empty search skips this test.
        if (!wanted.empty() && UpperAscii(e.label).find(wanted) == std::string::npos) {
            continue;
        }
        const bool is16 = e.type == kSignalTypeS16 || e.type == kSignalTypeU16;
        const bool is32 = e.type == kSignalTypeS32 || e.type == kSignalTypeU32;
        if ((is16 && !want16) || (is32 && !want32)) {
            continue;
        }
        // A type of neither width, such as -1, passes only when both widths are wanted.
        if (!is16 && !is32 && !(want16 && want32)) {
            continue;
        }
        out.push_back(e);
    }
    return out;
}

const SignalEntry* FindSignal(const std::vector<SignalEntry>& entries, uint32_t code) {
    for (const SignalEntry& e : entries) {
        if (e.code == code) {
            return &e;
        }
    }
    return nullptr;
}

// --- Source list ---------------------------------------------------------------

bool SourceOffered(uint32_t mask, int32_t mode) {
    // Masking with 31 keeps the shift below 32. A negative mode still selects a bit: -1 gives bit
    // 31. Mask 5 (binary 101) offers its row in modes 0 and 2.
    return ((mask >> (static_cast<uint32_t>(mode) & 31u)) & 1u) != 0;
}

SourceList::SourceList(std::string_view text) {
    // The list has no header line. Every line with seven or more columns becomes a row, in file
    // order.
    for (const std::string& line : common::SplitLines(text)) {
        SourceEntry e;
        if (ParseSourceLine(line, e)) {
            rows_.push_back(std::move(e));
        }
    }
}

SourceList SourceList::Builtin() {
    return SourceList(BuiltinText(kSourceListName));
}

std::vector<SourceEntry> SourceList::Rows(int32_t mode,
                                          const std::vector<std::string>& exclusions) const {
    std::vector<SourceEntry> out;
    for (const SourceEntry& e : rows_) {
        bool excluded = false;
        for (const std::string& x : exclusions) {
            // An exclusion is matched against the whole row as written, mask and quotes included.
            if (!x.empty() && ContainsNoCase(e.line, x)) {
                excluded = true;
                break;
            }
        }
        if (!excluded && SourceOffered(e.mask, mode)) {
            out.push_back(e);
        }
    }
    return out;
}

std::vector<std::string> SourceList::Load(int32_t mode, const std::vector<std::string>& exclusions,
                                          bool labelsOnly) const {
    std::vector<std::string> out;
    for (const SourceEntry& e : Rows(mode, exclusions)) {
        out.push_back(labelsOnly ? e.label : e.row);
    }
    return out;
}

SourceFormatInfo SourceList::Format(int32_t mode, uint32_t code) const {
    const SourceEntry* e = FindOffered(rows_, mode, code);
    if (e == nullptr) {
        return {};
    }
    return {e->format, e->unit};
}

SourceDisplayInfo SourceList::Display(int32_t mode, uint32_t code) const {
    const SourceEntry* e = FindOffered(rows_, mode, code);
    if (e == nullptr) {
        return {};
    }
    return {e->displayFormat, e->unitSymbol};
}

std::vector<std::string> LoadSources(int32_t mode, const std::vector<std::string>& exclusions,
                                     bool labelsOnly) {
    return SourceList::Builtin().Load(mode, exclusions, labelsOnly);
}

SourceFormatInfo SourceFormat(int32_t mode, uint32_t code) {
    return SourceList::Builtin().Format(mode, code);
}

SourceDisplayInfo SourceDisplay(int32_t mode, uint32_t code) {
    return SourceList::Builtin().Display(mode, code);
}

int SourceIndex(uint32_t code, bool known, const std::vector<std::string>& rows) {
    // With `known` false, the result is -1 without scanning the rows.
    if (!known) {
        return -1;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string_view> c = SplitColumns(rows[i]);
        // The code is compared with bit 31 included, unlike in FindOffered.
        if (c.size() >= kSourceColumns - 1 && BracketCode(c[kSourceCodeColumn - 1]) == code) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int SourceIndex(uint32_t code, bool known, const std::vector<SourceEntry>& rows) {
    if (!known) {
        return -1;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].code == code) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// --- Value formats ---------------------------------------------------------------

int ShownDecimals(int formatCode) {
    // The 990x codes show as many decimals as their last digit, from 1 to 6. 9900 and any code not
    // listed show 0.
    switch (formatCode) {
        case 9901:
        case 3958:
        case 3959:
        case 6062:
            return 1;
        case 9902:
            return 2;
        case 9903:
        case 3608:
        case 3609:
            return 3;
        case 9904:
            return 4;
        case 9905:
            return 5;
        case 9906:
            return 6;
        case 9909:
        case 9990:
        case 9991:
            return -1;
        default:
            return 0;
    }
}

int ReadDecimals(int formatCode) {
    // 9900 and the codes of one to three decimals are read as fixed point;
    // four or more decimals and the word codes as a plain integer.
    if (formatCode == 9900) {
        return 0;
    }
    const int shown = ShownDecimals(formatCode);
    // Only one to three decimals are read back as fixed point: 3608 gives 3, while 9904 gives -1
    // and is read as a plain integer.
    return shown >= 1 && shown <= 3 ? shown : -1;
}

std::string FormatValue(int formatCode, int32_t value) {
    // The word codes are handled first because ShownDecimals gives -1 for them.
    switch (formatCode) {
        case 9909:
            return value != 0 ? "1" : "0";
        case 9990:
            return value != 0 ? "OK" : "FAIL";
        case 9991:
            return value != 0 ? "TRUE" : "FALSE";
        default:
            break;
    }
    const int decimals = ShownDecimals(formatCode);
    if (decimals <= 0) {
        return std::to_string(value);
    }
    // The pattern is "0." followed by the decimal count, so 9902 passes "0.2".
    return common::FormatFixed(value, "0." + std::to_string(decimals));
}

std::optional<int32_t> ParseFixedPoint(std::string_view text, int decimals) {
    std::string t(text);
    for (char& c : t) {
        if (c == ',') {
            c = '.';
        }
    }
    // A text without a point gets one appended, so "5" read with 1 decimal becomes "5." and then
    // "50", that is 50.
    size_t point = t.find('.');
    if (point == std::string::npos) {
        point = t.size();
        t.push_back('.');
    }
    // A negative count is treated as 0 decimals.
    const size_t wanted = static_cast<size_t>(decimals < 0 ? 0 : decimals);
    std::string after = t.substr(point + 1, wanted);
    // "12,7" read with 2 decimals becomes "12.7", then the digits after the point become "70",
    // giving "1270", that is 1270. With 0 decimals the same text gives "12".
    after.append(wanted - after.size(), '0');
    return common::ParseDecInRange(t.substr(0, point) + after);
}

common::NumberField ValueField(int formatCode) {
    common::NumberField field;
    const int decimals = ReadDecimals(formatCode);
    // For codes read as a plain integer, the field stays as default-constructed.
    if (decimals >= 0) {
        field.form = common::NumberForm::kFixedPoint;
        field.decimals = decimals;
    }
    return field;
}

std::optional<int32_t> ParseValue(int formatCode, std::string_view text) {
    const int decimals = ReadDecimals(formatCode);
    if (decimals < 0) {
        return common::ParseDecInRange(text);
    }
    return ParseFixedPoint(text, decimals);
}

}  // namespace mzt::pages
