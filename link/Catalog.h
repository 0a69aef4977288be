// Records of the device command catalogue.
//
// Every record is a plain value with one declaration of its fields in wire
// order (`Fields`, see link/Record.h); the decoder, the minimum size, the
// Key=<Value> printer of mzt-cli and the dumps' field lists all follow from
// it. Integer fields are held as 32-bit values whatever their width on the
// wire; texts are 8-bit byte strings.
//
// Decode<R>(payload) tells whether the payload held the whole record; the
// wrappers in the Commands*.h headers (see link/Commands.h) return a
// Reply<R> that holds the record only when it did, else the zero record:
//
//   record           filled by
//   PARM_DATA        0x50/0x0001 ParmRead
//   CHAR_DATA        0x51/0x0001 CharRead
//   ERRO_DATA        0x52/0x0001 ErroRead
//   SYST_DATA        0x06/0x0000 SysRead
//   DIAG_DATA        0x06/0x0006 SysDiagText
//   RELY_DATA        0x0F/0x0000 RelayRead
//   STAT_DATA        0xC0/0x005C SysStatus
//   CARD_DATA        0xC0/0x003E CardInfo
//   SDCI_DATA        0x07/0x0043 SdcInfo
//   PartitionState   0x07/0x0040 SdcRead
//   SDC_BLOCK        0x07/0x0060 SdcBlockRead (DecodeSdcBlock)
//   SDCD_DATA        block 0 via SdcHeaderRead
//   DGRT_DATA        0x11/0x0000 DgrtRead
//   LMTS_DATA        0x12/0x0000 LmtsRead (AssembleLmtsData over several answers)
//   LMUX_DATA        0x14/0x0000 LmuxRead (AssembleLmuxData over several answers)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Payload.h"
#include "link/Record.h"

namespace mzt::link {

// The fixed 32-bit value the device wants with SdcFormat, SdcAdapt and the
// event-log check-point.
inline constexpr uint32_t kConfirmationKey = 0x2C6B93A5;

// Bytes of one characteristic line point: x, then y.
inline constexpr size_t kCharPointSize = 8;

// Fields whose layout depends on other fields of their record.
struct RELY_DATA;
struct SDCI_DATA;
struct DGRT_DATA;
struct LMTS_DATA;
struct LMUX_DATA;
// The three relay groups: each a count, then that many counted sub-payloads.
struct RelyGroups {
    static void Decode(RELY_DATA& d, FieldReader& in);
    static void List(const RELY_DATA& d, FieldSink& out);
};
// ByteCapacity = BlockSize x BlockCount, computed, not on the wire.
struct SdciCapacity {
    static void Decode(SDCI_DATA& d, FieldReader& in);
    static void List(const SDCI_DATA& d, FieldSink& out);
};
// `count` entries of `entrySize` bytes each.
struct DgrtEntries {
    static void Decode(DGRT_DATA& d, FieldReader& in);
    static void List(const DGRT_DATA& d, FieldSink& out);
};
// `count` channels, read on into further answers where the reader has them.
struct LmtsChannels {
    static void Decode(LMTS_DATA& d, FieldReader& in);
    static void List(const LMTS_DATA& d, FieldSink& out);
};
struct LmuxChannels {
    static void Decode(LMUX_DATA& d, FieldReader& in);
    static void List(const LMUX_DATA& d, FieldSink& out);
};

// ---------------------------------------------------------------------------
// Parameters, characteristic lines, errors

struct PARM_DATA {
    uint32_t code = 0;      // parameter number
    uint32_t position = 0;  // position in the device's parameter list
    int32_t value = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t defaultValue = 0;  // factory value
    std::string name;          // plain label
    std::string description;   // plain label
    std::string unit;          // plain label
    uint32_t flags = 0;        // 0x20 protected, 0x40 unsinkable
    uint32_t address = 0;
    uint32_t arrayIndex = 0;

    template <class V>
    static void Fields(V& v) {
        v.Int(&PARM_DATA::code, "code", Wire::kU16);
        v.Int(&PARM_DATA::position, "position", Wire::kU16);
        v.Int(&PARM_DATA::value, "value", Wire::kI32);
        v.Int(&PARM_DATA::minimum, "minimum", Wire::kI32);
        v.Int(&PARM_DATA::maximum, "maximum", Wire::kI32);
        v.Int(&PARM_DATA::defaultValue, "defaultValue", Wire::kI32);
        v.Text(&PARM_DATA::name, "name", TextRule::kPlain);
        v.Text(&PARM_DATA::description, "description", TextRule::kPlain);
        v.Text(&PARM_DATA::unit, "unit", TextRule::kPlain);
        v.Int(&PARM_DATA::flags, "flags", Wire::kU8);
        v.Int(&PARM_DATA::address, "address", Wire::kU16);
        v.Int(&PARM_DATA::arrayIndex, "arrayIndex", Wire::kU16);
    }

    bool operator==(const PARM_DATA&) const = default;
};
inline constexpr uint32_t kParmFlagProtected = 0x20;
inline constexpr uint32_t kParmFlagUnsinkable = 0x40;

struct CHAR_DATA {
    uint32_t code = 0;      // line number
    uint32_t position = 0;  // position in the device's list of lines
    int32_t minimumX = 0;   // drawing range
    int32_t maximumX = 0;
    int32_t minimumY = 0;
    int32_t maximumY = 0;
    uint32_t flags = 0;               // bit 13 protected, bit 14 unsinkable
    uint32_t maximumPoints = 0;       // size of the point table
    uint32_t pointsInUse = 0;         // n
    Bytes currentPoints;              // n x (x I32, y I32)
    uint32_t defaultPointsCount = 0;  // m
    Bytes defaultPoints;              // m x (x I32, y I32)
    std::string name;                 // plain label
    std::string description;          // plain label
    std::string unit;                 // plain label

