// Memory dumps of SD card blocks into Intel HEX dump files, and writing such
// a file back onto the card.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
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

// The number of blocks of a span in dump order, and the block at position
// `i` of that order; 0 when a backwards span has no ring that holds both
// ends. Nothing is listed: a span over the whole card costs no memory.
uint64_t SpanLength(const DumpSpan& span);
uint32_t SpanBlockAt(const DumpSpan& span, uint64_t i);
// Why a span cannot be dumped from a card of `blockCount` blocks; empty when
// it can.
std::string SpanProblem(const DumpSpan& span, uint32_t blockCount);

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
    // A span lies beyond the card: nothing was read (`problem` says which).
    bool refused = false;
    // Why nothing was dumped (a refused span, or no card information).
    std::string problem;
    std::string path;
    uint64_t blocks = 0;
};

// A whole dump file of the given ranges, in their order, into `folder`. The
// card's block count is read first; a span beyond it is refused before any
// file is made.
DumpResult DumpMemory(link::Odi& odi, CardJob& job, const std::vector<DumpSpan>& spans,
                      const std::string& folder, const common::DeviceNameParts& device,
                      const common::WrittenFileFn& onWritten = {});

// ---------------------------------------------------------------------------
// Writing a dump file back

// A refusal of a dump file: the line (from 1; 0 for the file as a whole) and
// the reason.
struct DumpFileError {
    size_t line = 0;
    std::string reason;
    std::string Text() const;
};

// What a dump file would write: its blocks in file order, or the reasons it
// is refused (and then no block at all).
struct DumpPlan {
    std::vector<uint32_t> blocks;
    std::vector<DumpFileError> errors;
    bool Ok() const { return errors.empty() && !blocks.empty(); }
};

// Reads a whole dump file and checks it for a card of `blockCount` blocks:
// the file type line first; records of type 0x08 (eight address bytes), 0x00
// and the end record 0x01 only, each with its checksum; data only after an
// address record, each block starting on a block boundary and continued
// without gaps by its records to exactly 512 bytes; every block below the
// card's block count; the end record present. CR, LF and CR LF all end a
// line. `onBlock`, when given, gets every whole block as it is read.
using DumpBlockFn = std::function<bool(uint32_t block, std::string_view data)>;
DumpPlan ReadDumpFile(std::istream& in, uint32_t blockCount, const DumpBlockFn& onBlock = {});

struct WriteBackOptions {
    // Read the device's blocks and tell what would change; write nothing.
    bool dryRun = false;
    // Where the backup of the blocks about to be overwritten goes (a dump
    // file named SDC_BACKUP_...), and the device's name parts for its name.
    std::string backupFolder;
    common::DeviceNameParts device;
    common::WrittenFileFn onWritten;
    // Asked once the backup is written, before the card is touched; false
    // ends the write-back there (and the backup is removed).
    std::function<bool(const struct WriteBackResult&)> confirm;
};

struct WriteBackResult {
    bool ok = false;
    // The file was refused (`errors` say why): nothing was sent but reads.
    bool refused = false;
    std::vector<DumpFileError> errors;
    // The device failed before anything was written (card information,
    // reading the blocks for the backup) or the backup could not be written.
    std::string problem;
    uint64_t planned = 0;  // blocks the file holds
    // Blocks whose content on the card differs from the file's.
    std::vector<uint32_t> changed;
    std::string backupPath;
    // Blocks written and read back equal, in file order; the block whose
    // write or read-back failed; the blocks not written.
    std::vector<uint32_t> written;
    std::optional<uint32_t> failedBlock;
    std::vector<uint32_t> notWritten;
    uint64_t blocksWritten = 0;
    bool cancelled = false;
    bool declined = false;  // the confirmation was declined
};

// Blocks as ranges of consecutive numbers, "00000100-00000102,00000200".
std::string BlockRangesText(const std::vector<uint32_t>& blocks);

// Writes the blocks of a dump file back onto the card. The file is checked
// whole against the card's block count first; a refused file changes
// nothing on the device. Then the blocks it will overwrite are read and
// saved into a backup dump file, and only then the card is prepared
// (maintenance mode, logger stopped), every block written and read back,
// the card adapted to the device's serial number and the logger's run state
// restored.
WriteBackResult WriteBack(link::Odi& odi, CardJob& job, const std::string& path,
                          const WriteBackOptions& options);

}  // namespace mzt::sdcard
