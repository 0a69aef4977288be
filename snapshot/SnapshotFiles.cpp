/*
 * Writes and reads four Key=<Value> text files of a device snapshot: the parameters, the
 * characteristic lines, the display settings and the manifest. Each writer turns typed content
 * into lines that start with a header line. Each reader checks that header first, then splits
 * every later line with common::PairsOfLine and records every problem it finds as an InputError
 * through a Refusals collector, instead of stopping at the first one. The parameter and char-line
 * readers share ReadCountedItems, which handles the count line and hands each other line to a
 * per-file lambda; the display and manifest readers track the first line of each key themselves.
 * The parameter, char-line and display readers clear their content when any error was recorded.
 */
#include "snapshot/SnapshotFiles.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/Format.h"
#include "common/TaggedFile.h"
#include "link/CommandsSystem.h"

namespace mzt::snapshot {

namespace {

// Key of the one line in a counted file that states how many item lines it holds.
constexpr std::string_view kCountKey = "count";

// Collects the errors of one file.
class Refusals {
  public:
    // Keeps a reference to the caller's error vector, so the vector must outlive this collector;
    // every reader's errors go into that one vector.
    explicit Refusals(std::vector<InputError>& errors) : errors_(errors) {}
    void operator()(size_t line, std::string_view key, std::string reason) {
        errors_.push_back({line, std::string(key), std::move(reason)});
    }

  private:
    std::vector<InputError>& errors_;
};

bool HeaderOk(const std::vector<std::string>& lines, std::string_view type, Refusals& refuse) {
    if (lines.empty() || !common::HasFileType(lines[0], type)) {
        refuse(1, "FileType", "not a " + std::string(type) + " file");
        return false;
    }
    return true;
}

// A number of a field table entry, or the refusal.
template <class R>
bool ReadSetting(const link::SettingField<R>& f, const common::LinePairs& pairs, size_t line,
                 R& record, Refusals& refuse) {
    // On any failure the record is left untouched and one error is added; on success the field's
    // setter stores the number.
    const std::string* text = pairs.Find(f.key);
    if (text == nullptr) {
        refuse(line, f.key, "missing");
        return false;
    }
    // Hex fields are parsed against their maximum only, decimal ones against both bounds; a number
    // inside those bounds can still be refused by the field's own Fits check, with the same reason
    // text.
    const std::optional<int64_t> v = f.hex ? common::StrictHex(*text, f.maximum)
                                           : common::StrictDec(*text, f.minimum, f.maximum);
    if (!v || !f.Fits(*v)) {
        refuse(line, f.key, common::NumberReason(*text, f.hex, f.minimum, f.maximum));
        return false;
    }
    f.set(record, *v);
    return true;
}

// Keys not in `known` are refused.
bool OnlyKnownKeys(const common::LinePairs& pairs, const std::vector<std::string_view>& known,
                   size_t line, Refusals& refuse) {
    // Every unknown key on the line is refused, not just the first, using SameKey for the
    // comparison.
    bool ok = true;
    for (const auto& pair : pairs.pairs) {
        const std::string& key = pair.first;
        if (std::none_of(known.begin(), known.end(),
                         [&key](std::string_view k) { return common::SameKey(key, k); })) {
            refuse(line, key, "unknown key");
            ok = false;
        }
    }
    return ok;
}

// The "count=<n>" line and the item lines of a file whose items are one a
// line: calls `item(pairs, lineNo)` for each, checks that the count agrees.
template <class Item>
void ReadCountedItems(const std::vector<std::string>& lines, std::vector<InputError>& errors,
                      Item item) {
    Refusals refuse(errors);
    std::optional<size_t> countLine;
    // Stays -1 when the count line is missing or unreadable, so the final count comparison is
    // skipped in that case.
    int64_t count = -1;
    size_t found = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t lineNo = i + 1;
        const common::LinePairs pairs = common::PairsOfLine(lines[i]);
        // Junk lines are refused but not counted as items.
        if (pairs.junk) {
            refuse(lineNo, "", "not a line of Key=<Value> pairs");
            continue;
        }
        // Blank lines are skipped and not counted.
        if (pairs.pairs.empty()) {
            continue;
        }
        // Keys given twice are refused, but the line is still read as a count line or an item.
        for (const std::string& key : pairs.duplicates) {
            refuse(lineNo, key, "given twice");
        }
        // Any line that holds a count key is taken as the count line, even if it has other keys;
        // those other keys are then refused as unknown.
        if (const std::string* c = pairs.Find(kCountKey); c != nullptr) {
            if (countLine) {
                refuse(lineNo, kCountKey,
                       "given twice (first on line " + std::to_string(*countLine) + ")");
                // A second count line is refused and is not counted as an item either.
                continue;
            }
            countLine = lineNo;
            const std::optional<int64_t> n = common::StrictDec(*c, 0, 0xFFFF);
            if (!n) {
                refuse(lineNo, kCountKey, common::NumberReason(*c, false, 0, 0xFFFF));
            } else {
                count = *n;
            }
            OnlyKnownKeys(pairs, {kCountKey}, lineNo, refuse);
            continue;
        }
        // Counts every item line handed on, whether or not the item lambda later accepts it.
        ++found;
        item(pairs, lineNo);
    }
    if (!countLine) {
        refuse(0, kCountKey, "missing");
    } else if (errors.empty() && count >= 0 && static_cast<size_t>(count) != found) {
        refuse(*countLine, kCountKey,
               "says " + std::to_string(count) + ", the file holds " + std::to_string(found));
    }
}

constexpr std::string_view kNumber = "Number";
constexpr std::string_view kValue = "Value";
constexpr std::string_view kName = "Name";
constexpr std::string_view kUnit = "Unit";
constexpr std::string_view kMin = "Min";
constexpr std::string_view kMax = "Max";
constexpr std::string_view kCount = "PointCount";
constexpr std::string_view kPoints = "Points";
constexpr std::string_view kCapacity = "Capacity";

}  // namespace