    template <class V>
    static void Fields(V& v) {
        v.Int(&CHAR_DATA::code, "code", Wire::kU16);
        v.Int(&CHAR_DATA::position, "position", Wire::kU16);
        v.Int(&CHAR_DATA::minimumX, "minimumX", Wire::kI32);
        v.Int(&CHAR_DATA::maximumX, "maximumX", Wire::kI32);
        v.Int(&CHAR_DATA::minimumY, "minimumY", Wire::kI32);
        v.Int(&CHAR_DATA::maximumY, "maximumY", Wire::kI32);
        v.Int(&CHAR_DATA::flags, "flags", Wire::kI32);
        v.Int(&CHAR_DATA::maximumPoints, "maximumPoints", Wire::kU16);
        v.Table(&CHAR_DATA::pointsInUse, "pointsInUse", Wire::kU16, &CHAR_DATA::currentPoints,
                "currentPoints", kCharPointSize);
        v.Table(&CHAR_DATA::defaultPointsCount, "defaultPointsCount", Wire::kU16,
                &CHAR_DATA::defaultPoints, "defaultPoints", kCharPointSize);
        v.Text(&CHAR_DATA::name, "name", TextRule::kPlain);
        v.Text(&CHAR_DATA::description, "description", TextRule::kPlain);
        v.Text(&CHAR_DATA::unit, "unit", TextRule::kPlain);
    }

    bool operator==(const CHAR_DATA&) const = default;
};
inline constexpr uint32_t kCharFlagProtected = 1u << 13;
inline constexpr uint32_t kCharFlagUnsinkable = 1u << 14;

struct CharPoint {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const CharPoint&) const = default;
};
// Point i of a point table (8 bytes per point); (0, 0) when the table is
// shorter than 8i+8 bytes.
CharPoint CharPointAt(std::string_view table, size_t i);
// Smallest and largest x and y over the points in use; all 0 when none.
struct CharRange {
    int32_t minX = 0;
    int32_t maxX = 0;
    int32_t minY = 0;
    int32_t maxY = 0;

    bool operator==(const CharRange&) const = default;
};
CharRange CharPointRange(const CHAR_DATA& line);
// The current points padded with zero points to the whole table
// (maximumPoints positions): what a full save sends.
Bytes CharWholeTable(const CHAR_DATA& line);
// True when the current table equals the factory table byte for byte.
inline bool CharIsDefault(const CHAR_DATA& line) {
    return line.currentPoints == line.defaultPoints;
}

struct ERRO_DATA {
    uint32_t code = 0;
    uint32_t position = 0;
    uint32_t deltaPlus = 0;   // dS+
    uint32_t deltaMinus = 0;  // dS-
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    uint32_t warning = 0;
    uint32_t value = 0;
    uint32_t action = 0;
    uint32_t priority = 0;
    uint32_t maximumMemorised = 0;
    uint32_t count = 0;
    uint32_t range = 0;        // U8
    uint32_t warningFlag = 0;  // U8
    uint32_t state = 0;        // U8
    uint32_t trigger = 0;      // U8
    std::string label;         // plain label
    std::string text2;         // plain label
    std::string text3;         // plain label

    template <class V>
    static void Fields(V& v) {
        v.Int(&ERRO_DATA::code, "code", Wire::kU16);
        v.Int(&ERRO_DATA::position, "position", Wire::kU16);
        v.Int(&ERRO_DATA::deltaPlus, "deltaPlus", Wire::kU16);
        v.Int(&ERRO_DATA::deltaMinus, "deltaMinus", Wire::kU16);
        v.Int(&ERRO_DATA::minimum, "minimum", Wire::kU16);
        v.Int(&ERRO_DATA::maximum, "maximum", Wire::kU16);
        v.Int(&ERRO_DATA::warning, "warning", Wire::kU16);
        v.Int(&ERRO_DATA::value, "value", Wire::kU16);
        v.Int(&ERRO_DATA::action, "action", Wire::kU16);
        v.Int(&ERRO_DATA::priority, "priority", Wire::kU16);
        v.Int(&ERRO_DATA::maximumMemorised, "maximumMemorised", Wire::kU16);
        v.Int(&ERRO_DATA::count, "count", Wire::kU16);
        v.Int(&ERRO_DATA::range, "range", Wire::kU8);
        v.Int(&ERRO_DATA::warningFlag, "warningFlag", Wire::kU8);
        v.Int(&ERRO_DATA::state, "state", Wire::kU8);
        v.Int(&ERRO_DATA::trigger, "trigger", Wire::kU8);
        v.Text(&ERRO_DATA::label, "label", TextRule::kPlain);
        v.Text(&ERRO_DATA::text2, "text2", TextRule::kPlain);
        v.Text(&ERRO_DATA::text3, "text3", TextRule::kPlain);
    }

    bool operator==(const ERRO_DATA&) const = default;
};

// ---------------------------------------------------------------------------
// System

struct SYST_DATA {
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    int32_t long2 = 0;
    uint32_t word3 = 0;
    uint32_t boardRevision = 0;  // from 6 on: two temperatures
    uint64_t optionBits = 0;     // low U32 first on the wire
    uint32_t modelNumber = 0;    // e.g. 7710
    uint32_t hardwareId = 0;
    uint32_t word10 = 0;
    uint32_t word11 = 0;
    std::string firmwareVersion;  // unshaped
    std::string text2;            // unshaped
    std::string text3;            // unshaped
    std::string text4;            // unshaped
    std::string text5;            // unshaped
    std::string deviceType;       // unshaped
    std::string serialNumber;     // cleaned label
    std::string nickname;         // trimmed both sides, then cleaned label
    std::string text9;            // trimmed both sides

