/*
 * Reads a logger partition off the card into a QMT_LoggerData text file. LoggerReadout validates
 * the partition and creates the file, then has WriteReadoutFile call ReadLoggerData.
 * ReadLoggerData walks the block ring with SdcBlockRead, splits the block under the write pointer
 * at its write index, decodes each part with DecodeLoggerBlock and lets LoggerLines turn each
 * record into one comma line. The codes LoggerLines collected then become the signal sources
 * section, labelled from the catalogue.
 */
#include "sdcard/Logger.h"

#include <algorithm>
#include <optional>

#include "common/DateTime.h"
#include "common/Format.h"
#include "link/CommandsSdCard.h"
#include "link/CommandsTables.h"
#include "sdcard/SdCard.h"

namespace mzt::sdcard {

namespace {

using common::HexDigits;

// Little-endian, lowest byte at `at`: bytes 01 02 00 00 give 513. The caller must leave four bytes
// from `at`.
uint32_t Le32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
    }
    return v;
}

// The trigger bits of a code. Its event number sits in bits 24 to 27, and the labels of the
// sources section match on the low 28 bits only.
constexpr uint32_t kEventBit = 1u << 29;
constexpr uint32_t kDiffBit = 1u << 31;
constexpr uint32_t kLabelMask = 0x0FFFFFFF;

}  // namespace

LoggerBlock DecodeLoggerBlock(std::string_view data, uint32_t maxEntries) {
    LoggerBlock block;
    size_t at = 0;
    // More than the 16 head bytes must remain. The cnt check below keeps every sample inside
    // `data`, so `at` never passes its end. For 40 bytes with cnt 3, 24 bytes are left, three
    // samples fit and `at` reaches 40; cnt 4 is an error.
    while (data.size() - at > kLoggerRecordHead) {
        LoggerRecord r;
        r.stamp = std::string(data.substr(at, 8));
        r.msc = Le32(data, at + 8);
        r.cnt = Le32(data, at + 12);
        // A zero count ends the block quietly: the records decoded so far stay and no error is
        // set.
        if (r.cnt == 0) {
            break;
        }
        const size_t left = data.size() - at - kLoggerRecordHead;
        // A record cannot reach past its block: announcing more samples than
        // the bytes left is as wrong as announcing more than the
        // configuration holds.
        if (r.cnt > maxEntries || r.cnt > left / kLoggerSampleSize) {
            block.error = true;
            // The bad record keeps only its head; the rest of the block is dropped.
            block.bad = std::move(r);
            break;
        }
        at += kLoggerRecordHead;
        r.samples.reserve(r.cnt);
        for (uint32_t i = 0; i < r.cnt; ++i) {
            r.samples.push_back({Le32(data, at), Le32(data, at + 4)});
            at += kLoggerSampleSize;
        }
        block.records.push_back(std::move(r));
    }
    return block;
}

std::string LoggerStampText(std::string_view stamp, int32_t offsetMinutes, bool debug) {
    common::StampTextOptions o;
    o.weekday = false;
    o.separator = ' ';
    o.summerMark = debug;
    o.starMark = debug;
    return common::DeviceStampText(stamp, offsetMinutes, o);
}

// Example: 0xA3000000 has bits 31 and 29 set and 3 in bits 24 to 27, giving "diff,event (E3)".
std::string LoggerTriggerText(uint32_t code) {
    const bool event = (code & kEventBit) != 0;
    const bool diff = (code & kDiffBit) != 0;
    std::string t = event && diff ? "diff,event" : event ? "event" : diff ? "diff" : "time";
    if (event) {
        t += " (E" + HexDigits((code >> 24) & 0xF, 1) + ")";
    }
    return t;
}

LoggerLines::LoggerLines(std::vector<std::string> filter, bool decimal, int32_t offsetMinutes,
                         bool debug)
    : codes_(std::move(filter)),
      collect_(codes_.empty()),
      decimal_(decimal),
      offsetMinutes_(offsetMinutes),
      debug_(debug) {}

// Each sample's code, as 8 hex digits, picks its column by its place in codes_, so columns follow
// the filter or the order of first appearance. In collect mode, lines written before a code was
// met have fewer columns than later ones.
std::string LoggerLines::Line(const LoggerRecord& r) {
    const auto number = [this](uint32_t v) {
        return decimal_ ? std::to_string(v) : HexDigits(v, 8);
    };
    std::string fields;
    for (const LoggerSample& s : r.samples) {
        const std::string code = HexDigits(s.code, 8);
        auto it = std::find(codes_.begin(), codes_.end(), code);
        if (it == codes_.end()) {
            if (!collect_) {
                continue;  // not filtered: dropped
            }
            codes_.push_back(code);
            it = codes_.end() - 1;
        }
        fields = common::FieldSet(fields, static_cast<int>(it - codes_.begin()), number(s.value));
    }
    // A record with no filtered sample gives no line at all.
    if (fields.empty()) {
        return {};
    }
    std::replace(fields.begin(), fields.end(), common::kFieldSeparator, ',');
    return LoggerStampText(r.stamp, offsetMinutes_, debug_) + "," + number(r.msc) + "," + fields;
}