// Hex values are written as eight digits of their low 32 bits, so -1 comes out as the digits of
// 0xFFFFFFFF.
std::string SettingValueText(bool hex, int64_t value) {
    return hex ? common::HexDigits(static_cast<uint32_t>(value), 8) : std::to_string(value);
}

// --- QMT_Parameters ---------------------------------------------------------

std::vector<std::string> ParametersFileLines(const std::vector<ParameterSetting>& parameters) {
    // The count line takes the size of the vector, so it always matches the item lines that
    // follow.
    std::vector<std::string> lines = {
        common::HeaderLine(kParametersFileType),
        common::PairText(kCountKey, std::to_string(parameters.size()))};
    for (const ParameterSetting& p : parameters) {
        common::LineBuilder b;
        // Number and Value come from the field table; Name, Unit, Min and Max follow. The reader
        // accepts all six keys but copies back only Number, Value, Name and Unit.
        for (const auto& f : kParameterSettings) {
            b.AddDec(f.key, f.get(p));
        }
        b.Add(kName, p.name).Add(kUnit, p.unit).AddDec(kMin, p.minimum).AddDec(kMax, p.maximum);
        lines.push_back(b.Text());
    }
    return lines;
}

ParametersFile ReadParametersFile(const std::vector<std::string>& lines) {
    ParametersFile file;
    Refusals refuse(file.errors);
    if (!HeaderOk(lines, kParametersFileType, refuse)) {
        return file;
    }
    // Holds the number and line of each accepted parameter, so a repeat can name the line where it
    // first appeared.
    std::vector<std::pair<uint32_t, size_t>> seen;
    ReadCountedItems(lines, file.errors, [&](const common::LinePairs& pairs, size_t lineNo) {
        ParameterSetting p;
        bool ok = OnlyKnownKeys(pairs, {kNumber, kValue, kName, kUnit, kMin, kMax}, lineNo, refuse);
        for (const auto& f : kParameterSettings) {
            // The read is placed before `&& ok` so that every field is read and every bad field
            // reported, even after an earlier one failed.
            ok = ReadSetting(f, pairs, lineNo, p, refuse) && ok;
        }
        // A line with any bad field is dropped before the duplicate check, so it is never compared
        // with the others.
        if (!ok) {
            return;
        }
        for (const auto& [number, at] : seen) {
            if (number == p.number) {
                refuse(lineNo, kNumber,
                       "parameter " + std::to_string(number) + " is given twice (first on line " +
                           std::to_string(at) + ")");
                return;
            }
        }
        seen.emplace_back(p.number, lineNo);
        if (const std::string* name = pairs.Find(kName)) {
            p.name = *name;
        }
        if (const std::string* unit = pairs.Find(kUnit)) {
            p.unit = *unit;
        }
        file.parameters.push_back(std::move(p));
    });
    // Any error anywhere, including the header-free count checks, empties the result.
    if (!file.errors.empty()) {
        file.parameters.clear();
    }
    return file;
}