    template <class V>
    static void Fields(V& v) {
        v.Int(&SYST_DATA::word0, "word0", Wire::kU16);
        v.Int(&SYST_DATA::word1, "word1", Wire::kU16);
        v.Int(&SYST_DATA::long2, "long2", Wire::kI32);
        v.Int(&SYST_DATA::word3, "word3", Wire::kU16);
        v.Int(&SYST_DATA::boardRevision, "boardRevision", Wire::kU16);
        v.Int(&SYST_DATA::optionBits, "optionBits", Wire::kU64);  // low U32, then high U32
        v.Int(&SYST_DATA::modelNumber, "modelNumber", Wire::kU16);
        v.Int(&SYST_DATA::hardwareId, "hardwareId", Wire::kU32);
        v.Int(&SYST_DATA::word10, "word10", Wire::kU16);
        v.Int(&SYST_DATA::word11, "word11", Wire::kU16);
        v.Text(&SYST_DATA::firmwareVersion, "firmwareVersion", TextRule::kUnshaped);
        v.Text(&SYST_DATA::text2, "text2", TextRule::kUnshaped);
        v.Text(&SYST_DATA::text3, "text3", TextRule::kUnshaped);
        v.Text(&SYST_DATA::text4, "text4", TextRule::kUnshaped);
        v.Text(&SYST_DATA::text5, "text5", TextRule::kUnshaped);
        v.Text(&SYST_DATA::deviceType, "deviceType", TextRule::kUnshaped);
        v.Text(&SYST_DATA::serialNumber, "serialNumber", TextRule::kCleaned);
        v.Text(&SYST_DATA::nickname, "nickname", TextRule::kNickname);
        v.Text(&SYST_DATA::text9, "text9", TextRule::kTrimmed);
    }

    bool operator==(const SYST_DATA&) const = default;
};

struct DIAG_DATA {
    uint32_t t1000 = 0;  // ms
    uint32_t t100 = 0;   // ms
    uint32_t t50 = 0;    // ms
    uint32_t t10 = 0;    // us
    uint32_t tLoop = 0;  // ms
    uint32_t tDiag = 0;  // ms
    uint32_t nProf = 0;
    std::vector<uint32_t> profile;  // nProf values, ms
    uint32_t eepError = 0;
    uint32_t eepDetected = 0;
    uint32_t eepWriteCount = 0;
    uint32_t eepTimeOuts = 0;
    uint32_t eepCrossAccessReadCount = 0;
    uint32_t eepCrossAccessWriteCount = 0;
    uint32_t invalidTgmCount = 0;
    uint32_t invalidTgmCmd = 0;
    uint32_t invalidTgmSubCmd = 0;

    template <class V>
    static void Fields(V& v) {
        v.Int(&DIAG_DATA::t1000, "t1000", Wire::kU16);
        v.Int(&DIAG_DATA::t100, "t100", Wire::kU16);
        v.Int(&DIAG_DATA::t50, "t50", Wire::kU16);
        v.Int(&DIAG_DATA::t10, "t10", Wire::kU16);
        v.Int(&DIAG_DATA::tLoop, "tLoop", Wire::kU16);
        v.Int(&DIAG_DATA::tDiag, "tDiag", Wire::kU16);
        v.List(&DIAG_DATA::nProf, "nProf", Wire::kU16, &DIAG_DATA::profile, "profile", Wire::kU16);
        v.Int(&DIAG_DATA::eepError, "eepError", Wire::kU8);
        v.Int(&DIAG_DATA::eepDetected, "eepDetected", Wire::kU8);
        v.Int(&DIAG_DATA::eepWriteCount, "eepWriteCount", Wire::kU16);
        v.Int(&DIAG_DATA::eepTimeOuts, "eepTimeOuts", Wire::kU16);
        v.Int(&DIAG_DATA::eepCrossAccessReadCount, "eepCrossAccessReadCount", Wire::kU16);
        v.Int(&DIAG_DATA::eepCrossAccessWriteCount, "eepCrossAccessWriteCount", Wire::kU16);
        v.Int(&DIAG_DATA::invalidTgmCount, "invalidTgmCount", Wire::kU16);
        v.Int(&DIAG_DATA::invalidTgmCmd, "invalidTgmCmd", Wire::kU8);
        v.Int(&DIAG_DATA::invalidTgmSubCmd, "invalidTgmSubCmd", Wire::kU16);
    }

    bool operator==(const DIAG_DATA&) const = default;
};

// Relay state and configuration. The seven header words are named by their
// position on the wire: the third is the relay state mask and the sixth the
// override mask (bit r for relay r) as the multiplexer page uses them; the
// limit value page takes bit 7 of word2.
struct RELY_DATA {
    static constexpr size_t kGroupA = 8;
    static constexpr size_t kGroupB = 4;
    static constexpr size_t kGroupC = 8;
    // Fields of one group A entry (one per relay): U8, U8, U16, U16, U16,
    // U16, U16, I16. The multiplexer page's CNT is the fourth 16-bit field
    // and its IDX the fifth.
    static constexpr size_t kRelayCntField = 5;
    static constexpr size_t kRelayIdxField = 6;

    uint32_t byteB = 0;
    uint32_t byteA = 0;
    std::string name;  // unshaped
    bool enabled = false;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t relayStates = 0;  // third header word
    uint32_t word6 = 0;
    uint32_t word4 = 0;
    uint32_t overrideMask = 0;  // sixth header word
    uint32_t word7 = 0;
    uint32_t groupACount = 0;  // entries kept, 0..8
    std::array<std::array<int32_t, 8>, kGroupA> groupA{};
    uint32_t groupBCount = 0;  // 0..4
    std::array<std::array<uint32_t, 2>, kGroupB> groupB{};
    uint32_t groupCCount = 0;  // 0..8
    std::array<uint32_t, kGroupC> groupC{};

