// The files of a device snapshot that have no page file of their own: the
// writable parameters (QMT_Parameters), the characteristic lines
// (QMT_CharLines), the display labels and settings (QMT_Display), and the
// snapshot's manifest (QMT_DeviceSnapshot) with a SHA-256 of every file.
// Each has one field table, one writer and one reader that checks the whole
// file and gives either its typed content or the errors (line, key,
// reason), as the readers of the page files do. What needs the device (its
// ranges, its point capacities) is checked when a snapshot is loaded.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/InputCheck.h"
#include "link/Catalog.h"

namespace mzt::snapshot {

using common::InputError;

// --- QMT_Parameters ---------------------------------------------------------

inline constexpr std::string_view kParametersFileType = "QMT_Parameters";

// One parameter: its number and value (read back), and for the reader of
// the file its name, unit and range (written, never read back).
struct ParameterSetting {
    uint32_t number = 0;
    int32_t value = 0;
    std::string name;
    std::string unit;
    int32_t minimum = 0;
    int32_t maximum = 0;
    bool operator==(const ParameterSetting&) const = default;
};

inline constexpr link::SettingField<ParameterSetting> kParameterSettings[] = {
    {"Number", link::Wire::kU16, 0, 0xFFFF, -1, false,
     [](const ParameterSetting& p) -> int64_t { return p.number; },
     [](ParameterSetting& p, int64_t v) { p.number = static_cast<uint32_t>(v); }},
    {"Value", link::Wire::kI32, INT32_MIN, INT32_MAX, -1, false,
     [](const ParameterSetting& p) -> int64_t { return p.value; },
     [](ParameterSetting& p, int64_t v) { p.value = static_cast<int32_t>(v); }},
};

// Header, "count=<n>", then per parameter Number, Value, Name, Unit, Min, Max.
std::vector<std::string> ParametersFileLines(const std::vector<ParameterSetting>& parameters);

struct ParametersFile {
    std::vector<ParameterSetting> parameters;  // in file order, numbers unique
    std::vector<InputError> errors;
    bool Ok() const { return errors.empty(); }
};
ParametersFile ReadParametersFile(const std::vector<std::string>& lines);

// --- QMT_CharLines ----------------------------------------------------------

inline constexpr std::string_view kCharLinesFileType = "QMT_CharLines";
// 0x80000000 is the device's "keep this coordinate": no point can hold it.
inline constexpr int32_t kLowestCoordinate = INT32_MIN + 1;

struct CharLineSetting {
    uint32_t number = 0;
    std::vector<link::CharPoint> points;  // the points in use
    // For the reader of the file: name, unit and the point capacity.
    std::string name;
    std::string unit;
    uint32_t capacity = 0;
    bool operator==(const CharLineSetting&) const = default;
};

// "x,y;x,y;..." and back; nullopt for anything but that form with 32-bit
// coordinates above 0x80000000.
std::string PointsText(const std::vector<link::CharPoint>& points);
std::optional<std::vector<link::CharPoint>> ParsePoints(std::string_view text);

// Header, "count=<n>", then per line Number, PointCount, Points, Name, Unit,
// Capacity.
std::vector<std::string> CharLinesFileLines(const std::vector<CharLineSetting>& lines);

struct CharLinesFile {
    std::vector<CharLineSetting> lines;
    std::vector<InputError> errors;
    bool Ok() const { return errors.empty(); }
};
CharLinesFile ReadCharLinesFile(const std::vector<std::string>& lines);

// --- QMT_Display --------------------------------------------------------------

inline constexpr std::string_view kDisplayFileType = "QMT_Display";

// The four display labels (custom label, aliases anticlockwise, stop,
// clockwise) and the display parameters.
struct DisplaySettings {
    std::array<std::string, 4> labels;
    std::array<int32_t, 8> parameters{};  // in kDisplaySettings order
    bool operator==(const DisplaySettings&) const = default;
};

inline constexpr std::array<const char*, 4> kDisplayLabelKeys = {"Label", "AliasAntiClockwise",
                                                                 "AliasStop", "AliasClockwise"};

// The display parameters: the key, the parameter number as the selector,
// and whether the file writes the value as a code (8 hexadecimal digits).
template <size_t I>
constexpr link::SettingField<DisplaySettings> DisplayParameter(const char* key, int number,
                                                               bool hex) {
    return {key,
            link::Wire::kI32,
            hex ? 0 : INT32_MIN,
            hex ? UINT32_MAX : INT32_MAX,
            number,
            hex,
            [](const DisplaySettings& d) -> int64_t { return d.parameters[I]; },
            [](DisplaySettings& d, int64_t v) { d.parameters[I] = static_cast<int32_t>(v); }};
}
inline constexpr link::SettingField<DisplaySettings> kDisplaySettings[] = {
    DisplayParameter<0>("Line1Source", 6080, true), DisplayParameter<1>("Line1Format", 6081, true),
    DisplayParameter<2>("Line1Unit", 6082, true),   DisplayParameter<3>("Line2Source", 6090, true),
    DisplayParameter<4>("Line2Format", 6091, true), DisplayParameter<5>("Line2Unit", 6092, true),
    DisplayParameter<6>("Contrast", 3020, false),   DisplayParameter<7>("Brightness", 3021, false),
};
// Whether parameter `number` belongs to the display file.
bool IsDisplayParameter(uint32_t number);

// Header, then one Key=<Value> line per setting and per label.
std::vector<std::string> DisplayFileLines(const DisplaySettings& display);

struct DisplayFile {
    DisplaySettings display;
    std::vector<InputError> errors;
    bool Ok() const { return errors.empty(); }
};
// Every key once; labels of at most 10 printable bytes.
DisplayFile ReadDisplayFile(const std::vector<std::string>& lines);

// The value of a setting as its file writes it.
std::string SettingValueText(bool hex, int64_t value);

// --- QMT_DeviceSnapshot -------------------------------------------------------

inline constexpr std::string_view kManifestFileType = "QMT_DeviceSnapshot";
inline constexpr std::string_view kManifestFileName = "SNAPSHOT.txt";

struct ManifestFile {
    std::string name;    // a plain file name in the snapshot's folder
    std::string sha256;  // 64 lower-case hexadecimal digits
    bool operator==(const ManifestFile&) const = default;
};

struct Manifest {
    std::string deviceType;
    std::string serialNumber;
    std::string nickname;
    std::string firmware;
    int userLevel = 0;
    std::string time;  // "YYYY-MM-DD hh:mm:ss", local
    std::string tool;  // the program and version that wrote it
    std::vector<ManifestFile> files;
    bool operator==(const Manifest&) const = default;
};

std::vector<std::string> ManifestLines(const Manifest& m);

struct ManifestRead {
    Manifest manifest;
    std::vector<InputError> errors;
    bool Ok() const { return errors.empty(); }
};
// Every identity key once; file names plain ("a.txt", no folder, no "..")
// and unique, each with a SHA-256 of 64 hexadecimal digits.
ManifestRead ReadManifest(const std::vector<std::string>& lines);

}  // namespace mzt::snapshot
