// Checking a whole input file before anything of it goes to a device: the
// errors a reader reports (line, key, reason), strict number readings that
// refuse instead of wrapping, and the pairs of one line with their keys as
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mzt::common {

// One reason why an input is refused. `line` counts from 1 (0: the file as a
// whole); `key` is the key as the file writes it (empty: the line as a whole).
struct InputError {
    size_t line = 0;
    std::string key;
    std::string reason;
    bool operator==(const InputError&) const = default;
};

// Keys are compared with case ignored, as the file readers always did.
bool SameKey(std::string_view a, std::string_view b);

// "line 4, key limitA: 70000 is outside 1..30000"; without line or key
// those parts are left out.
std::string InputErrorText(const InputError& e);

// A decimal number: an optional "-" or "+", then digits only, within
// minimum..maximum. nullopt for anything else (empty, junk, beyond 64 bits).
std::optional<int64_t> StrictDec(std::string_view text, int64_t minimum, int64_t maximum);
// Hexadecimal digits only (an optional "0x" prefix), at most 8 of them,
// within 0..maximum.
std::optional<int64_t> StrictHex(std::string_view text, int64_t maximum);

// The reason a number text is refused for a field of minimum..maximum:
// "'x' is not a number", "70000 is outside 1..30000".
std::string NumberReason(std::string_view text, bool hex, int64_t minimum, int64_t maximum);

// The pairs of one line as the file writes them: key (as written, spaces
// removed) and value, in order. Duplicate keys (case ignored) are reported
// in `duplicates`; text that is no pair makes `junk` true.
struct LinePairs {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> duplicates;
    bool junk = false;
    // The value of `key` (case ignored), or nullptr.
    const std::string* Find(std::string_view key) const;
};
LinePairs PairsOfLine(std::string_view line);

// True when every byte of `text` is a printable character of the Western
// code page (no control bytes, no 0x7F, no 0xFF).
bool PrintableText(std::string_view text);

// One setting that a load would change: the entry (channel) number, the
// key as the file writes it, and the values on the device and in the file
// as the file writes them.
struct SettingChange {
    int channel = 0;
    std::string key;
    std::string device;
    std::string file;
    bool operator==(const SettingChange&) const = default;
};

// The changes as lines for a confirmation: "channel 3: limitA 1540 -> 1600"
// (`unit` names the numbered thing), at most `maxLines` of them and then
// "... and N more".
std::string ChangesText(const std::vector<SettingChange>& changes, std::string_view unit,
                        size_t maxLines);
// The errors of a refused file for a message: "FILE:" and one error per line.
std::string InputErrorsText(const std::string& file, const std::vector<InputError>& errors,
                            size_t maxLines);

// What a load did: the entries (channels) whose write the device
// acknowledged, in order, and, when they could be read back afterwards,
// which of them hold what the file says. A load stops at the first write
// that fails.
struct LoadReport {
    std::vector<int> written;     // acknowledged
    std::vector<int> notWritten;  // not sent or not acknowledged
    bool readBack = false;        // read after writing
    std::vector<int> onDevice;    // read back holding the file's settings
    std::vector<int> differing;   // read back holding something else
    bool Complete() const { return readBack && notWritten.empty() && differing.empty(); }
};

}  // namespace mzt::common