    template <class V>
    static void Fields(V& v) {
        v.Int(&RELY_DATA::byteB, "byteB", Wire::kU8);
        v.Int(&RELY_DATA::byteA, "byteA", Wire::kU8);
        v.Text(&RELY_DATA::name, "name", TextRule::kUnshaped);
        v.Int(&RELY_DATA::enabled, "enabled", Wire::kU8);
        v.Int(&RELY_DATA::word1, "word1", Wire::kU16);
        v.Int(&RELY_DATA::word2, "word2", Wire::kU16);
        v.Int(&RELY_DATA::relayStates, "relayStates", Wire::kU16);
        v.Int(&RELY_DATA::word6, "word6", Wire::kU16);
        v.Int(&RELY_DATA::word4, "word4", Wire::kU16);
        v.Int(&RELY_DATA::overrideMask, "overrideMask", Wire::kU16);
        v.Int(&RELY_DATA::word7, "word7", Wire::kU16);
        v.Hook(RelyGroups{});
    }

    bool operator==(const RELY_DATA&) const = default;
};

struct STAT_DATA {
    int32_t errorCode = 0;  // 0..1999 text error, 2000..9999 error table entry
    uint32_t word1 = 0;
    int32_t systemState = 0;  // 6, 7 OK; above 7 shutdown; below 6 starting
    uint32_t word3 = 0;
    int32_t lamp = 0;  // <0 red, 0 yellow, >0 green
    uint32_t operatingTime = 0;
    uint32_t upTime = 0;
    uint32_t loopTime = 0;  // TLoop
    uint32_t t1000 = 0;
    uint32_t t100 = 0;
    uint32_t t50 = 0;
    uint32_t t10 = 0;          // microseconds
    int32_t temperature0 = 0;  // tenths of a degree Celsius
    int32_t temperature1 = 0;
    std::array<uint32_t, 12> moduleStates{};  // [3] I/O cards, [9] fieldbus
    uint32_t sdCardState = 0;
    uint32_t moduleState13 = 0;  // unnamed
    uint32_t csubState = 0;      // communication sub-module
    uint32_t dgrtState = 0;
    uint32_t lmtsState = 0;
    uint32_t moduleState17 = 0;  // unnamed
    uint32_t lmuxState = 0;
    uint32_t moduleState19 = 0;  // unnamed

    uint32_t IoCardState() const { return moduleStates[3]; }
    uint32_t FieldbusState() const { return moduleStates[9]; }

    template <class V>
    static void Fields(V& v) {
        v.Int(&STAT_DATA::errorCode, "errorCode", Wire::kI16);
        v.Int(&STAT_DATA::word1, "word1", Wire::kU16);
        v.Int(&STAT_DATA::systemState, "systemState", Wire::kI16);
        v.Int(&STAT_DATA::word3, "word3", Wire::kU16);
        v.Int(&STAT_DATA::lamp, "lamp", Wire::kI8);
        v.Int(&STAT_DATA::operatingTime, "operatingTime", Wire::kU32);
        v.Int(&STAT_DATA::upTime, "upTime", Wire::kU32);
        v.Int(&STAT_DATA::loopTime, "loopTime", Wire::kU16);
        v.Int(&STAT_DATA::t1000, "t1000", Wire::kU16);
        v.Int(&STAT_DATA::t100, "t100", Wire::kU16);
        v.Int(&STAT_DATA::t50, "t50", Wire::kU16);
        v.Int(&STAT_DATA::t10, "t10", Wire::kU16);
        v.Int(&STAT_DATA::temperature0, "temperature0", Wire::kI16);
        v.Int(&STAT_DATA::temperature1, "temperature1", Wire::kI16);
        v.Ints(&STAT_DATA::moduleStates, "moduleStates", Wire::kU8);
        v.Skip(1);
        v.Int(&STAT_DATA::sdCardState, "sdCardState", Wire::kU8);
        v.Skip(1);
        v.Int(&STAT_DATA::moduleState13, "moduleState13", Wire::kU8);
        v.Int(&STAT_DATA::csubState, "csubState", Wire::kU8);
        v.Int(&STAT_DATA::dgrtState, "dgrtState", Wire::kU8);
        v.Int(&STAT_DATA::lmtsState, "lmtsState", Wire::kU8);
        v.Int(&STAT_DATA::moduleState17, "moduleState17", Wire::kU8);
        v.Int(&STAT_DATA::lmuxState, "lmuxState", Wire::kU8);
        v.Int(&STAT_DATA::moduleState19, "moduleState19", Wire::kU8);
    }

    bool operator==(const STAT_DATA&) const = default;
};
// Module state byte: bit 1 set means the module is present.
inline constexpr uint32_t kModulePresent = 0x02;

// One I/O card slot; the field names are those of the diagnostics dump.
struct CARD_DATA {
    uint32_t valu = 0;
    uint32_t filt = 0;
    uint32_t conv = 0;
    uint32_t oVal = 0;
    uint32_t oValOk = 0;
    uint32_t chrIdx = 0;
    struct Pt1 {
        uint32_t t = 0;
        uint32_t l = 0;
        template <class V>
        static void Fields(V& v) {
            v.Int(&Pt1::t, "t", Wire::kU16);
            v.Int(&Pt1::l, "l", Wire::kU32);
        }

        bool operator==(const Pt1&) const = default;
    } pt1;
    uint32_t stat = 0;
    uint32_t idExp = 0;
    uint32_t idFnd = 0;
    uint32_t idCal = 0;
    uint32_t calOk = 0;
    int32_t fixVal = 0;
    uint32_t offset = 0;
    int32_t appVal = 0;
    uint32_t appStat = 0;
    uint32_t phsIdx = 0;
    uint32_t mayMiss = 0;
    uint32_t calReq = 0;
    uint32_t errors = 0;
    int32_t altVal = 0;
    uint32_t altStat = 0;
    uint32_t cardType = 0;
    uint32_t diagBits = 0;
    uint32_t cardSerial = 0;
    uint32_t calibrationSerial = 0;
    int32_t limitLo = 0;
    int32_t limitHi = 0;
    uint32_t raw2 = 0;
    uint32_t fwVers = 0;
    uint32_t last = 0;  // the closing U8 without a name

