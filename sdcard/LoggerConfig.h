// The data logger's configuration: the table of logger entries (which
// signal, how, onto which track), its grid texts, the configuration file
// QMT_LoggerConfiguration, and reading and writing it on the device.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/InputCheck.h"
#include "link/Odi.h"
#include "link/Signals.h"
#include "sdcard/CardJob.h"

namespace mzt::sdcard {

inline constexpr uint32_t kLoggerEventBit = 1u << 29;
inline constexpr uint32_t kLoggerDiffBit = 1u << 31;
inline constexpr uint32_t kLoggerSignalMask = 0x10FFFFFF;

struct LoggerEntry {
    uint32_t code = 0;  // 0: empty
    uint32_t track = 0;
    bool known = true;  // false: the device's answer was missing or short
    bool operator==(const LoggerEntry&) const = default;
};

// Grid columns: Idx, Code, M, D, T, Label, Interval, C.
inline constexpr int kLoggerColumns = 8;
struct LoggerColumn {
    const char* title;
    int width;
};
inline constexpr std::array<LoggerColumn, kLoggerColumns> kLoggerGridColumns = {{
    {"Idx", 25},
    {"Code", 60},
    {"M", 20},
    {"D", 20},
    {"T", 20},
    {"Label", 234},
    {"Interval", 45},
    {"C", 20},
}};
using LoggerRow = std::array<std::string, kLoggerColumns>;

// "59s", "1min", "2h" (at most 24h).
std::string LoggerPeriodText(uint32_t seconds);
// The event chooser: "None", "(E0) Custom", then "(E1) 10s" ... from the
// device's event periods.
std::vector<std::string> LoggerEventTexts(const std::vector<uint32_t>& periods);

// The row of entry `index` (the C column empty); `signalTexts` are the
// signal chooser's texts ("[CODE] label (type)").
LoggerRow LoggerRowText(uint32_t index, const LoggerEntry& e,
                        const std::vector<std::string>& signalTexts,
                        const std::vector<std::string>& eventTexts);

// The chooser item (index) of a code: the first whose code agrees in the
// bits of kLoggerSignalMask, else 0.
int LoggerSignalItem(uint32_t code, const std::vector<std::string>& signalTexts);

// The signal chooser's texts: the catalogue's sources that pass the width
// boxes and the search text, with their type names.
std::vector<std::string> LoggerSignalTexts(const std::vector<pages::SignalEntry>& catalogue,
                                           bool want16, bool want32, std::string_view search);
// The grid rows of a table read from the device.
std::vector<LoggerRow> LoggerRows(const std::vector<LoggerEntry>& entries,
                                  const std::vector<std::string>& signalTexts,
                                  const std::vector<std::string>& eventTexts);

// The configuration file's lines (header first) of the rows whose code is
// not 0; only the header when none is.
std::vector<std::string> LoggerConfigLines(const std::vector<LoggerRow>& rows);
// A configuration file checked whole: entry i is the i-th line after the
// header (a code of 0 leaves that entry empty), or the reasons it is
// refused (then `entries` is empty). Every entry line carries Code (at most
// 8 hexadecimal digits) and Target (0 or 1); blank lines may only end the
// file; a device holds at most `maxEntries` entries.
struct LoggerConfigFile {
    std::vector<LoggerEntry> entries;
    std::vector<common::InputError> errors;
    bool Ok() const { return errors.empty(); }
};
LoggerConfigFile ReadLoggerConfigFile(const std::vector<std::string>& lines,
                                      uint32_t maxEntries = 0xFFFF);

// What loading `entries` would change on a device holding `device` (a
// load replaces the whole configuration): per entry index, Code and Target
// (the target only of entries that hold a code).
std::vector<common::SettingChange> LoggerChanges(const std::vector<LoggerEntry>& device,
                                                 const std::vector<LoggerEntry>& entries);

// The filter codes of a read-out: the Code column of every row marked in
// its C column, whose code is not 0.
std::vector<std::string> LoggerFilterCodes(const std::vector<LoggerRow>& rows);

// Reads the device's configuration: entry i is asked when fewer than the
// used count were found so far and the bit mask (when not empty) has bit i;
// the others are empty.
std::vector<LoggerEntry> ReadLoggerEntries(link::Odi& odi, CardJob& job);

// Replaces the device's configuration: clears it and writes every non-empty
// entry at its index, stopping at the first write the device does not
// acknowledge. `written` (when given) gets the acknowledged indexes. True
// when every write was acknowledged and nobody stopped it.
bool WriteLoggerEntries(link::Odi& odi, CardJob& job, const std::vector<LoggerEntry>& entries,
                        std::vector<int>* written = nullptr);
// WriteLoggerEntries, then the configuration read back and compared with
// `entries`: onDevice and differing name the non-empty entries, and any
// entry that should be empty but is not counts as differing.
common::LoadReport LoadLoggerEntries(link::Odi& odi, CardJob& job,
                                     const std::vector<LoggerEntry>& entries);

}  // namespace mzt::sdcard
