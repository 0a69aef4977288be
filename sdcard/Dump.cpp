/*
 * Reads SD card blocks over the link into a text dump file of hexadecimal records, and writes such
 * a file back to the card. DumpMemory checks the card's block count and every span before it
 * creates the file. DumpRange then reads each span's blocks, which may wrap inside a data ring,
 * and BlockRecords turns each block into records. ReadDumpFile parses and checks a dump file,
 * gathering records into whole blocks and handing each block to a callback. WriteBack plans with
 * one parse, then walks the file twice through WalkPlanned: once to compare the blocks with the
 * card and back them up, then, after an optional confirmation, to write each block and read it
 * back.
 */
#include "sdcard/Dump.h"

#include <filesystem>
#include <fstream>

#include "common/Format.h"
#include "link/CommandsSdCard.h"
#include "link/CommandsSystem.h"
#include "link/IntelHex.h"
#include "sdcard/SdCard.h"

namespace mzt::sdcard {

namespace {

using common::HexDigits;

// Each data record carries 32 bytes, so a full block becomes kBlockBytes / 32 records; with
// 512-byte blocks that is 16 records.
constexpr size_t kRecordBytes = 32;
// The header tries set on the link just before the final adapt command in WriteBack.
constexpr int kAdaptHeaderTries = 15;

// The block's starting byte address rounded down to a 64 KiB boundary, which is the part address
// records carry; data records keep only the low 16 bits. With 512-byte blocks, block 0x81 starts
// at 0x10200 and its base is 0x10000.
uint64_t BaseOf(uint32_t block) {
    return (static_cast<uint64_t>(block) * kBlockBytes) & ~uint64_t{0xFFFF};
}

// Remark lines start with ';', so ReadDumpFile skips them like any other line not starting with
// ':'.
std::string Remark(std::string_view text) {
    return ";" + std::string(text);
}

}  // namespace

// A forward span counts both ends: 0x10..0x13 gives 4. A span with first > last wraps inside its
// ring, running from first to ringLast and then from ringFirst to last.
uint64_t SpanLength(const DumpSpan& span) {
    if (span.first <= span.last) {
        return uint64_t{span.last} - span.first + 1;
    }
    // The wrap is accepted only for a ring of more than one block whose order holds, with last at
    // or after ringFirst and first at or before ringLast. Otherwise the length is 0, which
    // SpanProblem and DumpRange treat as unusable. Example: ring 0x100..0x1FF, first 0x1F0 and
    // last 0x105 give 0x10 + 6 = 22 blocks.
    const bool inRing = span.ringFirst <= span.ringLast && span.ringFirst <= span.last &&
                        span.first <= span.ringLast && span.ringFirst != span.ringLast;
    if (!inRing) {
        return 0;
    }
    return (uint64_t{span.ringLast} - span.first + 1) + (uint64_t{span.last} - span.ringFirst + 1);
}

// Maps position i, from 0 to SpanLength - 1, to a block in the order DumpRange reads. With the
// ring above, i = 15 gives 0x1FF and i = 16 wraps to 0x100. i is not checked against the length
// here.
uint32_t SpanBlockAt(const DumpSpan& span, uint64_t i) {
    if (span.first <= span.last) {
        return static_cast<uint32_t>(span.first + i);
    }
    const uint64_t head = uint64_t{span.ringLast} - span.first + 1;
    return static_cast<uint32_t>(i < head ? span.first + i : span.ringFirst + (i - head));
}

// An empty result means the span can be dumped; otherwise the text names the span and its range
// for the log.
std::string SpanProblem(const DumpSpan& span, uint32_t blockCount) {
    if (SpanLength(span) == 0) {
        return span.name + ": the range " + HexDigits(span.first, 8) + "-" +
               HexDigits(span.last, 8) + " lies in no data ring";
    }
    // For a wrapped span the highest block read is ringLast, not last, so ringLast is what must
    // fit on the card.
    const uint32_t highest = span.first <= span.last ? span.last : span.ringLast;
    // A block count of 0 means the card's size is unknown, and then every span is refused.
    if (blockCount == 0 || highest >= blockCount) {
        return span.name + ": the range " + HexDigits(span.first, 8) + "-" +
               HexDigits(span.last, 8) + " lies beyond the card, whose last block is " +
               (blockCount == 0 ? std::string("unknown") : HexDigits(blockCount - 1, 8));
    }
    return {};
}

// An address record is added only for the first block or when the 64 KiB base differs from
// previousBase, so consecutive blocks in the same window share one. The base goes to
// HexAddressRecord as its low and high 32-bit halves.
std::vector<std::string> BlockRecords(uint32_t block, std::string_view data,
                                      std::optional<uint64_t> previousBase) {
    std::vector<std::string> lines;
    const uint64_t base = BaseOf(block);
    if (!previousBase || *previousBase != base) {
        lines.push_back(
            link::HexAddressRecord(static_cast<uint32_t>(base), static_cast<uint32_t>(base >> 32)));
    }
    const uint64_t address = static_cast<uint64_t>(block) * kBlockBytes;
    // Only whole 32-byte records are made: a tail shorter than 32 bytes is dropped, and nothing
    // past kBlockBytes is encoded. Each record's address is the low 16 bits of the absolute byte
    // address; together with the base it gives back the full address.
    for (size_t at = 0; at + kRecordBytes <= data.size() && at < kBlockBytes; at += kRecordBytes) {
        lines.push_back(link::HexRecordEncode(static_cast<uint32_t>((address + at) & 0xFFFF),
                                              link::kHexData, data.substr(at, kRecordBytes)));
    }
    return lines;
}

// Writes one span's section: a remark header, the records of each block, and a closing rule line
// that is written even on failure. blocksRead counts every read tried, including a failed one, and
// adds up across spans. The result is false on a range error, a stop, a failed read or a failed
// write.
bool DumpRange(link::Odi& odi, CardJob& job, const DumpSpan& span, common::LineFileWriter& out,
               uint64_t& blocksRead) {
    const common::DateTime now = common::LocalNow();
    // The three header writes are chained, so if any of them fails no block is read.
    bool ok = out.WriteLine(";READ SDC MEMORY data (" + span.name + ") " +
                            common::DateTimeText(now, '-', '/', ':')) &&
              out.WriteLine(";Range=<" + HexDigits(span.first, 8) + "..." +
                            HexDigits(span.last, 8) + ">") &&
              out.WriteLine(common::RuleLine(true));
    const uint64_t count = SpanLength(span);
    // An empty span only logs a range error; the section still gets its closing rule line.
    if (count == 0) {
        job.Log("range error(" + span.name + ")");
        ok = false;
    }
    if (ok) {
        // The progress runs from 0 to count - 1, with position i for each block.
        job.ProgressBegin("Reading SDC", static_cast<int64_t>(count) - 1);
        ServeThrottle serve(job);
        // The previous block's base tells BlockRecords when a new address record is due. It is
        // empty at the start of each span, so every section opens with an address record.
        std::optional<uint64_t> base;
        for (uint64_t i = 0; i < count && ok; ++i) {
            const uint32_t b = SpanBlockAt(span, i);
            // The stop flag is checked before each block, and StoppedAt gets the block that was
            // not read.
            if (job.Stopping()) {
                job.StoppedAt(b);
                ok = false;
                break;
            }
            job.ShowBlock(b);
            // The step and Serve run on the first block and after that at most once every
            // kServeMs.
            serve.Tick([&] { job.ProgressStep(static_cast<int64_t>(i)); });
            const link::Bytes answer = link::SdcBlockRead(odi, b);
            ++blocksRead;
            // A short answer means the read failed; its size and bytes are logged and the span
            // ends at this block.
            if (answer.size() < link::SDC_BLOCK::kAnswerSize) {
                job.Log("read data error(" + std::to_string(answer.size()) + ") " +
                        common::HexOf(answer));
                job.StoppedAt(b);
                ok = false;
                break;
            }
            // The block's bytes follow the first two bytes of the answer.
            const std::string_view data = std::string_view(answer).substr(2, kBlockBytes);
            for (const std::string& line : BlockRecords(b, data, base)) {
                // Once a write fails, ok stays false and the block's remaining lines are skipped
                // by short-circuit.
                ok = ok && out.WriteLine(line);
            }
            if (!ok) {
                job.Log("cannot write " + out.Path());
                job.StoppedAt(b);
            }
            // This runs even after a failed write; the loop condition on ok then ends the span.
            base = BaseOf(b);
        }
        // The final step to the end is shown only when every block went through.
        if (ok) {
            job.ProgressStep(static_cast<int64_t>(count) - 1);
        }
        job.ProgressEnd();
    }
    return out.WriteLine(common::RuleLine(true)) && ok;
}

// The card information comes first, because its block count bounds every span. Every span is
// checked before the file is created, so a bad span leaves no file behind and sets refused.
// result.written turns true once the file exists, even if a later step fails.
DumpResult DumpMemory(link::Odi& odi, CardJob& job, const std::vector<DumpSpan>& spans,
                      const std::string& folder, const common::DeviceNameParts& device,
                      const common::WrittenFileFn& onWritten) {
    DumpResult result;
    const link::Reply<link::SDCI_DATA> info = link::SdcInfo(odi);
    if (!info.Ok()) {
        result.problem = "the card information cannot be read";
        job.Log(result.problem);
        return result;
    }
    for (const DumpSpan& span : spans) {
        // The first span with a problem refuses the whole dump.
        std::string problem = SpanProblem(span, info.Record().BlockCount);
        if (!problem.empty()) {
            result.refused = true;
            result.problem = std::move(problem);
            job.Log(result.problem);
            return result;
        }
    }
    const uint64_t startMs = job.NowMs();
    // The file name is built from the prefix, the folder, the device parts and the current time.
    result.path = common::OutputFileName("SDC_DUMP", folder, ".txt", device, common::LocalNow());
    common::LineFileWriter out(onWritten);
    if (!out.Create(result.path)) {
        job.Log("cannot create " + result.path);
        return result;
    }
    result.written = true;
    bool ok =
        out.WriteLine(common::HeaderLine(kDumpFileType)) && out.WriteLine(common::RuleLine(true));
    // A failed span stops the spans after it; their blocks are not read.
    for (const DumpSpan& span : spans) {
        if (!ok) {
            break;
        }
        ok = DumpRange(odi, job, span, out, result.blocks);
        // The log key comes from the span name; any name other than CUST or ELOG logs as dlog.
        const std::string key = span.name == "CUST"   ? "cust"
                                : span.name == "ELOG" ? "elog"
                                                      : "dlog";
        job.Log(key + "=<" + (ok ? "True" : "False") + ">");
    }
    // The trailer is written whatever happened, so a partial file still ends with the end record,
    // the count of blocks read, the duration and, on failure, the error remark.
    out.WriteLine(link::HexEndRecord());
    out.WriteLine(common::RuleLine(true));
    out.WriteLine("sectors=<" + std::to_string(result.blocks) + ">");
    out.WriteLine(Remark("duration=<" +
                         common::DurationText(static_cast<uint32_t>(job.NowMs() - startMs)) + ">"));
    out.WriteLine(common::RuleLine(true));
    out.WriteLine("");
    if (!ok) {
        out.WriteLine(Remark(kDumpErrorsLine));
    }
    // Success needs both the spans and the closing of the file.
    result.ok = out.Close() && ok;
    return result;
}

// ---------------------------------------------------------------------------
// Writing a dump file back

std::string DumpFileError::Text() const {
    return line == 0 ? reason : "line " + std::to_string(line) + ": " + reason;
}

namespace {

// Lines of a stream ended by CR, LF or CR LF, read without holding more than
// one line.
class LineSource {
  public:
    // Reads characters straight from the stream buffer; the stream's own state flags are not
    // consulted.
    explicit LineSource(std::istream& in) : buf_(in.rdbuf()) {}
    // Returns the next line without its ending. An empty line between two endings still returns
    // true, and a last line with no ending is returned. False comes only at the end of the stream
    // with nothing read. number_ counts the lines returned, starting at 1.
    bool Next(std::string& line) {
        line.clear();
        if (buf_ == nullptr) {
            return false;
        }
        bool any = false;
        for (;;) {
            const int c = buf_->sbumpc();
            if (c == std::char_traits<char>::eof()) {
                if (any) {
                    ++number_;
                }
                return any;
            }
            any = true;
            if (c == '\n') {
                break;
            }
            if (c == '\r') {
                // CR LF is taken as one ending, and a lone CR also ends the line.
                if (buf_->sgetc() == '\n') {
                    buf_->sbumpc();
                }
                break;
            }
            line.push_back(static_cast<char>(c));
            // Past kLongestLine the rest of the line is skipped up to its ending. The kept line is
            // kLongestLine + 1 characters long, which ReadDumpFile then refuses as too long.
            if (line.size() > kLongestLine) {
                // No record is this long: keep the line's start only.
                while (true) {
                    const int d = buf_->sgetc();
                    if (d == std::char_traits<char>::eof() || d == '\n' || d == '\r') {
                        break;
                    }
                    buf_->sbumpc();
                }
            }
        }
        ++number_;
        return true;
    }
    size_t Number() const { return number_; }