    template <class V>
    static void Fields(V& v) {
        v.Int(&CARD_DATA::valu, "valu", Wire::kU16);
        v.Int(&CARD_DATA::filt, "filt", Wire::kU16);
        v.Int(&CARD_DATA::conv, "conv", Wire::kU16);
        v.Int(&CARD_DATA::oVal, "oVal", Wire::kU16);
        v.Int(&CARD_DATA::oValOk, "oValOk", Wire::kU8);
        v.Int(&CARD_DATA::chrIdx, "chrIdx", Wire::kU16);
        v.Nested(&CARD_DATA::pt1, "pt1");
        v.Int(&CARD_DATA::stat, "stat", Wire::kU8);
        v.Int(&CARD_DATA::idExp, "idExp", Wire::kU8);
        v.Int(&CARD_DATA::idFnd, "idFnd", Wire::kU8);
        v.Int(&CARD_DATA::idCal, "idCal", Wire::kU8);
        v.Int(&CARD_DATA::calOk, "calOk", Wire::kU8);
        v.Int(&CARD_DATA::fixVal, "fixVal", Wire::kI32);
        v.Int(&CARD_DATA::offset, "offset", Wire::kU16);
        v.Int(&CARD_DATA::appVal, "appVal", Wire::kI32);
        v.Int(&CARD_DATA::appStat, "appStat", Wire::kU8);
        v.Int(&CARD_DATA::phsIdx, "phsIdx", Wire::kU16);
        v.Int(&CARD_DATA::mayMiss, "mayMiss", Wire::kU8);
        v.Int(&CARD_DATA::calReq, "calReq", Wire::kU8);
        v.Int(&CARD_DATA::errors, "errors", Wire::kU8);
        v.Int(&CARD_DATA::altVal, "altVal", Wire::kI32);
        v.Int(&CARD_DATA::altStat, "altStat", Wire::kU8);
        v.Int(&CARD_DATA::cardType, "cardType", Wire::kU8);
        v.Int(&CARD_DATA::diagBits, "diagBits", Wire::kU16);
        v.Int(&CARD_DATA::cardSerial, "cardSerial", Wire::kU16);
        v.Int(&CARD_DATA::calibrationSerial, "calibrationSerial", Wire::kU16);
        v.Int(&CARD_DATA::limitLo, "limitLo", Wire::kI32);
        v.Int(&CARD_DATA::limitHi, "limitHi", Wire::kI32);
        v.Int(&CARD_DATA::raw2, "raw2", Wire::kU16);
        v.Int(&CARD_DATA::fwVers, "fwVers", Wire::kU16);
        v.Int(&CARD_DATA::last, "last", Wire::kU8);
    }

    bool operator==(const CARD_DATA&) const = default;
};

// ---------------------------------------------------------------------------
// SD card

struct SDCI_DATA {
    uint32_t Status = 0;
    uint32_t BlockSize = 0;
    uint32_t BlockCount = 0;
    uint32_t BlockShift = 0;
    uint32_t OCR = 0;
    Bytes CID;
    Bytes CSD;
    uint32_t IFC = 0;
    bool IsV200 = false;
    bool IsSDHC = false;
    bool CacheEnabled = false;
    uint32_t CacheBlock = 0;
    uint32_t CacheBlockRequest = 0;
    uint32_t RdCount = 0;
    uint32_t WrCount = 0;
    uint32_t RdErrorCount = 0;
    uint32_t WrErrorCount = 0;
    uint64_t ByteCapacity = 0;  // BlockSize x BlockCount

    template <class V>
    static void Fields(V& v) {
        v.Int(&SDCI_DATA::Status, "Status", Wire::kU8);
        v.Int(&SDCI_DATA::BlockSize, "BlockSize", Wire::kU16);
        v.Int(&SDCI_DATA::BlockCount, "BlockCount", Wire::kI32);
        v.Int(&SDCI_DATA::BlockShift, "BlockShift", Wire::kU8);
        v.Int(&SDCI_DATA::OCR, "OCR", Wire::kI32);
        v.Text(&SDCI_DATA::CID, "CID", TextRule::kBinary);
        v.Text(&SDCI_DATA::CSD, "CSD", TextRule::kBinary);
        v.Int(&SDCI_DATA::IFC, "IFC", Wire::kI32);
        v.Int(&SDCI_DATA::IsV200, "IsV200", Wire::kU8);
        v.Int(&SDCI_DATA::IsSDHC, "IsSDHC", Wire::kU8);
        v.Int(&SDCI_DATA::CacheEnabled, "CacheEnabled", Wire::kU8);
        v.Int(&SDCI_DATA::CacheBlock, "CacheBlock", Wire::kI32);
        v.Int(&SDCI_DATA::CacheBlockRequest, "CacheBlockRequest", Wire::kI32);
        v.Int(&SDCI_DATA::RdCount, "RdCount", Wire::kU16);
        v.Int(&SDCI_DATA::WrCount, "WrCount", Wire::kU16);
        v.Int(&SDCI_DATA::RdErrorCount, "RdErrorCount", Wire::kU16);
        v.Int(&SDCI_DATA::WrErrorCount, "WrErrorCount", Wire::kU16);
        v.Hook(SdciCapacity{});
    }

    bool operator==(const SDCI_DATA&) const = default;
};

