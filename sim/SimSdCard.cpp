#include "sim/SimSdCard.h"

#include "sim/SimController.h"
#include "sim/SimErrors.h"

namespace mzt::sim {

namespace {
constexpr int32_t kPartitionStart = 2048;
constexpr int32_t kPartitionBlocks[3] = {65536, 262144, 262144};
const char* const kPartitionNames[3] = {"ELOG", "DLOG_A", "DLOG_B"};

int32_t FirstDataBlock(const SimPartition& p) {
    return p.first + p.cfgBlks + 1;
}
}  // namespace

SimSdCard::SimSdCard(SimController& device) : device_(device) {
    lastMs_ = device_.Clock().NowMs();
    Format();
    // Some history on the card.
    partitions[0].dataBlocksUsed = 37;
    partitions[0].writeCount = 37;
    partitions[1].dataBlocksUsed = 1200;
    partitions[1].writeCount = 1200;
    partitions[1].cfgSignalsCnt = 4;
    logger[0] = {0x401A0000, 1};
    logger[1] = {0x401A0002, 1};
    logger[2] = {0x401A0030, 2};
    logger[3] = {0x40100001, 2};
}

void SimSdCard::Format() {
    blocks_.clear();
    int32_t next = kPartitionStart;
    for (size_t i = 0; i < partitions.size(); ++i) {
        SimPartition& p = partitions[i];
        p = SimPartition{};
        p.name = kPartitionNames[i];
        p.first = next;
        p.blocks = kPartitionBlocks[i];
        next += p.blocks;
    }
    // Block 0: the card header.
    Bytes h;
    h += Padded("KESTRANE SDC", 32);
    h += Padded("KMC7710", 32);
    h += Padded("0004711", 32);
    h += Padded("FAT-FREE V3", 32);
    h += Bytes("\x26\x03\x18\x12\x00\x00\x00\x00", 8);  // format stamp
    PutI32(h, kBlockSize);
    PutI32(h, kBlockCount);
    PutI32(h, static_cast<int32_t>(partitions.size()));
    PutI32(h, 1);  // first block of the partition table
    h.resize(kBlockSize, '\0');
    blocks_[0] = h;
    // Block 1: the partition table, one entry of 48 bytes per partition.
    Bytes t;
    for (const SimPartition& p : partitions) {
        t += Padded(p.name, 16);
        PutI32(t, p.first);
        PutI32(t, p.blocks);
        PutI32(t, p.cfgBlks);
        PutI32(t, p.cfgMaxEntries);
        PutI32(t, p.recordSize);
        PutI32(t, 0);
        PutI32(t, 0);
        PutI32(t, 0);
    }
    t.resize(kBlockSize, '\0');
    blocks_[1] = t;
    formatted = true;
}

void SimSdCard::NoteEvent() {
    SimPartition& log = partitions[0];
    ++eventRecords_;
    if (eventRecords_ % kRecordsPerBlock == 1) {
        ++log.dataBlocksUsed;  // a new block was started
        ++log.writeCount;
    }
}

void SimSdCard::Advance(uint64_t nowMs) {
    if (nowMs <= lastMs_) {
        return;
    }
    const uint64_t seconds = (nowMs - lastMs_) / 1000;
    if (!loggerRunning) {
        lastMs_ = nowMs;
        return;
    }
    lastMs_ += seconds * 1000;
    SimPartition& a = partitions[1];
    a.dataBlocksUsed += static_cast<int32_t>(seconds);
    a.writeCount += static_cast<int32_t>(seconds);
}

Bytes SimSdCard::Block(uint32_t number) const {
    const auto it = blocks_.find(number);
    return it != blocks_.end() ? it->second : Bytes(kBlockSize, '\xFF');
}

void SimSdCard::WriteBlock(uint32_t number, const Bytes& data) {
    blocks_[number] = Padded(data, kBlockSize, '\xFF');
    ++writeCount;
}

Bytes SimSdCard::DiagBytes() const {
    Bytes b;
    PlPutByte(b, static_cast<uint32_t>((present ? 0x01 : 0) | (formatted ? 0x02 : 0) |
                                       (loggerRunning ? 0x10 : 0) | cacheFlags));
    PlPutByte(b, 0x00);
    return b;
}

Bytes SimSdCard::InfoRecord() const {
    Bytes b;
    PlPutByte(b, present ? 1 : 0);
    PlPutWord(b, kBlockSize);
    PutI32(b, kBlockCount);
    PlPutByte(b, 9);                                                         // block shift
    PutI32(b, static_cast<int32_t>(0xC0FF8000));                             // OCR
    PlPutText(b, Bytes("\x03SDSU04G\x80\x12\x34\x56\x78\x00\xC4\x01", 16));  // CID
    PlPutText(b, Bytes("\x40\x0E\x00\x32\x5B\x59\x00\x00\x1D\x8A\x7F\x80\x0A\x40\x00\x01", 16));
    PutI32(b, 0x1AA);  // IFC
    PlPutByte(b, 1);   // IsV200
    PlPutByte(b, 1);   // IsSDHC
    PlPutByte(b, 1);   // CacheEnabled
    PutI32(b, partitions[1].first + partitions[1].dataBlocksUsed);
    PutI32(b, -1);
    PlPutWord(b, readCount);
    PlPutWord(b, writeCount);
    PlPutWord(b, 0);
    PlPutWord(b, 0);
    return b;
}

Bytes SimSdCard::PartitionRecord(const SimPartition& p) const {
    Bytes b;
    PlPutByte(b, p.stat);
    for (uint16_t w : {kBlockSize, p.cfgBlks, p.cfgEntrySize, p.cfgMaxEntries, p.cfgSignalsCnt,
                       p.signalIdx, p.cacheIdx}) {
        PlPutWord(b, w);
    }
    const int32_t data = FirstDataBlock(p);
    const int32_t dataBlocks = p.blocks - p.cfgBlks - 1;
    const int32_t next = data + p.dataBlocksUsed % dataBlocks;
    for (int32_t v :
         {p.first, p.first, p.blocks, data, data, dataBlocks, p.dataBlocksUsed, p.first + p.cfgBlks,
          p.first, data, next, p.dataBlocksUsed, p.rollCount, p.writeCount, p.recordSize}) {
        PutI32(b, v);
    }
    return b;
}

void SimSdCard::Register(SimCommandTable& t) {
    const auto result = [](uint32_t code) {
        Bytes b;
        PlPutWord(b, code);
        return b;
    };
    t.Add(0x07, 0x000A, "SdcFormat", 4, [this, result](SimFields& in, const SimContext&) {
        if (in.U32("key") != kConfirmKey || !present) {
            return SimReply::Ack(result(1));
        }
        Format();
        return SimReply::Ack(result(0), kFormatMs);
    });
    t.Add(0x07, 0x000B, "SdcFormatState", 0, [this, result](SimFields&, const SimContext&) {
        return SimReply::Ack(result(formatted ? 1 : 0));
    });
    t.Add(0x07, 0x000F, "SdcLogCfgRead", 2, [this](SimFields& in, const SimContext&) {
        const uint32_t i = in.U16("entry");
        if (i >= kLoggerEntries) {
            return SimReply::Refuse();
        }
        Bytes b;
        PlPutLong(b, logger[i].code);
        PlPutWord(b, logger[i].track);
        return SimReply::Ack(b);
    });
    t.Add(0x07, 0x0010, "SdcLogCfgWrite", 8, [this](SimFields& in, const SimContext&) {
        const uint32_t i = in.U16("entry");
        const uint32_t code = in.U32("code");
        const uint32_t track = in.U16("track");
        if (i >= kLoggerEntries) {
            return SimReply::Refuse();
        }
        logger[i] = {code, static_cast<uint16_t>(track)};
        return SimReply::Ack();
    });
    t.Add(0x07, 0x0011, "SdcLogCfgClear", 0, [this](SimFields&, const SimContext&) {
        logger.fill({});
        return SimReply::Ack();
    });
    t.Add(0x07, 0x0015, "SdcLogRunning", 0, [this, result](SimFields&, const SimContext&) {
        return SimReply::Ack(result(loggerRunning ? 1 : 0));
    });
    t.Add(0x07, 0x0016, "SdcLogRun", 2, [this](SimFields& in, const SimContext& ctx) {
        const uint32_t run = in.U16("run");
        if (run > 1) {
            return SimReply::Refuse();
        }
        Advance(ctx.nowMs);
        loggerRunning = run == 1;
        return SimReply::Ack();
    });
    t.Add(0x07, 0x001B, "SdcLogCacheReset", 0, [this](SimFields&, const SimContext&) {
        cacheFlags = 0;
        return SimReply::Ack();
    });
    t.Add(0x07, 0x001F, "SdcLogCfgMask", 0, [this](SimFields&, const SimContext&) {
        Bytes b(kLoggerEntries / 8, '\0');
        for (size_t i = 0; i < kLoggerEntries; ++i) {
            if (logger[i].code != 0) {
                b[i / 8] = static_cast<char>(static_cast<uint8_t>(b[i / 8]) | (1u << (i % 8)));
            }
        }
        return SimReply::Ack(b);
    });
    t.Add(0x07, 0x0025, "SdcLogFlush", 0, [this](SimFields&, const SimContext&) {
        cacheFlags = 0;
        return SimReply::Ack();
    });
    t.Add(0x07, 0x002B, "SdcAdapt", 4, [this, result](SimFields& in, const SimContext&) {
        if (in.U32("key") != kConfirmKey || !present) {
            return SimReply::Ack(result(1));
        }
        formatted = true;
        return SimReply::Ack(result(0), kAdaptMs);
    });
    t.Add(0x07, 0x0040, "SdcRead", 2, [this](SimFields& in, const SimContext& ctx) {
        const uint32_t p = in.U16("partition");
        if (p >= partitions.size()) {
            return SimReply::Refuse();
        }
        Advance(ctx.nowMs);
        return SimReply::Ack(PartitionRecord(partitions[p]));
    });
    t.Add(0x07, 0x0041, "SdcClearPartition", 2, [this](SimFields& in, const SimContext&) {
        const uint32_t p = in.U16("partition");
        if (p >= partitions.size()) {
            return SimReply::Refuse();
        }
        partitions[p].dataBlocksUsed = 0;
        partitions[p].rollCount = 0;
        return SimReply::Ack();
    });
    t.Add(0x07, 0x0042, "SdcFind", 18, [this](SimFields& in, const SimContext&) {
        const uint32_t p = in.U16("partition");
        const uint32_t firstBlock = in.U32("firstBlock");
        const uint32_t lastBlock = in.U32("lastBlock");
        in.U32("date");
        in.U32("time");
        if (p >= partitions.size()) {
            return SimReply::Refuse();
        }
        // The records carry no dates here: the first used data block inside
        // the range is the answer.
        const SimPartition& part = partitions[p];
        const int64_t data = FirstDataBlock(part);
        Bytes b;
        int32_t found = 0;
        if (part.dataBlocksUsed > 0) {
            const int64_t lo = std::max<int64_t>(data, firstBlock);
            const int64_t hi = std::min<int64_t>(data + part.dataBlocksUsed - 1, lastBlock);
            if (lo <= hi) {
                found = static_cast<int32_t>(lo);
            }
        }
        PutI32(b, found);
        return SimReply::Ack(b);
    });
    t.Add(0x07, 0x0043, "SdcInfo", 0,
          [this](SimFields&, const SimContext&) { return SimReply::Ack(InfoRecord()); });
    t.Add(0x07, 0x0060, "SdcBlockRead", 4, [this](SimFields& in, const SimContext&) {
        const uint32_t n = in.U32("block");
        if (!present || n >= static_cast<uint32_t>(kBlockCount)) {
            return SimReply::Refuse();
        }
        const Bytes data = Block(n);
        ++readCount;
        uint32_t check = 0;
        for (char c : data) {
            check += static_cast<uint8_t>(c);
        }
        Bytes b;
        PlPutWord(b, kBlockSize);
        b += data;
        PlPutWord(b, check & 0xFFFF);
        return SimReply::Ack(b);
    });
    t.Add(0x07, 0x0061, "SdcBlockWrite", 4, [this, result](SimFields& in, const SimContext&) {
        const uint32_t n = in.U32("block");
        if (!present || n >= static_cast<uint32_t>(kBlockCount)) {
            return SimReply::Refuse();
        }
        WriteBlock(n, in.Rest("data"));
        return SimReply::Ack(result(0));
    });
}

}  // namespace mzt::sim
