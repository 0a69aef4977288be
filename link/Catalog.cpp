#include "link/Catalog.h"

#include <algorithm>

namespace mzt::link {

namespace {

uint32_t U8(PlReader& r) {
    return r.PlGetUInt(1);
}
uint32_t U16(PlReader& r) {
    return r.PlGetUInt(2);
}
uint32_t U32(PlReader& r) {
    return r.PlGetUInt(4);
}
int32_t I8(PlReader& r) {
    return r.PlGetInt(1);
}
int32_t I16(PlReader& r) {
    return r.PlGetInt(2);
}
int32_t I32(PlReader& r) {
    return r.PlGetInt(4);
}
bool Flag(PlReader& r) {
    return r.PlGetUInt(1) != 0;
}

// Label of a limitator or multiplexer channel: a length byte n, then n
// bytes in the padded name shape.
std::string ChannelLabel(PlReader& r) {
    const uint32_t n = U8(r);
    return PlPaddedName(r, n);
}

std::string TrimBoth(std::string text) {
    return PlTrimLeft(PlTrimRight(std::move(text)));
}

}  // namespace

CharPoint CharPointAt(std::string_view table, size_t i) {
    if (table.size() / 8 <= i) {
        return {};
    }
    PlReader r(table.substr(8 * i, 8));
    CharPoint p;
    p.x = I32(r);
    p.y = I32(r);
    return p;
}

CharRange CharPointRange(const CHAR_DATA& line) {
    CharRange range;
    for (size_t i = 0; i < line.pointsInUse; ++i) {
        const CharPoint p = CharPointAt(line.currentPoints, i);
        if (i == 0) {
            range = {p.x, p.x, p.y, p.y};
            continue;
        }
        range.minX = std::min(range.minX, p.x);
        range.maxX = std::max(range.maxX, p.x);
        range.minY = std::min(range.minY, p.y);
        range.maxY = std::max(range.maxY, p.y);
    }
    return range;
}

Bytes CharWholeTable(const CHAR_DATA& line) {
    return PlFit(line.currentPoints, static_cast<size_t>(line.maximumPoints) * 8, 0x00);
}

PARM_DATA DecodeParmData(std::string_view payload) {
    PlReader r(payload);
    PARM_DATA d;
    d.code = U16(r);
    d.position = U16(r);
    d.value = I32(r);
    d.minimum = I32(r);
    d.maximum = I32(r);
    d.defaultValue = I32(r);
    d.name = PlPlainLabel(r);
    d.description = PlPlainLabel(r);
    d.unit = PlPlainLabel(r);
    d.flags = U8(r);
    d.address = U16(r);
    d.arrayIndex = U16(r);
    return d;
}

CHAR_DATA DecodeCharData(std::string_view payload) {
    PlReader r(payload);
    CHAR_DATA d;
    d.code = U16(r);
    d.position = U16(r);
    d.minimumX = I32(r);
    d.maximumX = I32(r);
    d.minimumY = I32(r);
    d.maximumY = I32(r);
    d.flags = U32(r);
    d.maximumPoints = U16(r);
    d.pointsInUse = U16(r);
    d.currentPoints = r.PlGetFixed(static_cast<size_t>(d.pointsInUse) * 8);
    d.defaultPointsCount = U16(r);
    d.defaultPoints = r.PlGetFixed(static_cast<size_t>(d.defaultPointsCount) * 8);
    d.name = PlPlainLabel(r);
    d.description = PlPlainLabel(r);
    d.unit = PlPlainLabel(r);
    return d;
}

ERRO_DATA DecodeErroData(std::string_view payload) {
    PlReader r(payload);
    ERRO_DATA d;
    d.code = U16(r);
    d.position = U16(r);
    d.deltaPlus = U16(r);
    d.deltaMinus = U16(r);
    d.minimum = U16(r);
    d.maximum = U16(r);
    d.warning = U16(r);
    d.value = U16(r);
    d.action = U16(r);
    d.priority = U16(r);
    d.maximumMemorised = U16(r);
    d.count = U16(r);
    d.range = U8(r);
    d.warningFlag = U8(r);
    d.state = U8(r);
    d.trigger = U8(r);
    d.label = PlPlainLabel(r);
    d.text2 = PlPlainLabel(r);
    d.text3 = PlPlainLabel(r);
    return d;
}

SYST_DATA DecodeSystData(std::string_view payload) {
    PlReader r(payload);
    SYST_DATA d;
    d.word0 = U16(r);
    d.word1 = U16(r);
    d.long2 = I32(r);
    d.word3 = U16(r);
    d.boardRevision = U16(r);
    const uint64_t low = U32(r);
    const uint64_t high = U32(r);
    d.optionBits = (high << 32) | low;
    d.modelNumber = U16(r);
    d.hardwareId = U32(r);
    d.word10 = U16(r);
    d.word11 = U16(r);
    d.firmwareVersion = r.PlGetText();
    d.text2 = r.PlGetText();
    d.text3 = r.PlGetText();
    d.text4 = r.PlGetText();
    d.text5 = r.PlGetText();
    d.deviceType = r.PlGetText();
    d.serialNumber = PlCleanedLabel(r);
    d.nickname = TrimBoth(PlReplaceOutside(TrimBoth(r.PlGetText()), 32, 254, ' '));
    d.text9 = TrimBoth(r.PlGetText());
    return d;
}

DIAG_DATA DecodeDiagData(std::string_view payload) {
    PlReader r(payload);
    DIAG_DATA d;
    d.t1000 = U16(r);
    d.t100 = U16(r);
    d.t50 = U16(r);
    d.t10 = U16(r);
    d.tLoop = U16(r);
    d.tDiag = U16(r);
    d.nProf = U16(r);
    d.profile.resize(d.nProf);
    for (uint32_t& v : d.profile) {
        v = U16(r);
    }
    d.eepError = U8(r);
    d.eepDetected = U8(r);
    d.eepWriteCount = U16(r);
    d.eepTimeOuts = U16(r);
    d.eepCrossAccessReadCount = U16(r);
    d.eepCrossAccessWriteCount = U16(r);
    d.invalidTgmCount = U16(r);
    d.invalidTgmCmd = U8(r);
    d.invalidTgmSubCmd = U16(r);
    return d;
}

RELY_DATA DecodeRelyData(std::string_view payload) {
    PlReader r(payload);
    RELY_DATA d;
    d.byteB = U8(r);
    d.byteA = U8(r);
    d.name = r.PlGetText();
    d.enabled = Flag(r);
    d.word1 = U16(r);
    d.word2 = U16(r);
    d.relayStates = U16(r);
    d.word6 = U16(r);
    d.word4 = U16(r);
    d.overrideMask = U16(r);
    d.word7 = U16(r);

    // Every announced entry is taken off the payload so that a long group
    // never shifts the groups after it; only the first ones are kept.
    const uint32_t countA = U8(r);
    d.groupACount = std::min<uint32_t>(countA, RELY_DATA::kGroupA);
    for (uint32_t i = 0; i < countA; ++i) {
        const std::string entry = r.PlGetText();
        if (i >= RELY_DATA::kGroupA) {
            continue;
        }
        PlReader e(entry);
        auto& f = d.groupA[i];
        f[0] = static_cast<int32_t>(U8(e));
        f[1] = static_cast<int32_t>(U8(e));
        for (size_t k = 2; k < 7; ++k) {
            f[k] = static_cast<int32_t>(U16(e));
        }
        f[7] = I16(e);
    }
    const uint32_t countB = U8(r);
    d.groupBCount = std::min<uint32_t>(countB, RELY_DATA::kGroupB);
    for (uint32_t i = 0; i < countB; ++i) {
        const std::string entry = r.PlGetText();
        if (i >= RELY_DATA::kGroupB) {
            continue;
        }
        PlReader e(entry);
        d.groupB[i][0] = U16(e);
        d.groupB[i][1] = U16(e);
    }
    const uint32_t countC = U8(r);
    d.groupCCount = std::min<uint32_t>(countC, RELY_DATA::kGroupC);
    for (uint32_t i = 0; i < countC; ++i) {
        const std::string entry = r.PlGetText();
        if (i >= RELY_DATA::kGroupC) {
            continue;
        }
        PlReader e(entry);
        d.groupC[i] = U16(e);
    }
    return d;
}

STAT_DATA DecodeStatData(std::string_view payload) {
    PlReader r(payload);
    STAT_DATA d;
    d.errorCode = I16(r);
    d.word1 = U16(r);
    d.systemState = I16(r);
    d.word3 = U16(r);
    d.lamp = I8(r);
    d.operatingTime = U32(r);
    d.upTime = U32(r);
    d.loopTime = U16(r);
    d.t1000 = U16(r);
    d.t100 = U16(r);
    d.t50 = U16(r);
    d.t10 = U16(r);
    d.temperature0 = I16(r);
    d.temperature1 = I16(r);
    for (uint32_t& s : d.moduleStates) {
        s = U8(r);
    }
    U8(r);  // not kept
    d.sdCardState = U8(r);
    U8(r);  // not kept
    d.moduleState13 = U8(r);
    d.csubState = U8(r);
    d.dgrtState = U8(r);
    d.lmtsState = U8(r);
    d.moduleState17 = U8(r);
    d.lmuxState = U8(r);
    d.moduleState19 = U8(r);
    return d;
}

CARD_DATA DecodeCardData(std::string_view payload) {
    PlReader r(payload);
    CARD_DATA d;
    d.valu = U16(r);
    d.filt = U16(r);
    d.conv = U16(r);
    d.oVal = U16(r);
    d.oValOk = U8(r);
    d.chrIdx = U16(r);
    d.pt1.t = U16(r);
    d.pt1.l = U32(r);
    d.stat = U8(r);
    d.idExp = U8(r);
    d.idFnd = U8(r);
    d.idCal = U8(r);
    d.calOk = U8(r);
    d.fixVal = I32(r);
    d.offset = U16(r);
    d.appVal = I32(r);
    d.appStat = U8(r);
    d.phsIdx = U16(r);
    d.mayMiss = U8(r);
    d.calReq = U8(r);
    d.errors = U8(r);
    d.altVal = I32(r);
    d.altStat = U8(r);
    d.cardType = U8(r);
    d.diagBits = U16(r);
    d.cardSerial = U16(r);
    d.calibrationSerial = U16(r);
    d.limitLo = I32(r);
    d.limitHi = I32(r);
    d.raw2 = U16(r);
    d.fwVers = U16(r);
    d.last = U8(r);
    return d;
}

SDCI_DATA DecodeSdciData(std::string_view payload) {
    PlReader r(payload);
    SDCI_DATA d;
    d.Status = U8(r);
    d.BlockSize = U16(r);
    d.BlockCount = U32(r);
    d.BlockShift = U8(r);
    d.OCR = U32(r);
    d.CID = r.PlGetText();
    d.CSD = r.PlGetText();
    d.IFC = U32(r);
    d.IsV200 = Flag(r);
    d.IsSDHC = Flag(r);
    d.CacheEnabled = Flag(r);
    d.CacheBlock = U32(r);
    d.CacheBlockRequest = U32(r);
    d.RdCount = U16(r);
    d.WrCount = U16(r);
    d.RdErrorCount = U16(r);
    d.WrErrorCount = U16(r);
    d.ByteCapacity = static_cast<uint64_t>(d.BlockSize) * d.BlockCount;
    return d;
}

PartitionState DecodePartitionState(std::string_view payload) {
    PlReader r(payload);
    PartitionState d;
    d.stat = U8(r);
    for (uint32_t* f : {&d.blkSize, &d.cfgBlks, &d.cfgEntrySize, &d.cfgMaxEntries, &d.cfgSignalsCnt,
                        &d.signalIdx, &d.cacheIdx}) {
        *f = U16(r);
    }
    for (uint32_t* f : {&d.pBlkPtr0, &d.pBlkPtr1, &d.pBlks, &d.dBlkPtr0, &d.dBlkPtr1, &d.dBlks,
                        &d.dBlksUsed, &d.idxBlkPtr, &d.cfgBlkPtr, &d.rolBlkPtr, &d.nxtBlk,
                        &d.nxtIdx, &d.rolCnt, &d.wrCnt, &d.recSize}) {
        *f = U32(r);
    }
    return d;
}

SDC_BLOCK DecodeSdcBlock(std::string_view payload) {
    PlReader r(payload);
    SDC_BLOCK b;
    b.answerSize = payload.size();
    b.lengthCode = U16(r);
    b.data = r.PlGetFixed(SDC_BLOCK::kDataSize);
    b.check = U16(r);
    return b;
}

SDCD_DATA DecodeSdcdData(std::string_view blockData) {
    PlReader r(blockData);
    SDCD_DATA d;
    for (std::string& name : d.names) {
        name = PlPaddedName(r, 32);
    }
    d.field8 = r.PlGetFixed(8);
    for (int32_t& v : d.values) {
        v = I32(r);
    }
    d.rest = r.PlGetFixed(SDC_BLOCK::kDataSize - SDCD_DATA::kRestOffset);
    return d;
}

DGRT_DATA DecodeDgrtData(std::string_view payload) {
    PlReader r(payload);
    DGRT_DATA d;
    d.count = std::min<uint32_t>(U16(r), DGRT_DATA::kMaxEntries);
    d.running = Flag(r);
    d.entrySize = U8(r);
    for (uint32_t i = 0; i < d.count; ++i) {
        const std::string block = r.PlGetFixed(d.entrySize);
        PlReader e(block);
        DGRT_ENTRY& x = d.entries[i];
        x.typ = U8(e);
        x.ok = Flag(e);
        x.flag = U8(e);
        x.valueLow = U32(e);
        x.valueHigh = U32(e);
        x.weight = U32(e);
        x.PrmL = U32(e);
        x.PrmH = U32(e);
        x.SubC = U32(e);
    }
    return d;
}

LMTS_CNL DecodeLmtsCnl(PlReader& r) {
    LMTS_CNL c;
    c.typ = I8(r);
    c.src = U32(r);
    for (int32_t* f :
         {&c.value, &c.limitA, &c.hystA, &c.a0, &c.a1, &c.limitB, &c.hystB, &c.b0, &c.b1}) {
        *f = I32(r);
    }
    c.count = U16(r);
    c.max = U16(r);
    c.inc = U16(r);
    c.dec = U16(r);
    c.diagnosis = U8(r);
    c.label = ChannelLabel(r);
    return c;
}

LMUX_CNL DecodeLmuxCnl(PlReader& r) {
    LMUX_CNL c;
    c.state = U8(r);
    c.typ = I16(r);
    c.prio = U16(r);
    c.rel = U16(r);
    c.relT1 = U16(r);
    c.relT2 = U16(r);
    c.relCnt = U16(r);
    c.ready = U16(r);
    c.label = ChannelLabel(r);
    return c;
}

LMTS_CNL LmtsChannelDefault() {
    LMTS_CNL c;
    c.max = 100;
    c.inc = 10;
    c.dec = 10;
    return c;
}

LMUX_CNL LmuxChannelDefault() {
    return LMUX_CNL{};
}

namespace {

// Channel i is taken from the current answer; when that is used up, the
// list is asked for again from channel i and the new answer's header is
// dropped.
template <typename Channel, typename DecodeChannel>
void TakeChannels(Bytes current, size_t headerSize, uint32_t count, Channel* channels,
                  const ChannelRefetch& refetch, DecodeChannel decode) {
    PlReader r(current);
    r.Skip(headerSize);
    for (uint32_t i = 0; i < count; ++i) {
        if (r.Empty()) {
            if (!refetch) {
                return;
            }
            current = refetch(static_cast<uint16_t>(i));
            if (current.size() <= headerSize) {
                return;
            }
            r = PlReader(current);
            r.Skip(headerSize);
        }
        channels[i] = decode(r);
    }
}

}  // namespace

LMTS_DATA AssembleLmtsData(std::string_view first, const ChannelRefetch& refetch) {
    PlReader r(first);
    LMTS_DATA d;
    d.count = std::min<uint32_t>(U16(r), LMTS_DATA::kMaxChannels);
    d.secondCount = std::min<uint32_t>(U16(r), LMTS_DATA::kMaxChannels);
    d.running = Flag(r);
    d.notifications = U32(r);
    TakeChannels(Bytes(first), LMTS_DATA::kHeaderSize, d.count, d.channels.data(), refetch,
                 DecodeLmtsCnl);
    return d;
}

LMUX_DATA AssembleLmuxData(std::string_view first, const ChannelRefetch& refetch) {
    PlReader r(first);
    LMUX_DATA d;
    d.count = std::min<uint32_t>(U16(r), LMUX_DATA::kMaxChannels);
    d.running = Flag(r);
    d.word = U16(r);
    TakeChannels(Bytes(first), LMUX_DATA::kHeaderSize, d.count, d.channels.data(), refetch,
                 DecodeLmuxCnl);
    return d;
}

LMTS_DATA DecodeLmtsData(std::string_view payload) {
    return AssembleLmtsData(payload, nullptr);
}

LMUX_DATA DecodeLmuxData(std::string_view payload) {
    return AssembleLmuxData(payload, nullptr);
}

}  // namespace mzt::link