// --- QMT_CharLines ----------------------------------------------------------

std::string PointsText(const std::vector<link::CharPoint>& points) {
    // Points are joined by ';' with no trailing separator; an empty vector gives the empty string,
    // which ParsePoints reads back as no points.
    std::string text;
    for (const link::CharPoint& p : points) {
        if (!text.empty()) {
            text += ';';
        }
        text += std::to_string(p.x) + "," + std::to_string(p.y);
    }
    return text;
}

std::optional<std::vector<link::CharPoint>> ParsePoints(std::string_view text) {
    std::vector<link::CharPoint> points;
    // Empty text is a valid list of zero points.
    if (text.empty()) {
        return points;
    }
    size_t from = 0;
    // The `<=` makes a trailing ';' produce an empty last point, which has no comma and so rejects
    // the text. Example: "1,2;3,4" gives two points and ends with from = 8; "1,2;" fails on the
    // empty second point.
    while (from <= text.size()) {
        size_t end = text.find(';', from);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view point = text.substr(from, end - from);
        const size_t comma = point.find(',');
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        // Both coordinates must lie between kLowestCoordinate and INT32_MAX, so the casts to
        // int32_t below keep their values.
        const std::optional<int64_t> x =
            common::StrictDec(point.substr(0, comma), kLowestCoordinate, INT32_MAX);
        const std::optional<int64_t> y =
            common::StrictDec(point.substr(comma + 1), kLowestCoordinate, INT32_MAX);
        if (!x || !y) {
            return std::nullopt;
        }
        points.push_back({static_cast<int32_t>(*x), static_cast<int32_t>(*y)});
        from = end + 1;
    }
    return points;
}

std::vector<std::string> CharLinesFileLines(const std::vector<CharLineSetting>& lines) {
    std::vector<std::string> out = {common::HeaderLine(kCharLinesFileType),
                                    common::PairText(kCountKey, std::to_string(lines.size()))};
    for (const CharLineSetting& l : lines) {
        common::LineBuilder b;
        // Capacity is written for the reader of the file, but ReadCharLinesFile accepts the key
        // without storing it, so a read line always has capacity 0.
        b.AddDec(kNumber, l.number)
            .AddDec(kCount, static_cast<int64_t>(l.points.size()))
            .Add(kPoints, PointsText(l.points))
            .Add(kName, l.name)
            .Add(kUnit, l.unit)
            .AddDec(kCapacity, l.capacity);
        out.push_back(b.Text());
    }
    return out;
}

