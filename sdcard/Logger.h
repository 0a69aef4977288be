// The data logger read-out: the records of a logger partition (A or B),
// block by block from the first block upwards, one line of value columns
// per record, into a logger data file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/TaggedFile.h"
#include "link/Catalog.h"
#include "link/Odi.h"
#include "link/Signals.h"
#include "sdcard/CardJob.h"
#include "sdcard/EventLog.h"

namespace mzt::sdcard {

// Bytes before the samples of a logger record: stamp, msc, cnt.
inline constexpr size_t kLoggerRecordHead = 16;
inline constexpr size_t kLoggerSampleSize = 8;

struct LoggerSample {
    uint32_t code = 0;
    uint32_t value = 0;
    bool operator==(const LoggerSample&) const = default;
};

struct LoggerRecord {
    std::string stamp;  // 8 bytes BCD device time stamp
    uint32_t msc = 0;
    uint32_t cnt = 0;
    std::vector<LoggerSample> samples;
    bool operator==(const LoggerRecord&) const = default;
};

struct LoggerBlock {
    std::vector<LoggerRecord> records;
    // The record that ended the block with an error: more samples than the
    // configuration holds, or more than the bytes left in the block.
    bool error = false;
    LoggerRecord bad;  // stamp, msc and cnt of that record
};

// The records of one block's data bytes (length code and check value
// already dropped). The block ends when 16 bytes or fewer remain or a
// record has no samples.
LoggerBlock DecodeLoggerBlock(std::string_view data, uint32_t maxEntries);

struct LoggerReadOptions {
    uint32_t first = 0;  // the first block
    uint32_t count = 0;  // blocks to read
    bool debug = false;
    bool decimal = true;
    // Codes of the value columns as 8 hexadecimal digits; empty: every code
    // met, in the order first met.
    std::vector<std::string> filter;
    int32_t offsetMinutes = 0;
    // The signal catalogue for the labels of the sources section.
    const std::vector<pages::SignalEntry>* catalogue = nullptr;
};

// The time stamp of a data line: date and time without the weekday; with
// `debug` a valid stamp is followed by "S" (bit 4 of its flags) and "*"
// (bit 3) or a space.
std::string LoggerStampText(std::string_view stamp, int32_t offsetMinutes, bool debug);

// The trigger text of a logger code: "time", "event", "diff" or
// "diff,event", and " (En)" for an event-triggered code.
std::string LoggerTriggerText(uint32_t code);

// Builds the data lines of a read-out; in collect mode (no filter) it
// appends the codes as it meets them.
class LoggerLines {
  public:
    LoggerLines(std::vector<std::string> filter, bool decimal, int32_t offsetMinutes, bool debug);
    // The line of a record, or "" when none of its samples is filtered.
    std::string Line(const LoggerRecord& r);
    // The error line of a record that ended its block.
    std::string ErrorLine(const LoggerRecord& r, uint32_t block) const;
    const std::vector<std::string>& Codes() const { return codes_; }

  private:
    std::vector<std::string> codes_;
    bool collect_;
    bool decimal_;
    int32_t offsetMinutes_;
    bool debug_;
};

// The logger part of a logger data file (from the second "FileType" line to
// "Section=<EOF>"). True only when every block was read and none had an
// error.
bool ReadLoggerData(link::Odi& odi, CardJob& job, const LoggerReadOptions& options,
                    const link::PartitionState& state, common::LineFileWriter& out);

struct LoggerReadoutRequest {
    int partition = 1;   // 1 (A) or 2 (B)
    std::string folder;  // the Logger folder
    common::DeviceNameParts device;
    // The first block; 0 takes the first of the partition's used range.
    uint32_t first = 0;
    bool debug = false;
    bool decimal = true;
    std::vector<std::string> filter;
    int32_t offsetMinutes = 0;
    const std::vector<pages::SignalEntry>* catalogue = nullptr;
    common::WrittenFileFn onWritten;
};

// The "Download" of a logger partition: the read-out frame around
// ReadLoggerData. No file when the partition cannot be read.
ReadoutResult LoggerReadout(link::Odi& odi, CardJob& job, const LoggerReadoutRequest& request);

}  // namespace mzt::sdcard
