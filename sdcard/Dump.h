// Memory dumps of SD card blocks into Intel HEX dump files, and writing such
// a file back onto the card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/TaggedFile.h"
#include "link/Odi.h"
#include "sdcard/CardJob.h"

namespace mzt::sdcard {

inline constexpr std::string_view kDumpFileType = "QMT_SdcDump";
inline constexpr std::string_view kDumpErrorsLine = "THERE WERE ERRORS, FILE MAY BE CORRUPTED!";

// One range of a dump: its name ("CUST", "ELOG", "DLOG_A", "DLOG_B") and
// blocks. When `first` lies after `last` the range wraps inside the data
// ring [ringFirst, ringLast]: it runs to the ring's end and on from its start.
struct DumpSpan {
    std::string name;
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t ringFirst = 0;
    uint32_t ringLast = 0;
};

// The blocks of a span in dump order; empty when a backwards span has no
// ring that holds both ends.
std::vector<uint32_t> SpanBlocks(const DumpSpan& span);

// The records of one block: an address record when its 64 KiB base differs
// from `previousBase` (always when there is none), then 16 data records.
std::vector<std::string> BlockRecords(uint32_t block, std::string_view data,
                                      std::optional<uint64_t> previousBase);

// Writes the heading, the records and the closing rule of one range. Counts
// every block read into `blocksRead`. False when a block could not be read
// whole or the job was stopped.
bool DumpRange(link::Odi& odi, CardJob& job, const DumpSpan& span, common::LineFileWriter& out,
               uint64_t& blocksRead);

struct DumpResult {
    bool written = false;
    bool ok = false;
    std::string path;
    uint64_t blocks = 0;
};

// A whole dump file of the given ranges, in their order, into `folder`.
DumpResult DumpMemory(link::Odi& odi, CardJob& job, const std::vector<DumpSpan>& spans,
                      const std::string& folder, const common::DeviceNameParts& device,
                      const common::WrittenFileFn& onWritten = {});

struct WriteBackResult {
    bool ok = false;
    bool refused = false;  // not a dump file: nothing was sent
    uint64_t blocksWritten = 0;
};

// Writes the blocks of a dump file back onto the card, then adapts the card
// to the device's serial number. Only files of type QMT_SdcDump are taken.
WriteBackResult WriteBack(link::Odi& odi, CardJob& job, const std::string& path);

}  // namespace mzt::sdcard