CharLinesFile ReadCharLinesFile(const std::vector<std::string>& lines) {
    CharLinesFile file;
    Refusals refuse(file.errors);
    if (!HeaderOk(lines, kCharLinesFileType, refuse)) {
        return file;
    }
    std::vector<std::pair<uint32_t, size_t>> seen;
    ReadCountedItems(lines, file.errors, [&](const common::LinePairs& pairs, size_t lineNo) {
        bool ok = OnlyKnownKeys(pairs, {kNumber, kCount, kPoints, kName, kUnit, kCapacity}, lineNo,
                                refuse);
        CharLineSetting l;
        // Reads one required decimal key in 0..65535, refusing a missing or out-of-range value;
        // Number and PointCount both go through it.
        auto whole = [&](std::string_view key) -> std::optional<int64_t> {
            const std::string* text = pairs.Find(key);
            if (text == nullptr) {
                refuse(lineNo, key, "missing");
                return std::nullopt;
            }
            const std::optional<int64_t> v = common::StrictDec(*text, 0, 0xFFFF);
            if (!v) {
                refuse(lineNo, key, common::NumberReason(*text, false, 0, 0xFFFF));
            }
            return v;
        };
        const std::optional<int64_t> number = whole(kNumber);
        const std::optional<int64_t> count = whole(kCount);
        const std::string* pointsText = pairs.Find(kPoints);
        std::optional<std::vector<link::CharPoint>> points;
        if (pointsText == nullptr) {
            refuse(lineNo, kPoints, "missing");
        } else if (!(points = ParsePoints(*pointsText))) {
            refuse(lineNo, kPoints,
                   "not a list of points x,y;x,y;... with whole numbers " +
                       std::to_string(kLowestCoordinate) + ".." + std::to_string(INT32_MAX));
        } else if (count && points->size() != static_cast<size_t>(*count)) {
            refuse(lineNo, kPoints,
                   "holds " + std::to_string(points->size()) + " points, PointCount says " +
                       std::to_string(*count));
            points.reset();
        }
        // All checks run before this return, so every problem on the line is reported at once.
        if (!ok || !number || !count || !points) {
            return;
        }
        for (const auto& [n, at] : seen) {
            if (n == *number) {
                refuse(lineNo, kNumber,
                       "line " + std::to_string(n) + " is given twice (first on line " +
                           std::to_string(at) + ")");
                return;
            }
        }
        // Number is at most 0xFFFF here, so the cast to uint32_t keeps its value.
        seen.emplace_back(static_cast<uint32_t>(*number), lineNo);
        l.number = static_cast<uint32_t>(*number);
        l.points = std::move(*points);
        if (const std::string* name = pairs.Find(kName)) {
            l.name = *name;
        }
        if (const std::string* unit = pairs.Find(kUnit)) {
            l.unit = *unit;
        }
        file.lines.push_back(std::move(l));
    });
    if (!file.errors.empty()) {
        file.lines.clear();
    }
    return file;
}

// --- QMT_Display --------------------------------------------------------------

bool IsDisplayParameter(uint32_t number) {
    // Matches a parameter number against the selector of each display field; for example 6080 is a
    // display parameter.
    return std::any_of(
        std::begin(kDisplaySettings), std::end(kDisplaySettings),
        [number](const auto& f) { return static_cast<uint32_t>(f.selector) == number; });
}

std::vector<std::string> DisplayFileLines(const DisplaySettings& display) {
    // The display file has no count line: the settings follow in table order, then the labels in
    // kDisplayLabelKeys order.
    std::vector<std::string> lines = {common::HeaderLine(kDisplayFileType)};
    for (const auto& f : kDisplaySettings) {
        lines.push_back(common::PairText(f.key, SettingValueText(f.hex, f.get(display))));
    }
    for (size_t i = 0; i < kDisplayLabelKeys.size(); ++i) {
        lines.push_back(common::PairText(kDisplayLabelKeys[i], display.labels[i]));
    }
    return lines;
}

