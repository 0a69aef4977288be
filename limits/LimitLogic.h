// The device's limit logic as the pages and mzt-cli handle it: texts of the
// limitator and multiplexer types, the single-field operations on one
// channel, and the two configuration files.
//
// Limitator field selectors: 0 limitA, 1 hystA, 2 limitB, 3 hystB, 4 inc,
// 5 dec, 6 max, 10 typ, 20 src. Multiplexer field selectors: 0 prio,
// 1 relT1, 2 relT2, 3 relCnt, 4 rel, 10 typ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/InputCheck.h"
#include "link/Catalog.h"
#include "link/Odi.h"

namespace mzt::limits {

inline constexpr int kChannels = 16;
inline constexpr int kRelays = 8;

enum LmtsSelector : int {
    kLmtsLimitA = 0,
    kLmtsHystA = 1,
    kLmtsLimitB = 2,
    kLmtsHystB = 3,
    kLmtsInc = 4,
    kLmtsDec = 5,
    kLmtsMax = 6,
    kLmtsTyp = 10,
    kLmtsSrc = 20,
};

enum LmuxSelector : int {
    kLmuxPrio = 0,
    kLmuxRelT1 = 1,
    kLmuxRelT2 = 2,
    kLmuxRelCnt = 3,
    kLmuxRel = 4,
    kLmuxTyp = 10,
};

inline constexpr std::string_view kLmtsFileType = "QMT_LimitatorsConfiguration";
inline constexpr std::string_view kLmtsFilePrefix = "LMTSCFG";
inline constexpr std::string_view kLmuxFileType = "QMT_LMultiplexerConfiguration";
inline constexpr std::string_view kLmuxFilePrefix = "LMXCFG";

// --- texts --------------------------------------------------------------------

// "Invalid" (any negative type), "Off", "Overrange", "Underrange", "Band",
// "Notch", and for 5 and above "Smørebrød(n)" in the Western code page.
std::string LmtsTypeText(int32_t typ);
// "IMG_LMTSTYPE1" .. "IMG_LMTSTYPE4", or "" for a type without diagram.
std::string LmtsTypeImage(int32_t typ);
// The type chooser rows for -1 to 4.
std::vector<std::string> LmtsTypeItems();

// "Invalid", "Off", "L-dominant", "H-dominant", "Smørebrød(n)".
std::string LmuxTypeText(int32_t typ);
// "??", "--", "LD", "HD", "??".
std::string LmuxShortText(int32_t typ);

// The bytes of a status block as "DIAG:(NNN) XX XX ..." after padding with
// zero bytes to `minimum`.
std::string DiagText(std::string block, size_t minimum);
// Low `bits` bits of `value` as binary digits, most significant first.
std::string BinaryText(uint32_t value, int bits);

// --- one field of a channel ---------------------------------------------------
// Selectors, names, widths and ranges come from the settings tables beside
// the records (kLmtsSettings, kLmuxSettings).

// The field of a record by selector; nullopt for an unknown selector.
std::optional<int64_t> LmtsField(const link::LMTS_CNL& c, int selector);
// Sets a field; false (and nothing changed) for an unknown selector or a
// value outside the field's range.
bool SetLmtsField(link::LMTS_CNL& c, int selector, int64_t value);
std::optional<int64_t> LmuxField(const link::LMUX_CNL& c, int selector);
bool SetLmuxField(link::LMUX_CNL& c, int selector, int64_t value);

// A number typed into a value dialog of a setting with `minimum`..`maximum`:
// read as decimal (or hexadecimal), nullopt when it does not fit in 32 bits
// (refused, never wrapped); otherwise limited to the range, with `limited`
// telling whether it had to be. A text that is no number reads as 0.
struct TypedValue {
    int64_t value = 0;
    int64_t typed = 0;
    bool limited = false;
};
std::optional<TypedValue> ReadTypedValue(std::string_view text, int64_t minimum, int64_t maximum,
                                         bool hex = false);
// The status bar texts of a refused and of a limited value.
std::string RefusedValueText(std::string_view name, std::string_view text, int64_t minimum,
                             int64_t maximum);
std::string LimitedValueText(std::string_view name, const TypedValue& v);

// Writes a whole channel; true when the device acknowledged it.
bool WriteLmtsChannel(link::Odi& odi, int channel, const link::LMTS_CNL& c);
bool WriteLmuxChannel(link::Odi& odi, int channel, const link::LMUX_CNL& c);

// Reads all limitator channels and gives one field of `channel`; 0 when the
// read failed, the channel is at or above the device's count or the
// selector is unknown.
int64_t ChannelField(link::Odi& odi, int channel, int selector);
// Reads all channels, replaces one field of `channel` and writes the channel
// back. Sends nothing (false) for a channel at or above the count or an
// unknown selector; otherwise true when the device acknowledged the write.
bool SetChannelField(link::Odi& odi, int channel, int selector, int64_t value);
// The same for the label (cut to 32 bytes on the wire).
bool SetChannelLabel(link::Odi& odi, int channel, const std::string& label);

// The multiplexer's counterparts.
bool SetMuxField(link::Odi& odi, int channel, int selector, int64_t value);
bool SetMuxLabel(link::Odi& odi, int channel, const std::string& label);
// Advances typ by one (3 and above, and negatives, become 0: -1 -> 0,
// 2 -> 0) and writes the channel.
bool CycleMuxType(link::Odi& odi, int channel);
int32_t NextMuxType(int32_t typ);

// --- configuration files ------------------------------------------------------

std::vector<std::string> LimitatorsFileLines(const link::LMTS_DATA& data);
std::vector<std::string> MultiplexerFileLines(const link::LMUX_DATA& data);

// A configuration file checked whole: the channels to write, by number in
// file order, or the reasons it is refused (then `channels` is empty).
template <class C>
struct ChannelFile {
    uint32_t count = 0;  // the file's count line
    std::vector<std::pair<int, C>> channels;
    std::vector<common::InputError> errors;
    bool Ok() const { return errors.empty(); }
};
// `lines` as read (CR, LF and CR LF line ends are all split by ReadLines);
// `deviceChannels` is the number of channels the device has (at most 16):
// the count line and every index must lie within it. Every setting of the
// table and the label must be present on every channel line and fit.
ChannelFile<link::LMTS_CNL> ReadLimitatorsFile(const std::vector<std::string>& lines,
                                               uint32_t deviceChannels = kChannels);
ChannelFile<link::LMUX_CNL> ReadMultiplexerFile(const std::vector<std::string>& lines,
                                                uint32_t deviceChannels = kChannels);

// Whether a channel read from the device holds the settings `wanted` (the
// live and derived fields are not compared; labels as the device shapes them).
bool SameSettings(const link::LMTS_CNL& device, const link::LMTS_CNL& wanted);
bool SameSettings(const link::LMUX_CNL& device, const link::LMUX_CNL& wanted);

using common::SettingChange;

// The settings of `channels` that differ from what `device` holds, channel
// by channel in file order, fields in file order, the label last.
std::vector<SettingChange> LmtsChanges(const link::LMTS_DATA& device,
                                       const std::vector<std::pair<int, link::LMTS_CNL>>& channels);
std::vector<SettingChange> LmuxChanges(const link::LMUX_DATA& device,
                                       const std::vector<std::pair<int, link::LMUX_CNL>>& channels);

using common::LoadReport;
LoadReport LoadLimitators(link::Odi& odi,
                          const std::vector<std::pair<int, link::LMTS_CNL>>& channels);
LoadReport LoadMultiplexer(link::Odi& odi,
                           const std::vector<std::pair<int, link::LMUX_CNL>>& channels);

}  // namespace mzt::limits