struct PartitionState {
    uint32_t stat = 0;
    uint32_t blkSize = 0;
    uint32_t cfgBlks = 0;
    uint32_t cfgEntrySize = 0;
    uint32_t cfgMaxEntries = 0;
    uint32_t cfgSignalsCnt = 0;
    uint32_t signalIdx = 0;
    uint32_t cacheIdx = 0;
    uint32_t pBlkPtr0 = 0;
    uint32_t pBlkPtr1 = 0;
    uint32_t pBlks = 0;
    uint32_t dBlkPtr0 = 0;
    uint32_t dBlkPtr1 = 0;
    uint32_t dBlks = 0;
    uint32_t dBlksUsed = 0;
    uint32_t idxBlkPtr = 0;
    uint32_t cfgBlkPtr = 0;
    uint32_t rolBlkPtr = 0;
    uint32_t nxtBlk = 0;
    uint32_t nxtIdx = 0;
    uint32_t rolCnt = 0;
    uint32_t wrCnt = 0;
    uint32_t recSize = 0;

    template <class V>
    static void Fields(V& v) {
        using P = PartitionState;
        v.Int(&P::stat, "stat", Wire::kU8);
        v.Int(&P::blkSize, "blkSize", Wire::kU16);
        v.Int(&P::cfgBlks, "cfgBlks", Wire::kU16);
        v.Int(&P::cfgEntrySize, "cfgEntrySize", Wire::kU16);
        v.Int(&P::cfgMaxEntries, "cfgMaxEntries", Wire::kU16);
        v.Int(&P::cfgSignalsCnt, "cfgSignalsCnt", Wire::kU16);
        v.Int(&P::signalIdx, "signalIdx", Wire::kU16);
        v.Int(&P::cacheIdx, "cacheIdx", Wire::kU16);
        v.Int(&P::pBlkPtr0, "pBlkPtr0", Wire::kI32);
        v.Int(&P::pBlkPtr1, "pBlkPtr1", Wire::kI32);
        v.Int(&P::pBlks, "pBlks", Wire::kI32);
        v.Int(&P::dBlkPtr0, "dBlkPtr0", Wire::kI32);
        v.Int(&P::dBlkPtr1, "dBlkPtr1", Wire::kI32);
        v.Int(&P::dBlks, "dBlks", Wire::kI32);
        v.Int(&P::dBlksUsed, "dBlksUsed", Wire::kI32);
        v.Int(&P::idxBlkPtr, "idxBlkPtr", Wire::kI32);
        v.Int(&P::cfgBlkPtr, "cfgBlkPtr", Wire::kI32);
        v.Int(&P::rolBlkPtr, "rolBlkPtr", Wire::kI32);
        v.Int(&P::nxtBlk, "nxtBlk", Wire::kI32);
        v.Int(&P::nxtIdx, "nxtIdx", Wire::kI32);
        v.Int(&P::rolCnt, "rolCnt", Wire::kI32);
        v.Int(&P::wrCnt, "wrCnt", Wire::kI32);
        v.Int(&P::recSize, "recSize", Wire::kI32);
    }

    bool operator==(const PartitionState&) const = default;
};

// Answer of a block read: length code, the data bytes (512 when complete),
// check value. `answerSize` is the size of the whole answer (516 when
// complete), so callers can tell a short answer.
struct SDC_BLOCK {
    static constexpr size_t kDataSize = 512;
    static constexpr size_t kAnswerSize = 516;
    uint32_t lengthCode = 0;
    Bytes data;
    uint32_t check = 0;
    size_t answerSize = 0;

    template <class V>
    static void Fields(V& v) {
        v.Int(&SDC_BLOCK::lengthCode, "lengthCode", Wire::kU16);
        v.Fixed(&SDC_BLOCK::data, "data", kDataSize, TextRule::kBinary);
        v.Int(&SDC_BLOCK::check, "check", Wire::kU16);
    }

    bool operator==(const SDC_BLOCK&) const = default;
};

// Card header from the data bytes of block 0.
struct SDCD_DATA {
    static constexpr size_t kRestOffset = 152;
    std::array<std::string, 4> names;  // 4 x 32 bytes, padded name shape
    Bytes field8;                      // 8 bytes, unchanged
    std::array<int32_t, 4> values{};
    Bytes rest;  // data bytes 152..511

    template <class V>
    static void Fields(V& v) {
        v.Fixed(&SDCD_DATA::names, "names", 32, TextRule::kPadded);
        v.Fixed(&SDCD_DATA::field8, "field8", 8, TextRule::kBinary);
        v.Ints(&SDCD_DATA::values, "values", Wire::kI32);
        v.Fixed(&SDCD_DATA::rest, "rest", SDC_BLOCK::kDataSize - kRestOffset, TextRule::kBinary);
    }

    bool operator==(const SDCD_DATA&) const = default;
};

// ---------------------------------------------------------------------------
// Integrators, limitators, multiplexer

struct DGRT_ENTRY {
    uint32_t typ = 0;  // 0 none, 1 pulse, 2 gate
    bool ok = false;
    uint32_t flag = 0;
    uint32_t valueLow = 0;
    uint32_t valueHigh = 0;
    uint32_t weight = 0;
    uint32_t PrmL = 0;
    uint32_t PrmH = 0;
    uint32_t SubC = 0;

    uint64_t Value() const { return (static_cast<uint64_t>(valueHigh) << 32) | valueLow; }

    template <class V>
    static void Fields(V& v) {
        v.Int(&DGRT_ENTRY::typ, "typ", Wire::kU8);
        v.Int(&DGRT_ENTRY::ok, "ok", Wire::kU8);
        v.Int(&DGRT_ENTRY::flag, "flag", Wire::kU8);
        v.Int(&DGRT_ENTRY::valueLow, "valueLow", Wire::kI32);
        v.Int(&DGRT_ENTRY::valueHigh, "valueHigh", Wire::kI32);
        v.Int(&DGRT_ENTRY::weight, "weight", Wire::kU32);
        v.Int(&DGRT_ENTRY::PrmL, "PrmL", Wire::kI32);
        v.Int(&DGRT_ENTRY::PrmH, "PrmH", Wire::kI32);
        v.Int(&DGRT_ENTRY::SubC, "SubC", Wire::kI32);
    }

