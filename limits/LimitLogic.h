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

// The field of a record by selector; nullopt for an unknown selector.
std::optional<int64_t> LmtsField(const link::LMTS_CNL& c, int selector);
// Sets a field; false for an unknown selector.
bool SetLmtsField(link::LMTS_CNL& c, int selector, int64_t value);
std::optional<int64_t> LmuxField(const link::LMUX_CNL& c, int selector);
bool SetLmuxField(link::LMUX_CNL& c, int selector, int64_t value);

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

// A configuration file read back: the channels by number. `error` is set
// (and nothing taken) when the file type is wrong or a channel line names
// no channel 0..15.
template <class C>
struct LoadedChannels {
    std::string error;
    std::vector<std::pair<int, C>> channels;
    bool Ok() const { return error.empty(); }
};
LoadedChannels<link::LMTS_CNL> ReadLimitatorsFile(const std::vector<std::string>& lines);
LoadedChannels<link::LMUX_CNL> ReadMultiplexerFile(const std::vector<std::string>& lines);

}  // namespace mzt::limits