    // A record line holds at most 255 data bytes.
    static constexpr size_t kLongestLine = 1 + 2 * (5 + 255) + 16;

  private:
    std::streambuf* buf_;
    size_t number_ = 0;
};

// The caller appends the numeric code; any code not listed reads "not a record".
std::string HexError(int error) {
    switch (error) {
        case link::kHexTooShort:
            return "record too short";
        case link::kHexNoColon:
            return "record does not start with ':'";
        case link::kHexEvenLength:
            return "odd number of hexadecimal digits";
        case link::kHexBadDigit:
            return "not a hexadecimal digit";
        case link::kHexBadChecksum:
            return "checksum does not hold";
        case link::kHexBadCount:
            return "byte count does not match the record";
        default:
            return "not a record";
    }
}

}  // namespace

// Parses a dump file against the card's block count while holding at most one block in memory. The
// first line must carry the dump file type, and lines not starting with ':' are skipped. Records
// must build whole blocks in order, each block starting on a boundary and lying within the card.
// Every finished block is listed and passed to onBlock, which may stop the parse. A refused plan
// holds one error and no blocks. The same block may appear more than once, and each time it is
// listed.
DumpPlan ReadDumpFile(std::istream& in, uint32_t blockCount, const DumpBlockFn& onBlock) {
    DumpPlan plan;
    LineSource lines(in);
    std::string line;
    // The plan is returned as a copy with its blocks cleared, so a refused plan never lists blocks
    // that passed before the error.
    const auto refuse = [&](size_t at, std::string reason) {
        plan.errors.push_back({at, std::move(reason)});
        plan.blocks.clear();
        return plan;
    };
    if (!lines.Next(line) || !common::HasFileType(line, kDumpFileType)) {
        return refuse(1, "not a " + std::string(kDumpFileType) + " file");
    }
    std::optional<uint64_t> base;
    std::string pending;
    uint64_t pendingAddress = 0;
    size_t pendingLine = 0;
    bool ended = false;
    // For a block begun but not finished before an end record, an address record or the end of the
    // stream: the message names the block, the line it started on and how many bytes were
    // gathered.
    const auto cutShort = [&](size_t at) {
        return refuse(at, "block " +
                              HexDigits(static_cast<uint32_t>(pendingAddress / kBlockBytes), 8) +
                              " (from line " + std::to_string(pendingLine) + ") ends after " +
                              std::to_string(pending.size()) + " of 512 bytes");
    };
    while (lines.Next(line)) {
        const size_t at = lines.Number();
        if (line.empty() || line[0] != ':') {
            continue;  // remarks and trailer lines
        }
        // Lines cut short by LineSource are longer than kLongestLine, so they are refused here
        // rather than decoded from a line's start.
        if (line.size() > LineSource::kLongestLine) {
            return refuse(at, "line too long for a record");
        }
        const link::HexRecord rec = link::HexRecordDecode(line);
        if (rec.error != link::kHexOk) {
            return refuse(at, HexError(rec.error) + " (error " + std::to_string(rec.error) + ")");
        }
        // Only the first count bytes of rest are taken as the record's payload.
        const std::string_view data = std::string_view(rec.rest).substr(0, rec.count);
        // The end record ends the parse; nothing after it is read.
        if (rec.type == link::kHexEndOfFile) {
            if (!pending.empty()) {
                return cutShort(at);
            }
            ended = true;
            break;
        }
        // The 8 payload bytes are read least significant first: bytes 00 00 01 00 00 00 00 00 give
        // base 0x10000. Such a record is allowed only between blocks.
        if (rec.type == link::kHexAddress64) {
            if (rec.count != 8) {
                return refuse(
                    at, "address record with " + std::to_string(rec.count) + " bytes instead of 8");
            }
            if (!pending.empty()) {
                return cutShort(at);
            }
            uint64_t b = 0;
            for (size_t i = 0; i < 8; ++i) {
                b |= static_cast<uint64_t>(static_cast<uint8_t>(data[i])) << (8 * i);
            }
            base = b;
            continue;
        }
        if (rec.type != link::kHexData) {
            return refuse(at, "record type " + HexDigits(static_cast<uint32_t>(rec.type), 2) +
                                  " has no place in a dump file");
        }
        if (!base) {
            return refuse(at, "data before any address record");
        }
        // This keeps base plus a 16-bit record address from overflowing 64 bits.
        if (*base > UINT64_MAX - 0xFFFF) {
            return refuse(at, "address beyond the card");
        }
        const uint64_t address = *base + static_cast<uint64_t>(rec.address);
        // The first record of a block must start on a block boundary and fall within the card; a
        // block count of 0 refuses every block.
        if (pending.empty()) {
            if (address % kBlockBytes != 0) {
                return refuse(at, "address " + HexDigits(address, 12) + " does not start a block");
            }
            const uint64_t block = address / kBlockBytes;
            if (block >= blockCount) {
                return refuse(
                    at,
                    "block " + HexDigits(block, 8) + " lies beyond the card, whose last block is " +
                        (blockCount == 0 ? std::string("unknown") : HexDigits(blockCount - 1, 8)));
            }
            pendingAddress = address;
            pendingLine = at;
        } else if (address != pendingAddress + pending.size()) {
            return refuse(
                at, "gap in block " +
                        HexDigits(static_cast<uint32_t>(pendingAddress / kBlockBytes), 8) +
                        ": address " + HexDigits(address & 0xFFFF, 4) + " where " +
                        HexDigits((pendingAddress + pending.size()) & 0xFFFF, 4) + " was due");
        }
        // A record that spills past the end of the block is refused rather than split across two
        // blocks.
        if (pending.size() + data.size() > kBlockBytes) {
            return refuse(at,
                          "record runs past the end of block " +
                              HexDigits(static_cast<uint32_t>(pendingAddress / kBlockBytes), 8));
        }
        pending.append(data);
        // A full block is listed and handed to onBlock; if onBlock returns false, the file is
        // refused at this line. Clearing pending makes the next data record start a new block.
        if (pending.size() == kBlockBytes) {
            const auto block = static_cast<uint32_t>(pendingAddress / kBlockBytes);
            plan.blocks.push_back(block);
            if (onBlock && !onBlock(block, pending)) {
                return refuse(at, "stopped at block " + HexDigits(block, 8));
            }
            pending.clear();
        }
    }
    // The end record leaves the loop only with pending empty, so this catches a stream that ended
    // in the middle of a block.
    if (!pending.empty()) {
        return cutShort(lines.Number());
    }
    if (!ended) {
        return refuse(lines.Number(),
                      "no end record (" + link::HexEndRecord() + "): the file is cut short");
    }
    if (plan.blocks.empty()) {
        return refuse(0, "the file holds no block to write");
    }
    return plan;
}

// Joins the blocks into comma-separated runs of 8-digit hex, in list order and unsorted: 5,6,7,9
// gives 00000005-00000007,00000009. A run grows only by steps of +1. The UINT32_MAX test keeps
// UINT32_MAX followed by 0 from being joined. An empty list gives an empty string.
std::string BlockRangesText(const std::vector<uint32_t>& blocks) {
    std::string text;
    for (size_t i = 0; i < blocks.size();) {
        size_t j = i;
        while (j + 1 < blocks.size() && blocks[j + 1] == blocks[j] + 1 && blocks[j] != UINT32_MAX) {
            ++j;
        }
        if (!text.empty()) {
            text += ",";
        }
        text += HexDigits(blocks[i], 8);
        if (j > i) {
            text += "-" + HexDigits(blocks[j], 8);
        }
        i = j + 1;
    }
    return text;
}

namespace {

// A second walk over a file already checked: every block in the order the
// check found them, or a stop when the file changed meanwhile.
bool WalkPlanned(const std::string& path, uint32_t blockCount, const DumpPlan& plan,
                 const std::function<bool(size_t index, uint32_t block, std::string_view)>& step,
                 std::string& problem) {
    // Opens the file again by path and parses it anew. Each finished block must match plan.blocks
    // at the same position before step sees it. The result is false when step fails, when a block
    // differs from the plan, or when the file now gives a refused plan or fewer blocks than
    // planned.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot read " + path + " again";
        return false;
    }
    size_t index = 0;
    bool stepFailed = false;
    // Returning false from this callback makes ReadDumpFile refuse, so every stop here also shows
    // as a refused plan.
    const DumpPlan again = ReadDumpFile(in, blockCount, [&](uint32_t block, std::string_view data) {
        if (index >= plan.blocks.size() || plan.blocks[index] != block) {
            problem = "the file changed while it was being written back";
            return false;
        }
        if (!step(index, block, data)) {
            stepFailed = true;
            return false;
        }
        ++index;
        return true;
    });
    // When step failed, problem is whatever step set, and the "changed" text is not used.
    if (stepFailed) {
        return false;
    }
    // This also catches a file that now fails to parse, or whose blocks stop short of the plan.
    if (!again.Ok() || index != plan.blocks.size()) {
        if (problem.empty()) {
            problem = "the file changed while it was being written back";
        }
        return false;
    }
    return true;
}

}  // namespace

