// Parameter, characteristic-line, error and event commands.
//
//   cmd/sub       wrapper        request -> answer
//   0x50/0x0000   ParmCount      -                      -> U16
//   0x50/0x0001   ParmRead       U16 index or code      -> PARM_DATA
//   0x50/0x0002   ParmWrite      U16 index or code, U16 access level, I32 value
//                                                       -> I32 value held afterwards
//                 ParmWriteHeld                         ParmWrite, the answer as a record
//                 ParmWriteAccepted                     ParmWrite, true when the device took it
//   0x50/0x0004   ParmChanged    -                      -> U16 (0xFFFF nothing changed)
//   0x51/0x0000   CharCount      -                      -> U16
//   0x51/0x0001   CharRead       U16 index or code      -> CHAR_DATA
//   0x51/0x0002   CharWrite      U16 index or code, U16 0, U16 points in use, U16 0,
//                                U16 0, U16 access level, point block -> U8 accepted
//   0x51/0x0003   CharDefault    U16 index or code, U16 1
//   0x51/0x0004   CharChanged    -                      -> U16
//   0x52/0x0000   ErroCount      -                      -> U16
//   0x52/0x0001   ErroRead       U16 index or code      -> ERRO_DATA
//   0x52/0x0003   ErroChanged    -                      -> U16 (0x7FFF all, else position)
//   0x52/0x0004   ErroText       U16 error code         -> counted text, unshaped
//   0x53/0x0002   EventWrite     I32 type, U32 value 1, U32 value 2
//   0x53/0x0004   EventChanged   -                      -> U16
//
// Index or code: the device takes a selector below its item count as a
// position in its list and any other value as an item number.
// Access level: 1 when the program's user level is below 3, otherwise 3.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/Catalog.h"
#include "link/Odi.h"

namespace mzt::link {

inline constexpr uint32_t kNothingChanged = 0xFFFF;
inline constexpr uint32_t kErroAllChanged = 0x7FFF;
// Points-in-use value that leaves the device's count unchanged.
inline constexpr uint16_t kCharKeepPointCount = 0xFFFF;
// Coordinate that leaves the device's value unchanged.
inline constexpr uint32_t kCharKeepCoordinate = 0x80000000;
// Largest point block that still fits into one request frame.
inline constexpr size_t kCharMaxPointBlock = 65535 - 8 - 12;
// The event-log check-point of the SD card page.
inline constexpr int32_t kCheckpointEventType = -8;

uint32_t ParmCount(Odi& odi);
Reply<PARM_DATA> ParmRead(Odi& odi, uint16_t indexOrCode);
// The answer of ParmWrite: the value the device holds afterwards.
struct PARM_HELD {
    int32_t value = 0;

    template <class V>
    static void Fields(V& v) {
        v.Int(&PARM_HELD::value, "value", Wire::kI32);
    }

    bool operator==(const PARM_HELD&) const = default;
};
Reply<PARM_HELD> ParmWriteHeld(Odi& odi, uint16_t indexOrCode, uint16_t accessLevel, int32_t value);
// The value the device holds afterwards (0 when no answer came).
int32_t ParmWrite(Odi& odi, uint16_t indexOrCode, uint16_t accessLevel, int32_t value);
// ParmWrite with the success test: true only when the device answered and
// now holds `value`. Unlike comparing ParmWrite's result, a refused or
// failed write of 0 does not count as taken. `held` receives the value read
// back (0 without an answer).
bool ParmWriteAccepted(Odi& odi, uint16_t indexOrCode, uint16_t accessLevel, int32_t value,
                       int32_t* held = nullptr);
uint32_t ParmChanged(Odi& odi);

uint32_t CharCount(Odi& odi);
Reply<CHAR_DATA> CharRead(Odi& odi, uint16_t indexOrCode);
// Sends `pointBlock` (8 bytes per point) as it is. A block that would make
// the request frame larger than 65535 bytes is refused without sending and
// gives false. True when the device answers non-zero.
bool CharWrite(Odi& odi, uint16_t indexOrCode, uint16_t pointsInUse, uint16_t accessLevel,
               std::string_view pointBlock);
// The whole point table of `line` (CharWholeTable) with its points in use.
bool CharWrite(Odi& odi, const CHAR_DATA& line, uint16_t accessLevel);
WriteStatus CharDefault(Odi& odi, uint16_t indexOrCode);
uint32_t CharChanged(Odi& odi);

uint32_t ErroCount(Odi& odi);
Reply<ERRO_DATA> ErroRead(Odi& odi, uint16_t indexOrCode);
uint32_t ErroChanged(Odi& odi);
// The error's text; empty when the device has none.
std::string ErroText(Odi& odi, uint16_t code);
// "-Undefined(0x" + code as four uppercase hex digits + ")-".
std::string ErroUndefinedText(uint16_t code);
// ErroText, or ErroUndefinedText when the answer is empty.
std::string ErroTextOrUndefined(Odi& odi, uint16_t code);

WriteStatus EventWrite(Odi& odi, int32_t type, uint32_t value1, uint32_t value2);
uint32_t EventChanged(Odi& odi);

}  // namespace mzt::link