    bool operator==(const DGRT_ENTRY&) const = default;
};

struct DGRT_DATA {
    static constexpr size_t kMaxEntries = 32;
    uint32_t count = 0;  // entries taken, 0..32
    bool running = false;
    uint32_t entrySize = 0;
    std::array<DGRT_ENTRY, kMaxEntries> entries{};

    template <class V>
    static void Fields(V& v) {
        v.Clamped(&DGRT_DATA::count, "count", Wire::kU16, kMaxEntries);
        v.Int(&DGRT_DATA::running, "running", Wire::kU8);
        v.Int(&DGRT_DATA::entrySize, "entrySize", Wire::kU8);
        v.Hook(DgrtEntries{});
    }

    bool operator==(const DGRT_DATA&) const = default;
};

struct LMTS_CNL {
    int32_t typ = 0;   // I8
    uint32_t src = 0;  // signal code
    int32_t value = 0;
    int32_t limitA = 0;
    int32_t hystA = 0;
    int32_t a0 = 0;
    int32_t a1 = 0;
    int32_t limitB = 0;
    int32_t hystB = 0;
    int32_t b0 = 0;
    int32_t b1 = 0;
    uint32_t count = 0;
    uint32_t max = 0;
    uint32_t inc = 0;
    uint32_t dec = 0;
    uint32_t diagnosis = 0;
    std::string label;  // padded name shape

    template <class V>
    static void Fields(V& v) {
        v.Int(&LMTS_CNL::typ, "typ", Wire::kI8);
        v.Int(&LMTS_CNL::src, "src", Wire::kU32);
        v.Int(&LMTS_CNL::value, "value", Wire::kU32);
        v.Int(&LMTS_CNL::limitA, "limitA", Wire::kU32);
        v.Int(&LMTS_CNL::hystA, "hystA", Wire::kU32);
        v.Int(&LMTS_CNL::a0, "a0", Wire::kU32);
        v.Int(&LMTS_CNL::a1, "a1", Wire::kU32);
        v.Int(&LMTS_CNL::limitB, "limitB", Wire::kU32);
        v.Int(&LMTS_CNL::hystB, "hystB", Wire::kU32);
        v.Int(&LMTS_CNL::b0, "b0", Wire::kU32);
        v.Int(&LMTS_CNL::b1, "b1", Wire::kU32);
        v.Int(&LMTS_CNL::count, "count", Wire::kU16);
        v.Int(&LMTS_CNL::max, "max", Wire::kU16);
        v.Int(&LMTS_CNL::inc, "inc", Wire::kU16);
        v.Int(&LMTS_CNL::dec, "dec", Wire::kU16);
        v.Int(&LMTS_CNL::diagnosis, "diagnosis", Wire::kU8);
        v.Text(&LMTS_CNL::label, "label", TextRule::kPadded);
    }

    bool operator==(const LMTS_CNL&) const = default;
};

struct LMTS_DATA {
    static constexpr size_t kMaxChannels = 16;
    static constexpr size_t kHeaderSize = 9;
    uint32_t count = 0;        // 0..16
    uint32_t secondCount = 0;  // 0..16
    bool running = false;
    uint32_t notifications = 0;
    std::array<LMTS_CNL, kMaxChannels> channels{};

    template <class V>
    static void Fields(V& v) {
        v.Clamped(&LMTS_DATA::count, "count", Wire::kU16, kMaxChannels);
        v.Clamped(&LMTS_DATA::secondCount, "secondCount", Wire::kU16, kMaxChannels);
        v.Int(&LMTS_DATA::running, "running", Wire::kU8);
        v.Int(&LMTS_DATA::notifications, "notifications", Wire::kU32);
        v.Hook(LmtsChannels{});
    }

    bool operator==(const LMTS_DATA&) const = default;
};

struct LMUX_CNL {
    uint32_t state = 0;
    int32_t typ = 0;  // I16
    uint32_t prio = 0;
    uint32_t rel = 0;
    uint32_t relT1 = 0;
    uint32_t relT2 = 0;
    uint32_t relCnt = 0;
    uint32_t ready = 0;
    std::string label;  // padded name shape

    template <class V>
    static void Fields(V& v) {
        v.Int(&LMUX_CNL::state, "state", Wire::kU8);
        v.Int(&LMUX_CNL::typ, "typ", Wire::kI16);
        v.Int(&LMUX_CNL::prio, "prio", Wire::kU16);
        v.Int(&LMUX_CNL::rel, "rel", Wire::kU16);
        v.Int(&LMUX_CNL::relT1, "relT1", Wire::kU16);
        v.Int(&LMUX_CNL::relT2, "relT2", Wire::kU16);
        v.Int(&LMUX_CNL::relCnt, "relCnt", Wire::kU16);
        v.Int(&LMUX_CNL::ready, "ready", Wire::kU16);
        v.Text(&LMUX_CNL::label, "label", TextRule::kPadded);
    }

    bool operator==(const LMUX_CNL&) const = default;
};

struct LMUX_DATA {
    static constexpr size_t kMaxChannels = 16;
    static constexpr size_t kHeaderSize = 5;
    uint32_t count = 0;  // 0..16
    bool running = false;
    uint32_t word = 0;
    std::array<LMUX_CNL, kMaxChannels> channels{};

    template <class V>
    static void Fields(V& v) {
        v.Clamped(&LMUX_DATA::count, "count", Wire::kU16, kMaxChannels);
        v.Int(&LMUX_DATA::running, "running", Wire::kU8);
        v.Int(&LMUX_DATA::word, "word", Wire::kU16);
        v.Hook(LmuxChannels{});
    }

    bool operator==(const LMUX_DATA&) const = default;
};

// What "clear" writes to a channel.
LMTS_CNL LmtsChannelDefault();
LMUX_CNL LmuxChannelDefault();

