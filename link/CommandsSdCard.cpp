/*
 * Wraps the SD card sub-commands of command 0x07 as payload builders around OdiTransact, SendWrite
 * and ReadRecord. Formatting, adapting and block writes report the device's U16 result through
 * ResultWord, which maps an answer too short to hold that word to kSdcNoAnswer, so that it never
 * reads as 0. Formatting and adapting both send the same U32 confirmation key. SdcHeaderRead
 * builds on SdcBlockRead: it decodes block 0 as an SDC_BLOCK first and then decodes that block's
 * data as the card header.
 */
#include "link/CommandsSdCard.h"

#include "link/RecordRead.h"

namespace mzt::link {

namespace {

constexpr uint8_t kCmdSdc = 0x07;

int32_t ResultWord(const Bytes& answer) {
    // Empty and one-byte answers both fall here.
    if (answer.size() < 2) {
        return kSdcNoAnswer;
    }
    // The U16 becomes 0..65535 in int32_t, so it can never collide with the -1 of kSdcNoAnswer.
    return static_cast<int32_t>(PlFirstUInt(answer, 2));
}

Bytes Key() {
    Bytes req;
    PlPutLong(req, kConfirmationKey);
    return req;
}

}  // namespace

int32_t SdcFormat(Odi& odi) {
    return ResultWord(odi.OdiTransact(kCmdSdc, 0x000A, Key()));
}

uint32_t SdcFormatState(Odi& odi) {
    return PlFirstUInt(odi.OdiTransact(kCmdSdc, 0x000B), 2);
}

Reply<SDC_LOGCFG> SdcLogCfgRead(Odi& odi, uint16_t entry) {
    return ReadRecord<SDC_LOGCFG>(odi, kCmdSdc, 0x000F, PlWordBytes(entry));
}

WriteStatus SdcLogCfgWrite(Odi& odi, uint16_t entry, uint32_t code, uint16_t track) {
    Bytes req = PlWordBytes(entry);
    PlPutLong(req, code);
    PlPutWord(req, track);
    return SendWrite(odi, kCmdSdc, 0x0010, req);
}

WriteStatus SdcLogCfgClear(Odi& odi) {
    return SendWrite(odi, kCmdSdc, 0x0011);
}

uint32_t SdcLogRunning(Odi& odi) {
    return PlFirstUInt(odi.OdiTransact(kCmdSdc, 0x0015), 2);
}

WriteStatus SdcLogRun(Odi& odi, bool run) {
    // The run flag goes out as a full U16, 1 or 0.
    return SendWrite(odi, kCmdSdc, 0x0016, PlWordBytes(run ? 1 : 0));
}

WriteStatus SdcLogCacheReset(Odi& odi) {
    return SendWrite(odi, kCmdSdc, 0x001B);
}

Bytes SdcLogCfgMask(Odi& odi) {
    return odi.OdiTransact(kCmdSdc, 0x001F);
}

bool SdcLogCfgMaskBit(std::string_view mask, size_t entry) {
    // Example: entry 10 reads byte 1, bit 2. An entry beyond the mask's bytes, including any entry
    // of an empty mask, reads as false.
    if (entry / 8 >= mask.size()) {
        return false;
    }
    return (static_cast<uint8_t>(mask[entry / 8]) >> (entry % 8)) & 1u;
}

WriteStatus SdcLogFlush(Odi& odi) {
    return SendWrite(odi, kCmdSdc, 0x0025);
}

int32_t SdcAdapt(Odi& odi) {
    return ResultWord(odi.OdiTransact(kCmdSdc, 0x002B, Key()));
}

Reply<PartitionState> SdcRead(Odi& odi, uint16_t partition) {
    return ReadRecord<PartitionState>(odi, kCmdSdc, 0x0040, PlWordBytes(partition));
}

WriteStatus SdcClearPartition(Odi& odi, uint16_t partition) {
    return SendWrite(odi, kCmdSdc, 0x0041, PlWordBytes(partition));
}

uint32_t SdcFind(Odi& odi, uint16_t partition, uint32_t firstBlock, uint32_t lastBlock,
                 uint32_t dateCode, uint32_t timeCode) {
    Bytes req = PlWordBytes(partition);
    PlPutLong(req, firstBlock);
    PlPutLong(req, lastBlock);
    PlPutLong(req, dateCode);
    PlPutLong(req, timeCode);
    // The first U32 of the answer is the found block number.
    return PlFirstUInt(odi.OdiTransact(kCmdSdc, 0x0042, req), 4);
}

Reply<SDCI_DATA> SdcInfo(Odi& odi) {
    return ReadRecord<SDCI_DATA>(odi, kCmdSdc, 0x0043);
}

Bytes SdcBlockRead(Odi& odi, uint32_t block) {
    Bytes req;
    PlPutLong(req, block);
    return odi.OdiTransact(kCmdSdc, 0x0060, req);
}

Reply<SDCD_DATA> SdcHeaderRead(Odi& odi) {
    const Bytes answer = SdcBlockRead(odi, 0);
    // The last result is read right after SdcBlockRead, before any other transaction can replace
    // it.
    const Reply<SDC_BLOCK> block = ReplyOf<SDC_BLOCK>(odi.OdiLastResult(), answer);
    if (!block.Ok()) {
        Reply<SDCD_DATA> none;
        // Only the read status carries over; the header fields keep their defaults.
        none.read = block.read;
        return none;
    }
    // kOdiOk is passed because the transaction already succeeded; only the length of block.data
    // can still make this reply fail.
    return ReplyOf<SDCD_DATA>(kOdiOk, block.data);
}

int32_t SdcBlockWrite(Odi& odi, uint32_t block, std::string_view data) {
    Bytes req;
    PlPutLong(req, block);
    // The data follows the block number with no length field, so its size is whatever the caller
    // passes.
    req.append(data);
    return ResultWord(odi.OdiTransact(kCmdSdc, 0x0061, req));
}

}  // namespace mzt::link
