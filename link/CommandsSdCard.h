// SD card commands (0x07): card, partitions, data logger configuration and
// raw blocks.
//
//   cmd/sub       wrapper             request -> answer
//   0x07/0x000A   SdcFormat           U32 confirmation key   -> U16 result, 0 = success
//   0x07/0x000B   SdcFormatState      -                      -> U16, 1 = format OK
//   0x07/0x000F   SdcLogCfgRead       U16 entry              -> SDC_LOGCFG
//   0x07/0x0010   SdcLogCfgWrite      U16 entry, U32 code word, U16 track word
//   0x07/0x0011   SdcLogCfgClear      -
//   0x07/0x0015   SdcLogRunning       -                      -> U16, non-zero = running
//   0x07/0x0016   SdcLogRun           U16 1 run / 0 stop
//   0x07/0x001B   SdcLogCacheReset    -
//   0x07/0x001F   SdcLogCfgMask       -                      -> bit mask bytes
//   0x07/0x0025   SdcLogFlush         -
//   0x07/0x002B   SdcAdapt            U32 confirmation key   -> U16 result, 0 = success
//   0x07/0x0040   SdcRead             U16 partition          -> PartitionState
//   0x07/0x0041   SdcClearPartition   U16 partition
//   0x07/0x0042   SdcFind             U16 partition, U32 first, U32 last, U32 date code,
//                                     U32 time code          -> U32 block, 0 = not found
//   0x07/0x0043   SdcInfo             -                      -> SDCI_DATA
//   0x07/0x0060   SdcBlockRead        U32 block              -> block answer (raw)
//                 SdcHeaderRead       block 0                -> SDCD_DATA
//   0x07/0x0061   SdcBlockWrite       U32 block, data bytes  -> U16 result
//
// SdcFormat and SdcAdapt take long on the device: callers set the header
// tries (Odi::OdiSetHeaderTries) before them.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/Catalog.h"
#include "link/Odi.h"

namespace mzt::link {

enum SdcPartition : uint16_t { kPartitionELog = 0, kPartitionDLogA = 1, kPartitionDLogB = 2 };

struct SDC_LOGCFG {
    uint32_t code = 0;   // signal code of the logged source
    uint32_t track = 0;  // track word

    template <class V>
    static void Fields(V& v) {
        v.Int(&SDC_LOGCFG::code, "code", Wire::kI32);
        v.Int(&SDC_LOGCFG::track, "track", Wire::kU16);
    }

    bool operator==(const SDC_LOGCFG&) const = default;
};

// The settings of a logger entry as its configuration file writes them
// (the only keys read back from it): the code word in hexadecimal and the
// track word (0 = partition A, 1 = partition B).
inline constexpr SettingField<SDC_LOGCFG> kLogCfgSettings[] = {
    {"Code", Wire::kU32, 0, UINT32_MAX, -1, true,
     [](const SDC_LOGCFG& e) -> int64_t { return e.code; },
     [](SDC_LOGCFG& e, int64_t v) { e.code = static_cast<uint32_t>(v); }},
    {"Target", Wire::kU16, 0, 1, -1, false, [](const SDC_LOGCFG& e) -> int64_t { return e.track; },
     [](SDC_LOGCFG& e, int64_t v) { e.track = static_cast<uint32_t>(v); }},
};

// SdcFormat, SdcAdapt and SdcBlockWrite return the device's U16 result (0 =
// success), or kSdcNoAnswer when the answer did not carry one (failed or
// refused transaction), so that a missing answer never reads as success.
inline constexpr int32_t kSdcNoAnswer = -1;

int32_t SdcFormat(Odi& odi);
uint32_t SdcFormatState(Odi& odi);
Reply<SDC_LOGCFG> SdcLogCfgRead(Odi& odi, uint16_t entry);
WriteStatus SdcLogCfgWrite(Odi& odi, uint16_t entry, uint32_t code, uint16_t track);
WriteStatus SdcLogCfgClear(Odi& odi);
uint32_t SdcLogRunning(Odi& odi);
WriteStatus SdcLogRun(Odi& odi, bool run);
WriteStatus SdcLogCacheReset(Odi& odi);
Bytes SdcLogCfgMask(Odi& odi);
// Bit `entry` of a logger mask: least significant bit of the first byte first.
bool SdcLogCfgMaskBit(std::string_view mask, size_t entry);
WriteStatus SdcLogFlush(Odi& odi);
int32_t SdcAdapt(Odi& odi);
Reply<PartitionState> SdcRead(Odi& odi, uint16_t partition);
WriteStatus SdcClearPartition(Odi& odi, uint16_t partition);
uint32_t SdcFind(Odi& odi, uint16_t partition, uint32_t firstBlock, uint32_t lastBlock,
                 uint32_t dateCode, uint32_t timeCode);
Reply<SDCI_DATA> SdcInfo(Odi& odi);
// The whole answer: U16 length code, 512 data bytes, U16 check value
// (DecodeSdcBlock takes it apart). Empty when the transaction failed.
Bytes SdcBlockRead(Odi& odi, uint32_t block);
// The card header from block 0; not Ok when the block answer was short.
Reply<SDCD_DATA> SdcHeaderRead(Odi& odi);
int32_t SdcBlockWrite(Odi& odi, uint32_t block, std::string_view data);

}  // namespace mzt::link
