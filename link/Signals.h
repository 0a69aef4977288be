// The two read-only tables that put names to the device's 32-bit signal
// codes, and the value formats that go with them.
//
// Signal catalogue: every signal source and sink the firmware knows, read
// from the tagged text resource "SIGNALPOOL_0001". Source list: the short
// table of measured values that the limit value, current output and display
// pages offer, read from the resource "RDV_LMTS_SOURCES", one row per source:
//
//   mask, format code, "unit", 0xSYMBOL, 0xDISPLAYFORMAT, [CODE], "label"
//
// Both are parsed again at every call; nothing is cached here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/TypedNumber.h"

namespace mzt::pages {

inline constexpr std::string_view kSignalCatalogueName = "SIGNALPOOL_0001";
inline constexpr std::string_view kSourceListName = "RDV_LMTS_SOURCES";
inline constexpr std::string_view kSignalFileType = "QMT_SignalSourceDefinition";

// Bit 28 of a code marks a signal sink (a value the device accepts).
inline constexpr uint32_t kSignalSinkBit = 0x10000000;
// Codes of the two pseudo-entries around the catalogue's own entries.
inline constexpr uint32_t kSignalOff = 0;
inline constexpr uint32_t kSignalUndefined = 0xFFFFFFFF;

// Value type numbers (also those of the fieldbus data map).
enum SignalType : int {
    kSignalTypeUnknown = -1,
    kSignalTypeS16 = 2,
    kSignalTypeS32 = 3,
    kSignalTypeU16 = 5,
    kSignalTypeU32 = 6,
};

struct SignalEntry {
    uint32_t code = 0;
    std::string label;
    std::string description;
    std::string unit;
    int type = kSignalTypeUnknown;

    bool operator==(const SignalEntry&) const = default;
};

// "SI16", "SI32", "UI16", "UI32"; "?" for any other number.
std::string_view SignalTypeName(int type);
// "S16", "S32", "U16", "U32" in any letter case; anything else gives -1.
int SignalTypeOf(std::string_view text);
// Eight upper-case hexadecimal digits.
std::string SignalCodeText(uint32_t code);
inline bool IsSignalSink(uint32_t code) {
    return (code & kSignalSinkBit) != 0;
}

// --- Signal catalogue ----------------------------------------------------------

// The built-in catalogue: "Off", the resource's entries in file order,
// "Undefined".
std::vector<SignalEntry> LoadSignalCatalogue();
// The same from a catalogue text. An empty text stands for a missing
// resource and is replaced by the fallback catalogue (one entry,
// "Nulldevice"). A text of one line or less after comment removal, or whose
// first line does not name the file type, gives only "Off" and "Undefined".
// A line with an empty label adds no entry.
std::vector<SignalEntry> LoadSignalCatalogueText(std::string_view text);

// One chooser text per entry: "[CODE] label", with " (SI32)" and the like
// appended when `withType` is set and the type is above 0.
std::vector<std::string> SignalChooserTexts(const std::vector<SignalEntry>& entries, bool withType);
std::string SignalChooserText(const SignalEntry& entry, bool withType);

// The entries, in order, that pass the chooser filter: direction (sources:
// bit 28 clear, sinks: bit 28 set), then the search text (contained in the
// label, case ignored), then the widths (16-bit types 2 and 5, 32-bit types
// 3 and 6; an unknown type only passes when both widths are wanted). The
// entries with codes 0 and 0xFFFFFFFF always pass.
std::vector<SignalEntry> FilterSignals(const std::vector<SignalEntry>& entries, bool sources,
                                       bool sinks, bool want16, bool want32,
                                       std::string_view search);

// The first entry in list order with this code, or nullptr.
const SignalEntry* FindSignal(const std::vector<SignalEntry>& entries, uint32_t code);

// --- Source list ---------------------------------------------------------------

struct SourceEntry {
    uint32_t mask = 0;           // bit n: offered in operating mode n
    int format = 9900;           // value format code
    std::string unit;            // shown beside the value
    uint32_t unitSymbol = 0;     // three display characters, first in the high byte
    uint32_t displayFormat = 0;  // format word of the device's display
    uint32_t code = 0;           // signal code
    std::string label;           // chooser text
    std::string line;            // the row as it stands in the list
    std::string row;             // the row without its mask column