// msc and cnt are hex here even when data lines are decimal.
std::string LoggerLines::ErrorLine(const LoggerRecord& r, uint32_t block) const {
    return "stp=<" + LoggerStampText(r.stamp, offsetMinutes_, debug_) + "> msc=<" +
           HexDigits(r.msc, 8) + "> cnt=<" + HexDigits(r.cnt, 8) + "> ERROR IN BLOCK(" +
           HexDigits(block, 8) + ")";
}

bool ReadLoggerData(link::Odi& odi, CardJob& job, const LoggerReadOptions& o,
                    const link::PartitionState& s, common::LineFileWriter& out) {
    // The sections are written only when there are blocks to read; the EOF tail below is written
    // in every case.
    bool ok = out.WriteLine(common::HeaderLine("QMT_LoggerData"));
    if (o.count > 0) {
        ok = ok && out.WriteLine(common::RuleLine()) && out.WriteLine("Section=<SIGNAL_FILTER>");
        for (const std::string& code : o.filter) {
            ok = ok && out.WriteLine(code);
        }
        ok = ok && out.WriteLine(common::RuleLine()) && out.WriteLine("Section=<SIGNAL_DATA>");
        LoggerLines lines(o.filter, o.decimal, o.offsetMinutes, o.debug);
        const int64_t total = o.count;
        job.ProgressBegin("Reading data", total - 1);
        ServeThrottle serve(job);
        const RingSeam seam = SeamOf(s);
        // `split` is the write index clamped to the block length, so the substr calls below never
        // start past the data.
        const size_t blockBytes = std::min<size_t>(s.blkSize, kBlockBytes);
        const size_t split = std::min<size_t>(s.nxtIdx, blockBytes);
        // A walk from the block being written starts, on a wrapped ring, with
        // that block's oldest records (at and above nxtIdx) and ends, once it
        // has come round, with its newest (below nxtIdx).
        uint32_t block = o.first;
        std::optional<std::string> newest;
        bool first = true;
        uint32_t n = 0;
        int errors = 0;
        for (;;) {
            // True only when the walk began at the block being written on a wrapped ring, held its
            // newest part back and has come round to it. That pass reads nothing, is let through
            // even after count reads, and ends the walk.
            const bool comeRound = newest && block == s.nxtBlk;
            if ((n >= o.count && !comeRound) || !ok) {
                break;
            }
            if (job.Stopping() || !odi.Config().Connected) {
                job.StoppedAt(block);
                ok = false;
                break;
            }
            if (o.debug) {
                ok = out.WriteLine("BLK=<" + HexDigits(block, 8) + ">");
            }
            std::vector<std::string> parts;
            if (comeRound) {
                parts.push_back(std::move(*newest));
                newest.reset();
            } else {
                serve.Tick([&] { job.ProgressStep(n); });
                const link::Bytes answer = link::SdcBlockRead(odi, block);
                if (answer.size() < link::SDC_BLOCK::kAnswerSize) {
                    // A short answer is a failed read, never a block of zeros.
                    job.Log("DLOG_SDCard(READ_ERROR 0x" + HexDigits(block, 8) + ")");
                    job.StoppedAt(block);
                    ok = false;
                    break;
                }
                const link::SDC_BLOCK read = link::DecodeSdcBlock(answer);
                std::string data =
                    read.data.substr(0, std::min<size_t>(read.data.size(), blockBytes));
                // Only the block under the write pointer is split, and only when the seam says it
                // is partly written. When the walk starts here, its newer part waits in `newest`;
                // when the block is met mid-walk, both parts go out older first.
                if (seam.partial && block == s.nxtBlk) {
                    std::string newer = data.substr(0, std::min(split, data.size()));
                    std::string older = data.size() > split ? data.substr(split) : std::string();
                    if (!seam.wrapped) {
                        parts.push_back(std::move(newer));  // nothing written above nxtIdx yet
                    } else if (first) {
                        parts.push_back(std::move(older));
                        newest = std::move(newer);
                    } else {
                        parts.push_back(std::move(older));
                        parts.push_back(std::move(newer));
                    }
                } else {
                    parts.push_back(std::move(data));
                }
                ++n;
            }
            first = false;
            for (const std::string& part : parts) {
                // Decode errors do not stop the walk: the good records are written, then an error
                // line, and `errors` later makes the result false.
                const LoggerBlock b = DecodeLoggerBlock(part, s.cfgMaxEntries);
                for (const LoggerRecord& r : b.records) {
                    const std::string line = lines.Line(r);
                    if (!line.empty()) {
                        ok = ok && out.WriteLine(line);
                    }
                }
                if (b.error) {
                    ++errors;
                    ok = ok && out.WriteLine(lines.ErrorLine(b.bad, block));
                }
            }
            if (!ok) {
                job.Log("cannot write " + out.Path());
                job.StoppedAt(block);
                break;
            }
            if (comeRound) {
                break;
            }
            // Blocks run from dBlkPtr0 to dBlkPtr1 inclusive.
            ++block;
            if (block > s.dBlkPtr1) {
                block = s.dBlkPtr0;  // the ring wraps upwards
            }
        }
        // Completed only on success, so a failed read-out leaves the bar where it stopped.
        if (ok) {
            job.ProgressStep(total - 1);
        }
        job.ProgressEnd();
        // The sources are written even after a failed walk, naming the columns met so far.
        const std::vector<std::string>& codes = lines.Codes();
        bool written =
            out.WriteLine(common::RuleLine()) && out.WriteLine("Section=<SIGNAL_SOURCES>");
        std::vector<std::string> labels;
        for (size_t i = 0; i < codes.size(); ++i) {
            const uint32_t code = common::ParseHex(codes[i]);
            std::string label;
            // First catalogue entry that is not a sink and matches the low 28 bits; no catalogue
            // or no match leaves the label empty.
            if (o.catalogue != nullptr) {
                for (const pages::SignalEntry& e : *o.catalogue) {
                    if (!pages::IsSignalSink(e.code) &&
                        (e.code & kLabelMask) == (code & kLabelMask)) {
                        label = e.label;
                        break;
                    }
                }
            }
            written = written && out.WriteLine("Index=<" + std::to_string(i) + "> Code=<" +
                                               codes[i] + "> Label=<" + label + "> Trigger=<" +
                                               LoggerTriggerText(code) + ">");
            labels.push_back(std::move(label));
        }
        const auto joined = [](const std::vector<std::string>& v) {
            std::string t;
            for (size_t i = 0; i < v.size(); ++i) {
                t += (i == 0 ? "" : ",") + v[i];
            }
            return t;
        };
        written = written && out.WriteLine(common::RuleLine()) && out.WriteLine(joined(codes)) &&
                  out.WriteLine(joined(labels)) && out.WriteLine(common::RuleLine()) &&
                  out.WriteLine("Section=<INFO>") && out.WriteLine("Separator=<2C>");
        // Besides every write, success needs no decode errors, no stop request and a live link at
        // the end.
        ok = ok && written && errors == 0 && !job.Stopping() && odi.Config().Connected;
    }
    const bool tail = out.WriteLine(common::RuleLine()) && out.WriteLine("Section=<EOF>");
    return ok && tail;
}

