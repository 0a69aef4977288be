// Records of the device command catalogue and their pure decoders.
//
// Every record is a plain value. Integer fields are held as 32-bit values
// whatever their width on the wire; texts are 8-bit byte strings. A record
// decoded from an empty or short payload holds zeros and empty texts for the
// fields that did not arrive, so a failed or refused transaction gives a zero
// record; callers that must know whether the device answered test
// Odi::Connected().
//
// The decoders take a response payload and never touch the link, so they can
// be checked from byte fixtures and fuzzed. The wrappers that send the
// commands live in the Commands*.h headers (see link/Commands.h):
//
//   record           filled by                   decoder
//   PARM_DATA        0x50/0x0001 ParmRead         DecodeParmData
//   CHAR_DATA        0x51/0x0001 CharRead         DecodeCharData
//   ERRO_DATA        0x52/0x0001 ErroRead         DecodeErroData
//   SYST_DATA        0x06/0x0000 SysRead          DecodeSystData
//   DIAG_DATA        0x06/0x0006 SysDiagText      DecodeDiagData
//   RELY_DATA        0x0F/0x0000 RelayRead        DecodeRelyData
//   STAT_DATA        0xC0/0x005C SysStatus        DecodeStatData
//   CARD_DATA        0xC0/0x003E CardInfo         DecodeCardData
//   SDCI_DATA        0x07/0x0043 SdcInfo          DecodeSdciData
//   PartitionState   0x07/0x0040 SdcRead          DecodePartitionState
//   SDC_BLOCK        0x07/0x0060 SdcBlockRead     DecodeSdcBlock
//   SDCD_DATA        block 0 via SdcHeaderRead    DecodeSdcdData
//   DGRT_DATA        0x11/0x0000 DgrtRead         DecodeDgrtData
//   LMTS_DATA        0x12/0x0000 LmtsRead         DecodeLmtsData (one answer)
//   LMUX_DATA        0x14/0x0000 LmuxRead         DecodeLmuxData (one answer)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Payload.h"

namespace mzt::link {

// The fixed 32-bit value the device wants with SdcFormat, SdcAdapt and the
// event-log check-point.
inline constexpr uint32_t kConfirmationKey = 0x2C6B93A5;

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

    bool operator==(const SDC_BLOCK&) const = default;
};

// Card header from the data bytes of block 0.
struct SDCD_DATA {
    static constexpr size_t kRestOffset = 152;
    std::array<std::string, 4> names;  // 4 x 32 bytes, padded name shape
    Bytes field8;                      // 8 bytes, unchanged
    std::array<int32_t, 4> values{};
    Bytes rest;  // data bytes 152..511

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

    bool operator==(const DGRT_ENTRY&) const = default;
};

struct DGRT_DATA {
    static constexpr size_t kMaxEntries = 32;
    uint32_t count = 0;  // entries taken, 0..32
    bool running = false;
    uint32_t entrySize = 0;
    std::array<DGRT_ENTRY, kMaxEntries> entries{};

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

    bool operator==(const LMUX_CNL&) const = default;
};

struct LMUX_DATA {
    static constexpr size_t kMaxChannels = 16;
    static constexpr size_t kHeaderSize = 5;
    uint32_t count = 0;  // 0..16
    bool running = false;
    uint32_t word = 0;
    std::array<LMUX_CNL, kMaxChannels> channels{};

    bool operator==(const LMUX_DATA&) const = default;
};

// What "clear" writes to a channel.
LMTS_CNL LmtsChannelDefault();
LMUX_CNL LmuxChannelDefault();

// Width of the label field when a channel is written.
inline constexpr size_t kChannelLabelWidth = 32;

// ---------------------------------------------------------------------------
// Decoders

PARM_DATA DecodeParmData(std::string_view payload);
CHAR_DATA DecodeCharData(std::string_view payload);
ERRO_DATA DecodeErroData(std::string_view payload);
SYST_DATA DecodeSystData(std::string_view payload);
DIAG_DATA DecodeDiagData(std::string_view payload);
RELY_DATA DecodeRelyData(std::string_view payload);
STAT_DATA DecodeStatData(std::string_view payload);
CARD_DATA DecodeCardData(std::string_view payload);
SDCI_DATA DecodeSdciData(std::string_view payload);
PartitionState DecodePartitionState(std::string_view payload);
SDC_BLOCK DecodeSdcBlock(std::string_view payload);
// From the data bytes of block 0 (the block answer without its length code).
SDCD_DATA DecodeSdcdData(std::string_view blockData);
DGRT_DATA DecodeDgrtData(std::string_view payload);
LMTS_CNL DecodeLmtsCnl(PlReader& r);
LMUX_CNL DecodeLmuxCnl(PlReader& r);

// A channel list answer: the header, then channels from the requested one
// on. `refetch(first)` is called when an answer is used up before channel
// `first`; it returns the next answer (header included), or an empty string
// when the request failed. An answer that brings no channel ends the read;
// the channels not received stay zero records.
using ChannelRefetch = std::function<Bytes(uint16_t first)>;
LMTS_DATA AssembleLmtsData(std::string_view first, const ChannelRefetch& refetch);
LMUX_DATA AssembleLmuxData(std::string_view first, const ChannelRefetch& refetch);
// One answer on its own (no further requests).
LMTS_DATA DecodeLmtsData(std::string_view payload);
LMUX_DATA DecodeLmuxData(std::string_view payload);

}  // namespace mzt::link