DisplayFile ReadDisplayFile(const std::vector<std::string>& lines) {
    DisplayFile file;
    Refusals refuse(file.errors);
    if (!HeaderOk(lines, kDisplayFileType, refuse)) {
        return file;
    }
    // Settings come first in this list and labels after, so an index below
    // std::size(kDisplaySettings) names a setting and the rest map to label indexes.
    std::vector<std::string_view> keys;
    for (const auto& f : kDisplaySettings) {
        keys.push_back(f.key);
    }
    keys.insert(keys.end(), kDisplayLabelKeys.begin(), kDisplayLabelKeys.end());
    // Holds the line where each key first appeared; since item lines start at 2, 0 can only mean
    // "not seen yet".
    std::vector<size_t> seenAt(keys.size(), 0);
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t lineNo = i + 1;
        const common::LinePairs pairs = common::PairsOfLine(lines[i]);
        if (pairs.junk) {
            refuse(lineNo, "", "not a line of Key=<Value> pairs");
            continue;
        }
        for (const std::string& key : pairs.duplicates) {
            refuse(lineNo, key, "given twice");
        }
        // One line may carry several keys, and each is handled on its own.
        for (const auto& pair : pairs.pairs) {
            const std::string& key = pair.first;
            const std::string& value = pair.second;
            const auto k = std::find_if(keys.begin(), keys.end(), [&key](std::string_view s) {
                return common::SameKey(key, s);
            });
            if (k == keys.end()) {
                refuse(lineNo, key, "unknown key");
                continue;
            }
            const size_t at = static_cast<size_t>(k - keys.begin());
            if (seenAt[at] != 0) {
                refuse(lineNo, *k,
                       "given twice (first on line " + std::to_string(seenAt[at]) + ")");
                continue;
            }
            seenAt[at] = lineNo;
            if (at < std::size(kDisplaySettings)) {
                // ReadSetting looks the key up again in this line's pairs, so its errors carry
                // this line number.
                ReadSetting(kDisplaySettings[at], pairs, lineNo, file.display, refuse);
                continue;
            }
            const size_t label = at - std::size(kDisplaySettings);
            // A label that is too long or has control bytes is refused and the label keeps its
            // default empty text.
            if (value.size() > link::kLabelSize) {
                refuse(lineNo, *k,
                       std::to_string(value.size()) + " bytes; the display holds " +
                           std::to_string(link::kLabelSize));
            } else if (!common::PrintableText(value)) {
                refuse(lineNo, *k, "holds control bytes");
            } else {
                file.display.labels[label] = value;
            }
        }
    }
    for (size_t at = 0; at < keys.size(); ++at) {
        if (seenAt[at] == 0) {
            refuse(0, keys[at], "missing");
        }
    }
    // On any error the whole display is reset to its defaults.
    if (!file.errors.empty()) {
        file.display = {};
    }
    return file;
}

// --- QMT_DeviceSnapshot -------------------------------------------------------