ReadoutResult LoggerReadout(link::Odi& odi, CardJob& job, const LoggerReadoutRequest& q) {
    ReadoutResult result;
    // Only partitions 1 and 2 are read. A failed query, unusable partition, zero block pointer or
    // block size above kBlockBytes returns with no file.
    if (q.partition != 1 && q.partition != 2) {
        return result;
    }
    const auto partition = static_cast<uint16_t>(q.partition);
    const link::Reply<link::PartitionState> state = link::SdcRead(odi, partition);
    const link::Reply<link::SDCI_DATA> info = link::SdcInfo(odi);
    const link::PartitionState& s = state.Record();
    if (!state.Ok() || !info.Ok() || !PartitionUsable(s) || s.dBlkPtr0 == 0 || s.dBlkPtr1 == 0 ||
        s.blkSize > kBlockBytes) {
        return result;
    }
    const BlockRange used = UsedRange(s, partition);
    LoggerReadOptions o;
    // A given first block replaces the start of the used range, while the count stays that of the
    // range.
    o.first = q.first != 0 ? q.first : used.first;
    o.count = used.count;
    o.debug = q.debug;
    o.decimal = q.decimal;
    o.filter = q.filter;
    o.offsetMinutes = q.offsetMinutes;
    o.catalogue = q.catalogue;

    const common::DateTime now = common::LocalNow();
    result.path = common::OutputFileName("LOGDATA", q.folder, ".txt", q.device, now);
    common::LineFileWriter out(q.onWritten);
    if (!out.Create(result.path)) {
        job.Log("cannot create " + result.path);
        return result;
    }
    // Written is true from here on, even if the read-out below fails.
    result.written = true;
    const std::string name = q.partition == 1 ? "DLOG_A" : "DLOG_B";
    result.ok =
        WriteReadoutFile(out, job, "QMT_LoggerData",
                         "READ " + name + " data " + common::DateTimeText(now, '-', '/', ':'), s,
                         info.Record(), [&] { return ReadLoggerData(odi, job, o, s, out); });
    return result;
}

}  // namespace mzt::sdcard