// Width of the label field when a channel is written.
inline constexpr size_t kChannelLabelWidth = 32;

// One setting of a configuration record as its file, its page and a load
// see it: the key the file writes it under, its form on the wire, the values
// the page accepts, the page's selector (-1: none), and whether the file
// writes it as 8 hexadecimal digits instead of a decimal number. A value
// outside minimum..maximum is never stored: `set` is only called with a
// value that fits.
template <class R>
struct SettingField {
    const char* key;
    Wire wire;
    int64_t minimum;
    int64_t maximum;
    int selector;
    bool hex;
    int64_t (*get)(const R&);
    void (*set)(R&, int64_t);

    bool Fits(int64_t v) const { return v >= minimum && v <= maximum; }
};

// The settings of a limitator channel, in the order of its file line.
inline constexpr SettingField<LMTS_CNL> kLmtsSettings[] = {
    {"typ", Wire::kI8, -1, 4, 10, false, [](const LMTS_CNL& c) -> int64_t { return c.typ; },
     [](LMTS_CNL& c, int64_t v) { c.typ = static_cast<int32_t>(v); }},
    {"src", Wire::kU32, 0, UINT32_MAX, 20, true, [](const LMTS_CNL& c) -> int64_t { return c.src; },
     [](LMTS_CNL& c, int64_t v) { c.src = static_cast<uint32_t>(v); }},
    {"limitA", Wire::kI32, INT32_MIN, INT32_MAX, 0, false,
     [](const LMTS_CNL& c) -> int64_t { return c.limitA; },
     [](LMTS_CNL& c, int64_t v) { c.limitA = static_cast<int32_t>(v); }},
    {"hystA", Wire::kI32, INT32_MIN, INT32_MAX, 1, false,
     [](const LMTS_CNL& c) -> int64_t { return c.hystA; },
     [](LMTS_CNL& c, int64_t v) { c.hystA = static_cast<int32_t>(v); }},
    {"limitB", Wire::kI32, INT32_MIN, INT32_MAX, 2, false,
     [](const LMTS_CNL& c) -> int64_t { return c.limitB; },
     [](LMTS_CNL& c, int64_t v) { c.limitB = static_cast<int32_t>(v); }},
    {"hystB", Wire::kI32, INT32_MIN, INT32_MAX, 3, false,
     [](const LMTS_CNL& c) -> int64_t { return c.hystB; },
     [](LMTS_CNL& c, int64_t v) { c.hystB = static_cast<int32_t>(v); }},
    {"max", Wire::kU16, 1, 30000, 6, false, [](const LMTS_CNL& c) -> int64_t { return c.max; },
     [](LMTS_CNL& c, int64_t v) { c.max = static_cast<uint32_t>(v); }},
    {"inc", Wire::kU16, 1, 30000, 4, false, [](const LMTS_CNL& c) -> int64_t { return c.inc; },
     [](LMTS_CNL& c, int64_t v) { c.inc = static_cast<uint32_t>(v); }},
    {"dec", Wire::kU16, 1, 30000, 5, false, [](const LMTS_CNL& c) -> int64_t { return c.dec; },
     [](LMTS_CNL& c, int64_t v) { c.dec = static_cast<uint32_t>(v); }},
};

// The settings of a multiplexer channel, in the order of its file line.
inline constexpr SettingField<LMUX_CNL> kLmuxSettings[] = {
    {"typ", Wire::kI16, 0, 2, 10, false, [](const LMUX_CNL& c) -> int64_t { return c.typ; },
     [](LMUX_CNL& c, int64_t v) { c.typ = static_cast<int32_t>(v); }},
    {"prio", Wire::kU16, 0, 15, 0, false, [](const LMUX_CNL& c) -> int64_t { return c.prio; },
     [](LMUX_CNL& c, int64_t v) { c.prio = static_cast<uint32_t>(v); }},
    {"rel", Wire::kU16, 0, 7, 4, false, [](const LMUX_CNL& c) -> int64_t { return c.rel; },
     [](LMUX_CNL& c, int64_t v) { c.rel = static_cast<uint32_t>(v); }},
    {"relT1", Wire::kU16, 0, 36000, 1, false, [](const LMUX_CNL& c) -> int64_t { return c.relT1; },
     [](LMUX_CNL& c, int64_t v) { c.relT1 = static_cast<uint32_t>(v); }},
    {"relT2", Wire::kU16, 0, 36000, 2, false, [](const LMUX_CNL& c) -> int64_t { return c.relT2; },
     [](LMUX_CNL& c, int64_t v) { c.relT2 = static_cast<uint32_t>(v); }},
    {"relCnt", Wire::kU16, 0, 100, 3, false, [](const LMUX_CNL& c) -> int64_t { return c.relCnt; },
     [](LMUX_CNL& c, int64_t v) { c.relCnt = static_cast<uint32_t>(v); }},
};

// The setting a page selector stands for; nullptr for an unknown selector.
template <class R, size_t N>
constexpr const SettingField<R>* SettingOf(const SettingField<R> (&table)[N], int selector) {
    for (const SettingField<R>& f : table) {
        if (f.selector == selector) {
            return &f;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Decoders beyond Decode<R>

// A block answer; `answerSize` tells the caller how much arrived.
SDC_BLOCK DecodeSdcBlock(std::string_view payload);

// A channel list read over one or more answers: the header, then channels
// from the requested one on. `refetch(first)` is called when an answer is
// used up before channel `first`; it returns the next answer (header
// included), or an empty string when the request failed. A list that ends
// before its count of channels is not whole.
using ChannelRefetch = std::function<Bytes(uint16_t first)>;
Decoded<LMTS_DATA> AssembleLmtsData(std::string_view first, const ChannelRefetch& refetch);
Decoded<LMUX_DATA> AssembleLmuxData(std::string_view first, const ChannelRefetch& refetch);

}  // namespace mzt::link