namespace {

// Pairs a key with a pointer to the Manifest member it fills, so writer and reader share one
// table.
struct ManifestKey {
    const char* key;
    std::string Manifest::*text;
};
// Table order is the writing order; DeviceType must stay first because ReadManifest uses seenAt[0]
// as its slot.
constexpr ManifestKey kManifestTexts[] = {
    {"DeviceType", &Manifest::deviceType},
    {"SerialNumber", &Manifest::serialNumber},
    {"NickName", &Manifest::nickname},
    {"Firmware", &Manifest::firmware},
    {"Time", &Manifest::time},
    {"Tool", &Manifest::tool},
};
constexpr std::string_view kUserLevelKey = "UserLevel";
constexpr std::string_view kFileKey = "File";
constexpr std::string_view kShaKey = "SHA256";

// Accepts only letters, digits, '_', '-' and '.', which excludes any folder separator; "." and
// ".." and names longer than 255 bytes are refused.
bool PlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

// Exactly 64 characters, each a digit or a lower-case a to f.
bool Sha256Digits(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::vector<std::string> ManifestLines(const Manifest& m) {
    std::vector<std::string> lines = {common::HeaderLine(kManifestFileType)};
    for (const ManifestKey& k : kManifestTexts) {
        lines.push_back(common::PairText(k.key, m.*k.text));
        // UserLevel is not in the text table; it is written right after Firmware.
        if (k.text == &Manifest::firmware) {
            lines.push_back(common::PairText(kUserLevelKey, std::to_string(m.userLevel)));
        }
    }
    // One line per listed file with its File and SHA256 keys.
    for (const ManifestFile& f : m.files) {
        common::LineBuilder b;
        b.Add(kFileKey, f.name).Add(kShaKey, f.sha256);
        lines.push_back(b.Text());
    }
    return lines;
}

ManifestRead ReadManifest(const std::vector<std::string>& lines) {
    ManifestRead read;
    Refusals refuse(read.errors);
    if (!HeaderOk(lines, kManifestFileType, refuse)) {
        return read;
    }
    // One slot per text key plus a final slot for UserLevel, which is the index
    // std::size(kManifestTexts).
    std::vector<size_t> seenAt(std::size(kManifestTexts) + 1, 0);
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t lineNo = i + 1;
        const common::LinePairs pairs = common::PairsOfLine(lines[i]);
        if (pairs.junk) {
            refuse(lineNo, "", "not a line of Key=<Value> pairs");
            continue;
        }
        if (pairs.pairs.empty()) {
            continue;
        }
        for (const std::string& key : pairs.duplicates) {
            refuse(lineNo, key, "given twice");
        }
        // Any line with a File key is a file entry; other keys on it are refused as unknown, but
        // the entry is still checked.
        if (const std::string* name = pairs.Find(kFileKey)) {
            OnlyKnownKeys(pairs, {kFileKey, kShaKey}, lineNo, refuse);
            const std::string* sha = pairs.Find(kShaKey);
            // Only the first failing check of an entry is reported; names count as duplicates only
            // when they are exactly equal.
            if (!PlainFileName(*name)) {
                refuse(lineNo, kFileKey,
                       "'" + *name + "' is no plain file name (letters, digits, '_', '-', '.')");
            } else if (sha == nullptr) {
                refuse(lineNo, kShaKey, "missing");
            } else if (!Sha256Digits(*sha)) {
                refuse(lineNo, kShaKey, "not 64 lower-case hexadecimal digits");
            } else if (std::any_of(read.manifest.files.begin(), read.manifest.files.end(),
                                   [name](const ManifestFile& f) { return f.name == *name; })) {
                refuse(lineNo, kFileKey, *name + " is listed twice");
            } else {
                read.manifest.files.push_back({*name, *sha});
            }
            continue;
        }
        for (const auto& [key, value] : pairs.pairs) {
            // Starts at the one-past index, which is also the UserLevel slot, so a UserLevel key
            // uses that slot without a table entry.
            size_t at = std::size(kManifestTexts);
            for (size_t k = 0; k < std::size(kManifestTexts); ++k) {
                if (common::SameKey(key, kManifestTexts[k].key)) {
                    at = k;
                }
            }
            const bool level = common::SameKey(key, kUserLevelKey);
            if (at == std::size(kManifestTexts) && !level) {
                refuse(lineNo, key, "unknown key");
                continue;
            }
            if (seenAt[at] != 0) {
                refuse(lineNo, key,
                       "given twice (first on line " + std::to_string(seenAt[at]) + ")");
                continue;
            }
            seenAt[at] = lineNo;
            if (level) {
                // UserLevel must be a decimal in 0..255.
                const std::optional<int64_t> n = common::StrictDec(value, 0, 255);
                if (!n) {
                    refuse(lineNo, key, common::NumberReason(value, false, 0, 255));
                } else {
                    read.manifest.userLevel = static_cast<int>(*n);
                }
            } else if (!common::PrintableText(value)) {
                refuse(lineNo, key, "holds control bytes");
            } else {
                read.manifest.*kManifestTexts[at].text = value;
            }
        }
    }
    for (size_t k = 0; k < std::size(kManifestTexts); ++k) {
        if (seenAt[k] == 0) {
            refuse(0, kManifestTexts[k].key, "missing");
        }
    }
    // The last slot belongs to UserLevel.
    if (seenAt.back() == 0) {
        refuse(0, kUserLevelKey, "missing");
    }
    // A DeviceType refused for control bytes also stays empty, so it is reported here as well, at
    // the line where it appeared.
    if (read.manifest.deviceType.empty() && seenAt[0] != 0) {
        refuse(seenAt[0], "DeviceType", "empty");
    }
    // The manifest is returned as far as it was read, together with any errors.
    return read;
}

}  // namespace mzt::snapshot
