// The SD card (0x07): card information, the three partitions (event log and
// two data loggers), the logger configuration and block access.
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
    uint8_t stat = 1;
    uint16_t cfgBlks = 1, cfgEntrySize = 8, cfgMaxEntries = 64, cfgSignalsCnt = 0;
    uint16_t signalIdx = 0, cacheIdx = 0;
    int32_t first = 0;   // first block of the partition
    int32_t blocks = 0;  // partition size in blocks
    int32_t dataBlocksUsed = 0;
    int32_t rollCount = 0;
    int32_t writeCount = 0;
    int32_t recordSize = 16;
};

class SimSdCard {
  public:
    static constexpr uint32_t kConfirmKey = 0x2C6B93A5;
    static constexpr uint16_t kBlockSize = 512;
    static constexpr int32_t kBlockCount = 7744512;  // 4 GB
    static constexpr size_t kLoggerEntries = 64;
    static constexpr uint32_t kFormatMs = 3000;
    static constexpr uint32_t kAdaptMs = 2000;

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

    // A block's 512 bytes (erased blocks read as 0xFF).
    Bytes Block(uint32_t number) const;
    void WriteBlock(uint32_t number, const Bytes& data);
    Bytes DiagBytes() const;
    // Lays out a fresh card: header block, partition table, empty partitions.
    void Format();
    // An event was recorded: the event log grows by one record.
    void NoteEvent();
    // While the data logger runs, logger A fills one block per second.
    void Advance(uint64_t nowMs);
    static constexpr size_t kRecordsPerBlock = 32;

  private:
    Bytes InfoRecord() const;
    Bytes PartitionRecord(const SimPartition& p) const;

    SimController& device_;
    std::map<uint32_t, Bytes> blocks_;
    uint32_t eventRecords_ = 0;
    uint64_t lastMs_ = 0;
};

}  // namespace mzt::sim