    bool operator==(const SourceEntry&) const = default;
};

struct SourceFormatInfo {
    int format = 9900;
    std::string unit;
    bool operator==(const SourceFormatInfo&) const = default;
};

struct SourceDisplayInfo {
    uint32_t format = 0;
    uint32_t unitSymbol = 0xFEFEFE;
    bool operator==(const SourceDisplayInfo&) const = default;
};

// True when the mask offers its row in operating mode `mode` (the bit of the
// mode's low five bits).
bool SourceOffered(uint32_t mask, int32_t mode);

// A source list text taken apart. Rows with fewer than seven columns are left
// out; a mask that is not a decimal number reads as 0 (offered in no mode).
class SourceList {
  public:
    SourceList() = default;
    explicit SourceList(std::string_view text);
    // The built-in list, read from the resource now.
    static SourceList Builtin();

    // Every row in list order (taken out of a temporary list by value, so
    // that `for (auto& r : SourceList::Builtin().AllRows())` stays valid).
    const std::vector<SourceEntry>& AllRows() const& { return rows_; }
    std::vector<SourceEntry> AllRows() && { return std::move(rows_); }

    // The rows offered in `mode`: rows containing any exclusion text (case
    // ignored, empty texts ignored) are dropped first, then rows whose mask
    // leaves the mode out.
    std::vector<SourceEntry> Rows(int32_t mode,
                                  const std::vector<std::string>& exclusions = {}) const;
    // The same as texts: each row without its mask column, or only the
    // labels (without quotes) with `labelsOnly`.
    std::vector<std::string> Load(int32_t mode, const std::vector<std::string>& exclusions,
                                  bool labelsOnly) const;
    // Format code and unit of the offered row with this code (bit 31 of the
    // code ignored); 9900 and "" for code 0 or a code no offered row has.
    SourceFormatInfo Format(int32_t mode, uint32_t code) const;
    // Display format and unit symbol likewise; 0 and 0xFEFEFE by default.
    SourceDisplayInfo Display(int32_t mode, uint32_t code) const;

  private:
    std::vector<SourceEntry> rows_;
};

// The operations over the built-in list, read anew at each call.
std::vector<std::string> LoadSources(int32_t mode, const std::vector<std::string>& exclusions,
                                     bool labelsOnly);
SourceFormatInfo SourceFormat(int32_t mode, uint32_t code);
SourceDisplayInfo SourceDisplay(int32_t mode, uint32_t code);

// Position of the row with this code in a loaded list (rows as LoadSources
// returns them without `labelsOnly`, or as entries), or -1 when there is none
// or `known` is false.
int SourceIndex(uint32_t code, bool known, const std::vector<std::string>& rows);
int SourceIndex(uint32_t code, bool known, const std::vector<SourceEntry>& rows);

// --- Value formats ---------------------------------------------------------------
// 99xx codes come from the source list; other codes are parameter numbers
// that carry their own format (3608/3609 three decimals, 3958/3959 and 6062
// one decimal); any other code is a plain integer.

// Decimals shown for a format code (0 for integers), or -1 for the codes
// shown as words (9909, 9990, 9991).
int ShownDecimals(int formatCode);
// Decimals with which typed text is read back as fixed point, or -1 for the
// codes that read it as a plain integer. (Format 9900 reads "12,7" as 12,
// while an integer code reads it as 0.)
int ReadDecimals(int formatCode);

std::string FormatValue(int formatCode, int32_t value);
// A typed text read back by its format code; nullopt when the number does
// not fit in 32 bits (refused, never wrapped). A text that is no number
// reads as 0.
std::optional<int32_t> ParseValue(int formatCode, std::string_view text);

// The form a typed value of this format code is read in (see
// common::ReadTypedNumber): fixed point with ReadDecimals digits, or a whole
// number; any signed 32-bit value.
common::NumberField ValueField(int formatCode);

// Fixed point text with `decimals` digits after the point: "," counts as
// ".", further digits are cut, missing ones are zero; nullopt as above.
std::optional<int32_t> ParseFixedPoint(std::string_view text, int decimals);

}  // namespace mzt::pages
