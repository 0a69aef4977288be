// The event log read-out: the records of the ELOG data ring, newest first,
// one text line each, into an event data file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "common/TaggedFile.h"
#include "link/Catalog.h"
#include "link/CommandsSdCard.h"
#include "link/Odi.h"
#include "sdcard/CardJob.h"

namespace mzt::sdcard {

// The first 32 bytes of an event record; missing bytes read as zero, the
// stamp keeps only the bytes that were there.
struct EventRecord {
    std::string stamp;  // 8 bytes BCD device time stamp
    uint32_t eco = 0;   // event code (low 16 bits used)
    uint32_t add = 0;   // event argument (low 16 bits used)
    uint32_t tim = 0;   // operating time in seconds
    uint32_t msc = 0;
    std::string oik;  // 8 parameter bytes
    // The second 32-bit word of `oik`.
    uint32_t ParamWord() const;
};
inline constexpr size_t kEventDecodedSize = 32;

EventRecord DecodeEvent(std::string_view record);

// A stamp the "No junk" filter drops: shorter than 8 bytes, flagged as
// having no valid time, all 0x00 or all 0xFF.
bool JunkStamp(std::string_view stamp);

// Hours as at least five digits, ",", hundredths of an hour: "00012,50".
std::string OperatingTimeText(uint32_t seconds);

// Models with their own texts for event 0xFFE9.
inline constexpr uint32_t kModelEventFlags = 7710;
inline constexpr uint32_t kModelEventVector = 7720;

// The event's parameter text ("prm"), empty for codes without one.
std::string EventParamText(const EventRecord& r, uint32_t modelNumber);

// One line of the event data file.
std::string EventLine(const EventRecord& r, std::string_view message, int32_t offsetMinutes,
                      uint32_t modelNumber);

// Event texts asked from the device once per code and read-out.
class EventTexts {
  public:
    using Ask = std::function<std::string(uint16_t code)>;
    explicit EventTexts(Ask ask) : ask_(std::move(ask)) {}
    // The device's text, or "-Undefined(0xCODE)-" when it has none.
    const std::string& Text(uint16_t code);

  private:
    Ask ask_;
    std::map<uint16_t, std::string> texts_;
};

struct EventReadOptions {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t count = 0;
    bool noJunk = false;
    bool debug = false;
    // Local offset of the device clock, read once before the read-out.
    int32_t offsetMinutes = 0;
    uint32_t modelNumber = 0;
};

// Where the device writes a data ring: whether it has wrapped, and whether
// its next block `nxtBlk` is partly written (`nxtIdx` inside the block), so
// that the block holds the ring's newest records below `nxtIdx` and, once
// the ring has wrapped, its oldest at and above it.
struct RingSeam {
    bool wrapped = false;
    bool partial = false;
};
RingSeam SeamOf(const link::PartitionState& state);
// The block below `block` in the data ring (the ring's last below its first).
uint32_t BlockBelow(const link::PartitionState& state, uint32_t block);

// Reads `count` blocks of the ring going down from `last`, writing the record
// lines newest first. A walk from the block being written (or the one below
// it) starts with that block's newest records and, on a wrapped ring, ends
// with its oldest, so that a walk over the whole ring writes every record
// once. True only when every block was read and written.
bool ReadEventLog(link::Odi& odi, CardJob& job, const EventReadOptions& options,
                  const link::PartitionState& state, common::LineFileWriter& out);

// What a read-out into a file needs besides the device.
struct ReadoutRequest {
    std::string folder;  // the Events folder
    common::DeviceNameParts device;
    // Both ends of the range (a zero end reads nothing and fails), or the
    // partition's used range with `wholeRing`.
    uint32_t first = 0;
    uint32_t last = 0;
    bool wholeRing = false;
    bool debug = false;
    bool noJunk = false;
    int32_t offsetMinutes = 0;
    uint32_t modelNumber = 0;
    common::WrittenFileFn onWritten;
};

struct ReadoutResult {
    bool written = false;  // a file was created
    bool ok = false;       // and it holds the whole read-out
    std::string path;
};

// The "Download" of the event log: partition state and card information,
// the file frame around ReadEventLog, the closing lines. No file when the
// partition cannot be read.
ReadoutResult EventReadout(link::Odi& odi, CardJob& job, const ReadoutRequest& request);

// The lines that end a read-out file cut short.
inline constexpr std::string_view kErrorsLine = "THERE WERE ERRORS, FILE MAY BE CORRUPTED!";

// The frame of a read-out file around its body: the file type, the title
// line and the partition report before it; the card report, the time taken
// and, when the body failed, the error lines after it. True only when the
// body and every line were written.
bool WriteReadoutFile(common::LineFileWriter& out, CardJob& job, std::string_view fileType,
                      const std::string& title, const link::PartitionState& state,
                      const link::SDCI_DATA& card, const std::function<bool()>& body);

}  // namespace mzt::sdcard