WriteBackResult WriteBack(link::Odi& odi, CardJob& job, const std::string& path,
                          const WriteBackOptions& options) {
    // Once a pass has begun, every later failure lists the planned blocks that were not written in
    // notWritten. The card is written only in the last pass.
    WriteBackResult result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.refused = true;
        result.errors.push_back({0, "cannot read " + path});
        return result;
    }
    // The file size is measured only for the log.
    in.seekg(0, std::ios::end);
    const int64_t size = static_cast<int64_t>(in.tellg());
    in.seekg(0);
    // The card's size bounds the blocks; read before the file is judged.
    const link::Reply<link::SDCI_DATA> info = link::SdcInfo(odi);
    // Unlike the problems found in the file, a failure to read the card information is not marked
    // as refused.
    if (!info.Ok()) {
        result.problem = "the card information cannot be read";
        job.Log(result.problem);
        return result;
    }
    const uint32_t blockCount = info.Record().BlockCount;
    // Parsing without a callback only plans and checks the file. The stream is closed here, and
    // each later pass reopens the file by path.
    const DumpPlan plan = ReadDumpFile(in, blockCount);
    in.close();
    if (!plan.Ok()) {
        result.refused = true;
        result.errors = plan.errors;
        job.Log("readFile=<" + path + "> refused");
        for (const DumpFileError& e : plan.errors) {
            job.Log(e.Text());
        }
        return result;
    }
    result.planned = plan.blocks.size();
    const uint64_t startMs = job.NowMs();

    // The blocks as they are now: what would change, and the backup.
    common::LineFileWriter backup(options.onWritten);
    // A dry run makes no backup file; only the comparison below runs.
    if (!options.dryRun) {
        result.backupPath = common::OutputFileName("SDC_BACKUP", options.backupFolder, ".txt",
                                                   options.device, common::LocalNow());
        if (!backup.Create(result.backupPath) ||
            !backup.WriteLine(common::HeaderLine(kDumpFileType)) ||
            !backup.WriteLine(common::RuleLine(true)) ||
            !backup.WriteLine(";BACKUP of the blocks of " + path) ||
            !backup.WriteLine(common::RuleLine(true))) {
            result.problem = "cannot write the backup " + result.backupPath;
            job.Log(result.problem);
            result.backupPath.clear();
            return result;
        }
    }
    const auto total = static_cast<int64_t>(plan.blocks.size());
    job.ProgressBegin(options.dryRun ? "Comparing SDC" : "Saving SDC", total - 1);
    {
        ServeThrottle serve(job);
        // As in DumpRange, the base decides when the backup needs a new address record.
        std::optional<uint64_t> base;
        std::string walkProblem;
        const bool read = WalkPlanned(
            path, blockCount, plan,
            [&](size_t index, uint32_t block, std::string_view data) {
                if (job.Stopping()) {
                    result.cancelled = true;
                    job.StoppedAt(block);
                    walkProblem = "stopped before block " + HexDigits(block, 8);
                    return false;
                }
                job.ShowBlock(block);
                serve.Tick([&] { job.ProgressStep(static_cast<int64_t>(index)); });
                const link::Bytes answer = link::SdcBlockRead(odi, block);
                if (answer.size() < link::SDC_BLOCK::kAnswerSize) {
                    job.StoppedAt(block);
                    walkProblem = "block " + HexDigits(block, 8) + " cannot be read";
                    return false;
                }
                // The card's current bytes are compared with the file's block. Differing blocks go
                // to result.changed, which the confirmation can see.
                const std::string_view now = std::string_view(answer).substr(2, kBlockBytes);
                if (now != data) {
                    result.changed.push_back(block);
                }
                if (!options.dryRun) {
                    // The backup holds the card's current bytes, not the file's, in the same
                    // records under the dump file type header, so ReadDumpFile can read it.
                    for (const std::string& line : BlockRecords(block, now, base)) {
                        if (!backup.WriteLine(line)) {
                            walkProblem = "cannot write the backup " + result.backupPath;
                            return false;
                        }
                    }
                    base = BaseOf(block);
                }
                return true;
            },
            walkProblem);
        if (read) {
            job.ProgressStep(total - 1);
        }
        job.ProgressEnd();
        if (!options.dryRun) {
            // The trailer is written and the file closed. If the walk or the closing failed, the
            // backup is removed and backupPath cleared; a failed removal is ignored through ec.
            const bool closed = backup.WriteLine(link::HexEndRecord()) &&
                                backup.WriteLine(common::RuleLine(true)) &&
                                backup.WriteLine("sectors=<" + std::to_string(total) + ">") &&
                                backup.WriteLine("") && backup.Close();
            // A closing failure becomes the problem only when the walk itself succeeded; otherwise
            // the walk's own problem is kept.
            if (read && !closed) {
                walkProblem = "cannot write the backup " + result.backupPath;
            }
            if (!read || !closed) {
                std::error_code ec;
                std::filesystem::remove(result.backupPath, ec);
                result.backupPath.clear();
            }
        }
        // Any failure of the comparison ends here, before the card is touched, with every planned
        // block listed as not written.
        if (!walkProblem.empty() || !read) {
            result.problem = walkProblem.empty() ? "the file cannot be read again" : walkProblem;
            job.Log(result.problem);
            job.Log(std::string(kDumpErrorsLine));
            result.notWritten = plan.blocks;
            return result;
        }
    }
    // A dry run ends with ok set, changed filled and every planned block listed as not written.
    if (options.dryRun) {
        result.ok = true;
        result.notWritten = plan.blocks;
        return result;
    }
    // The confirmation sees the comparison and the backup path; declining removes the backup.
    if (options.confirm && !options.confirm(result)) {
        std::error_code ec;
        std::filesystem::remove(result.backupPath, ec);
        result.backupPath.clear();
        result.declined = true;
        result.notWritten = plan.blocks;
        return result;
    }

    // Only now the card is touched.
    const bool wasRunning = link::SdcLogRunning(odi) != 0;
    // The preparation's own answers decide nothing: every block written is
    // checked and read back below.
    (void)link::CtlPrepare(odi);
    (void)link::SysMaintenance(odi, true);
    (void)link::SdcLogRun(odi, false);
    job.Log(common::RuleLine());
    job.Log("readFile=<" + path + ">");
    job.Log("fileSize=<" + std::to_string(size) + ">");
    job.Log("Backup=<" + result.backupPath + ">");
    job.ProgressBegin("Writing SDC", total - 1);
    // Counts the blocks written and read back equal, the same count that result.written gets.
    size_t done = 0;
    std::string walkProblem;
    {
        ServeThrottle serve(job);
        const bool walked = WalkPlanned(
            path, blockCount, plan,
            [&](size_t index, uint32_t block, std::string_view data) {
                if (job.Stopping()) {
                    result.cancelled = true;
                    job.StoppedAt(block);
                    walkProblem = "stopped before block " + HexDigits(block, 8);
                    return false;
                }
                // The link is checked before each write and again after it, so a lost link stops
                // the walk at the block being written.
                if (!odi.Config().Connected) {
                    job.StoppedAt(block);
                    walkProblem = "link lost before block " + HexDigits(block, 8);
                    return false;
                }
                job.ShowBlock(block);
                serve.Tick([&] { job.ProgressStep(static_cast<int64_t>(index)); });
                // A nonzero result or a link lost during the write marks this block as
                // failedBlock.
                const int32_t w = link::SdcBlockWrite(odi, block, data);
                if (w != 0 || !odi.Config().Connected) {
                    job.Log("writeBlock(" + HexDigits(block, 8) + ") result=<" + std::to_string(w) +
                            ">");
                    result.failedBlock = block;
                    job.StoppedAt(block);
                    walkProblem = "block " + HexDigits(block, 8) + " was not written";
                    return false;
                }
                // Read back: only a block found equal counts as written.
                const link::Bytes back = link::SdcBlockRead(odi, block);
                // A short read-back or differing bytes also mark the block as failedBlock.
                if (back.size() < link::SDC_BLOCK::kAnswerSize ||
                    std::string_view(back).substr(2, kBlockBytes) != data) {
                    result.failedBlock = block;
                    job.StoppedAt(block);
                    walkProblem =
                        "block " + HexDigits(block, 8) +
                        (back.size() < link::SDC_BLOCK::kAnswerSize ? " cannot be read back"
                                                                    : " reads back different");
                    return false;
                }
                result.written.push_back(block);
                ++done;
                return true;
            },
            walkProblem);
        if (walked) {
            job.ProgressStep(total - 1);
        }
        // This gives a failed walk that left no problem text a message of its own.
        if (!walked && walkProblem.empty()) {
            walkProblem = "the file cannot be read again";
        }
    }
    job.ProgressEnd();
    result.blocksWritten = done;
    // The blocks after those written are listed as not written, leaving out a failed block, which
    // failedBlock names. Example: with 10 planned, 3 written and the 4th failed, positions 4 to 9
    // make six blocks. On a stop with no failed block, positions 3 to 9 are listed.
    const size_t firstNot = done + (result.failedBlock ? 1 : 0);
    for (size_t i = firstNot; i < plan.blocks.size(); ++i) {
        result.notWritten.push_back(plan.blocks[i]);
    }
    bool ok = walkProblem.empty();
    if (!ok) {
        job.Log(walkProblem);
    }
    // Adapting runs only while the link is up, after its header tries are set; a nonzero answer
    // makes the outcome false, and so does a lost link.
    if (odi.Config().Connected) {
        odi.OdiSetHeaderTries(kAdaptHeaderTries);
        const int32_t adapted = link::SdcAdapt(odi);
        job.Log("adaptSDCardSN=<" + std::to_string(adapted) + ">");
        ok = ok && adapted == 0;
    } else {
        ok = false;
    }
    // Leaving maintenance and restarting the logger are tried whatever the
    // outcome; the result above already says how the load went.
    (void)link::SysMaintenance(odi, false);
    // The logger is restarted only if it was running before the write.
    if (wasRunning) {
        (void)link::SdcLogRun(odi, true);
    }
    job.Log(common::RuleLine());
    if (!ok) {
        job.Log(std::string(kDumpErrorsLine));
    }
    job.Log("sectors=<" + std::to_string(result.blocksWritten) + ">");
    job.Log("duration=<" + common::DurationText(static_cast<uint32_t>(job.NowMs() - startMs)) +
            ">");
    job.Log("");
    // The final result also needs the link to be up at the end.
    result.ok = ok && odi.Config().Connected;
    return result;
}

}  // namespace mzt::sdcard
