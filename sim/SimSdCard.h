// The SD card (0x07): card information, the three partitions (event log and
// two data loggers), the logger configuration and block access.
//
// Block 0 holds the card header and the partition table. Each partition's
// data ring is described by one number, the records written since the last
// format; ring state (next block and offset, wrap count, blocks used) and
// the contents of ring blocks follow from it, so a ring of thousands of
// blocks costs no memory. Blocks written over the link are kept apart in a
// sparse store and read back as written.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

struct SimPartition {
    std::string name;
    uint8_t stat = 0x0B;  // bits 1 and 3: usable
    uint16_t cfgBlks = 1, cfgEntrySize = 8, cfgMaxEntries = 64, cfgSignalsCnt = 0;
    uint16_t signalIdx = 0, cacheIdx = 0;
    uint32_t first = 0;   // first block of the partition
    uint32_t blocks = 0;  // partition size in blocks
    uint32_t recordSize = 32;
    // Records written into the data ring since the last format.
    uint64_t records = 0;

    // The data ring: after the configuration blocks and one index block.
    uint32_t DataFirst() const { return first + cfgBlks + 1; }
    uint32_t DataBlocks() const { return blocks - cfgBlks - 1; }
    uint32_t DataLast() const { return DataFirst() + DataBlocks() - 1; }
    // A record size that does not fit a block (a card fault) counts as one.
    uint32_t RecordsPerBlock() const {
        return recordSize == 0 || recordSize > 512 ? 1 : 512 / recordSize;
    }
    uint32_t NextBlock() const;
    uint32_t NextIndex() const;
    uint32_t RollCount() const;
    uint32_t BlocksUsed() const;
    uint32_t WriteCount() const;
    // Sets `records` so that the ring has wrapped `rolls` times, `nxtBlk` is
    // `blockOffset` blocks into the ring and `nxtIdx` is `index`.
    void SetRing(uint32_t rolls, uint32_t blockOffset, uint32_t index);
};

class SimSdCard {
  public:
    static constexpr uint32_t kConfirmKey = 0x2C6B93A5;
    static constexpr uint16_t kBlockSize = 512;
    static constexpr int32_t kBlockCount = 7744512;  // 4 GB
    static constexpr size_t kLoggerEntries = 64;
    static constexpr uint32_t kFormatMs = 3000;
    static constexpr uint32_t kAdaptMs = 2000;
    // Event records carry stamps from this moment on, one every
    // kEventSpacingS seconds of their sequence number.
    static constexpr int kEventEpochYear = 2026;
    static constexpr uint32_t kEventSpacingS = 37;
    static constexpr size_t kTableOffset = 256;
    static constexpr size_t kTableEntrySize = 64;

    explicit SimSdCard(SimController& device);
    void Register(SimCommandTable& table);

    bool present = true;
    bool formatted = true;
    std::array<SimPartition, 3> partitions;
    struct LoggerEntry {
        uint32_t code = 0;
        uint16_t track = 0;
    };
    std::array<LoggerEntry, kLoggerEntries> logger{};
    bool loggerRunning = false;
    uint16_t readCount = 0, writeCount = 0;
    uint8_t cacheFlags = 0;

    // A block's 512 bytes: as written over the link, else the generated ring
    // contents, else erased (0xFF).
    Bytes Block(uint32_t number) const;
    void WriteBlock(uint32_t number, const Bytes& data);
    // Blocks held in the sparse store.
    size_t StoredBlocks() const { return blocks_.size(); }
    Bytes DiagBytes() const;
    // Lays out a fresh card: header block with the partition table, empty
    // partitions.
    void Format();
    // An event was recorded: the event log grows by one record.
    void NoteEvent();
    // While the data logger runs, loggers A and B fill one block per second each.
    void Advance(uint64_t nowMs);

    // Makes partition `index` `blocks` blocks long (the ones after it move)
    // and writes the partition table anew; its ring keeps its record count.
    void ShrinkPartition(size_t index, uint32_t blocks);

    // The generated event record of sequence number `seq` (recordSize bytes).
    Bytes EventRecordBytes(uint64_t seq) const;
    // The sequence number of the first event at or after the date and time
    // codes (YYMMDD and HHMMSS read as hexadecimal).
    static uint64_t EventSeqAt(uint32_t dateCode, uint32_t timeCode);
    // The value that logger entry `entry` records in the ring slot of
    // sequence number `seq`.
    static uint32_t LoggerValue(uint64_t seq, size_t entry);

  private:
    Bytes InfoRecord() const;
    Bytes PartitionRecord(const SimPartition& p) const;
    // The byte offset of the next record in the block being written.
    uint32_t NextIndexOf(const SimPartition& p) const;
    // The loggers' count of entries in use follows the configuration.
    void CountLoggerEntries();
    Bytes HeaderBlock() const;
    Bytes RingBlock(const SimPartition& p, size_t index, uint32_t number) const;
    Bytes LoggerRecordBytes(const SimPartition& p, uint64_t seq, uint16_t track) const;
    uint32_t FindBlock(size_t partition, uint32_t firstBlock, uint32_t lastBlock, uint32_t dateCode,
                       uint32_t timeCode) const;

    SimController& device_;
    std::map<uint32_t, Bytes> blocks_;
    uint64_t lastMs_ = 0;
};

}  // namespace mzt::sim
