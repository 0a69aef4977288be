/*
 * Reads the event log's data ring off the card block by block, turns each record into one text
 * line and writes the lines newest first into a read-out file. EventReadout reads the partition
 * state and card information, picks the block range, creates the file and hands the work to
 * WriteReadoutFile, which runs ReadEventLog as its body between the header and the closing lines.
 * ReadEventLog walks down from the last block and wraps from the ring's first block to its last.
 * It splits the partly written block at the ring's seam and hands each block to a line stage
 * together with pointers to cached event texts. Those pointers stay valid because EventTexts keeps
 * its texts in a map whose entries never move.
 */
#include "sdcard/EventLog.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/Format.h"
#include "link/CommandsSdCard.h"
#include "link/CommandsTables.h"
#include "sdcard/LineStage.h"
#include "sdcard/SdCard.h"

namespace mzt::sdcard {

namespace {

using common::HexDigits;

// Little-endian word; bytes past the end count as zero, so for the bytes 01 02 at offset 0 the
// result is 0x0201.
uint32_t Le32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (at + i < b.size()) {
            v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
        }
    }
    return v;
}

// Empty when `at` is past the end; substr clamps `n` to the bytes that remain.
std::string Slice(std::string_view b, size_t at, size_t n) {
    if (at >= b.size()) {
        return {};
    }
    return std::string(b.substr(at, n));
}

// The high byte of the low 16 bits is the major part, so 0x0312 gives "F03.12".
std::string VersionText(uint32_t v) {
    return "F" + HexDigits((v >> 8) & 0xFF, 2) + "." + HexDigits(v & 0xFF, 2);
}

std::string LocalStampText(const common::DateTime& t) {
    return common::DateTimeText(t, '-', '/', ':');
}

}  // namespace

// The ring has wrapped once its roll count is nonzero. The seam is partial only when `nxtIdx` lies
// strictly inside the block and `nxtBlk` lies inside the ring.
RingSeam SeamOf(const link::PartitionState& s) {
    RingSeam seam;
    seam.wrapped = s.rolCnt != 0;
    seam.partial =
        s.nxtIdx != 0 && s.nxtIdx < s.blkSize && s.nxtBlk >= s.dBlkPtr0 && s.nxtBlk <= s.dBlkPtr1;
    return seam;
}

// With a ring of 100..199, block 150 gives 149, while 100 (or any block outside the ring) gives
// 199.
uint32_t BlockBelow(const link::PartitionState& s, uint32_t block) {
    return block <= s.dBlkPtr0 || block > s.dBlkPtr1 ? s.dBlkPtr1 : block - 1;
}

uint32_t EventRecord::ParamWord() const {
    return Le32(oik, 4);
}

// `oik` is padded to 8 zero bytes so that ParamWord and the hex output always see 8 bytes, even
// for a short record.
EventRecord DecodeEvent(std::string_view record) {
    EventRecord r;
    r.stamp = Slice(record, 0, 8);
    r.eco = Le32(record, 8);
    r.add = Le32(record, 12);
    r.tim = Le32(record, 16);
    r.msc = Le32(record, 20);
    r.oik = Slice(record, 24, 8);
    r.oik.resize(8, '\0');
    return r;
}

bool JunkStamp(std::string_view stamp) {
    if (stamp.size() < common::kDeviceStampSize) {
        return true;
    }
    // Bit 1 of byte 7 set marks the stamp as junk.
    if ((static_cast<uint8_t>(stamp[7]) & 0x02) != 0) {
        return true;
    }
    const auto all = [&stamp](char c) {
        return std::all_of(stamp.begin(), stamp.begin() + 8, [c](char x) { return x == c; });
    };
    return all('\0') || all('\xFF');
}

std::string OperatingTimeText(uint32_t seconds) {
    return common::HoursText(seconds, 1);
}

// For 0xFFE4 with add 0x0305 this gives "status=0x03 relay=5". The pattern is the low half of the
// parameter word read as signed, so 0xFFFF is -1 and shows "OFF".
std::string EventParamText(const EventRecord& r, uint32_t modelNumber) {
    const uint32_t add = r.add & 0xFFFF;
    const uint32_t word = r.ParamWord();
    switch (r.eco & 0xFFFF) {
        case 0xFFE4: {
            const auto pattern = static_cast<int16_t>(word & 0xFFFF);
            return "status=0x" + HexDigits(add >> 8, 2) + " relay=" + std::to_string(add & 0xFF) +
                   " pattern=" + (pattern < 0 ? std::string("OFF") : std::to_string(pattern));
        }
        case 0xFFE5:
            return "LMTS status=0x" + HexDigits(add, 4) + " vector=0b" + common::BinText(word, 32);
        case 0xFFE6:
            return word == 2 ? "DLS switched off" : word == 3 ? "DLS switched on" : "?";
        case 0xFFE7:
            return std::to_string(add);
        case 0xFFE9:
            if (modelNumber == kModelEventFlags) {
                return "KESTRANE eventCode=0x" + HexDigits(add, 4) + " eventFlags=0x" +
                       HexDigits(word, 8);
            }
            if (modelNumber == kModelEventVector) {
                return "Vector:" + HexDigits(word, 8);
            }
            return HexDigits(word, 8);
        case 0xFFF1:
            return add != 0 ? "ON" : "OFF";
        case 0xFFF5:
            // Both versions come from 16-bit values: `add` is the first, the low half of the
            // parameter word the second.
            return VersionText(add) + "===>" + VersionText(word & 0xFFFF);
        default:
            return {};
    }
}

std::string EventLine(const EventRecord& r, std::string_view message, int32_t offsetMinutes,
                      uint32_t modelNumber) {
    // Built in one string: this runs for every record of a read-out.
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Writes exactly `digits` uppercase nibbles, most significant first, so msc 0x1A gives
    // "0000001A".
    const auto hex = [](std::string& out, uint64_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            out += kHex[(v >> (4 * i)) & 0xF];
        }
    };
    common::StampTextOptions stampForm;
    stampForm.weekday = true;
    stampForm.separator = ' ';
    std::string line;
    line.reserve(160 + message.size());
    line += "stp=<";
    line += common::DeviceStampText(r.stamp, offsetMinutes, stampForm);
    line += "> tim=<";
    line += OperatingTimeText(r.tim);
    line += "> eco=<";
    hex(line, r.eco & 0xFFFF, 4);
    line += "> add=<";
    hex(line, r.add & 0xFFFF, 4);
    line += "> msc=<";
    hex(line, r.msc, 8);
    line += "> oik=<";
    for (char c : r.oik) {
        hex(line, static_cast<uint8_t>(c), 2);
    }
    line += "> msg=<";
    line += message;
    line += ">";
    const std::string prm = EventParamText(r, modelNumber);
    if (!prm.empty()) {
        line += " prm=<";
        line += prm;
        line += ">";
    }
    return line;
}

// A miss asks the device once; an empty answer is replaced by the undefined-code text. Even that
// fallback is stored, so each code is asked at most once per read-out. Later insertions into the
// map leave earlier references valid, which the reader relies on.
const std::string& EventTexts::Text(uint16_t code) {
    const auto it = texts_.find(code);
    if (it != texts_.end()) {
        return it->second;
    }
    std::string text = ask_ ? ask_(code) : std::string();
    if (text.empty()) {
        text = link::ErroUndefinedText(code);
    }
    return texts_.emplace(code, std::move(text)).first->second;
}

bool ReadEventLog(link::Odi& odi, CardJob& job, const EventReadOptions& o,
                  const link::PartitionState& s, common::LineFileWriter& out) {
    job.Log("ELOG_ReadEventLog(0x" + HexDigits(o.first, 8) + ",0x" + HexDigits(o.last, 8) + ",0x" +
            HexDigits(o.count, 8) + ",0x" + HexDigits(s.recSize, 4) + ",False," +
            (o.debug ? "True" : "False"));
    // A zero end fails before any block is read or any progress is shown.
    if (o.first == 0 || o.last == 0) {
        return false;
    }
    // A record size that does not fit a block cannot be walked.
    if (s.recSize == 0 || s.recSize > s.blkSize || s.blkSize > kBlockBytes) {
        return false;
    }
    EventTexts texts([&odi](uint16_t code) { return link::ErroText(odi, code); });
    // What the reader hands to the line stage for one block: its records
    // (whole records only) and, newest first, the text of each record that is
    // written, or none for a record left out. The texts live in `texts`,
    // whose entries never move, and are asked here because that takes the link.
    struct Block {
        std::string blockLine;
        std::string records;
        std::vector<const std::string*> messages;
    };
    const size_t recSize = s.recSize;
    // Messages are newest first, matching records taken from the block's end. Every entry, null or
    // not, steps `end` back by one record, so the offsets stay aligned with the reader's walk.
    LineStage<Block> stage([&out, &o, recSize](Block& b) {
        if (!b.blockLine.empty() && !out.WriteLine(b.blockLine)) {
            return false;
        }
        size_t end = b.records.size();
        for (const std::string* msg : b.messages) {
            end -= recSize;
            if (msg == nullptr) {
                continue;
            }
            const EventRecord r = DecodeEvent(std::string_view(b.records).substr(end, recSize));
            if (!out.WriteLine(EventLine(r, *msg, o.offsetMinutes, o.modelNumber))) {
                return false;
            }
        }
        return true;
    });
    const int64_t total = o.count;
    // Progress runs from 0 to count-1 and steps by the number of blocks read.
    job.ProgressBegin("Reading ELOG", total > 0 ? total - 1 : 0);
    ServeThrottle serve(job);
    const RingSeam seam = SeamOf(s);
    // A walk that starts at the block being written, or just below it,
    // starts with its newest records; when the ring has wrapped, the older
    // records of that block end the walk once it has come round.
    uint32_t block = o.last;
    if (seam.partial && seam.wrapped && (block == s.nxtBlk || BlockBelow(s, s.nxtBlk) == block)) {
        block = s.nxtBlk;
    }
    std::optional<std::string> oldest;
    bool first = true;
    uint32_t remaining = o.count;
    bool ok = true;
    for (;;) {
        if (block < s.dBlkPtr0) {
            block = s.dBlkPtr1;  // the ring wraps downwards
        }
        // The saved older half of `nxtBlk` is used instead of reading the block again. It costs no
        // `remaining` and ends the walk after it.
        const bool comeRound = oldest && block == s.nxtBlk;
        if (remaining == 0 && !comeRound) {
            break;
        }
        // Checked before every block; StoppedAt records the block that was not read.
        if (job.Stopping() || !odi.Config().Connected) {
            job.StoppedAt(block);
            ok = false;
            break;
        }
        Block b;
        if (o.debug) {
            b.blockLine = "BLK=<" + HexDigits(block, 8) + ">";
        }
        if (comeRound) {
            b.records = std::move(*oldest);
            oldest.reset();
        } else {
            serve.Tick([&] { job.ProgressStep(total - remaining); });
            const link::Bytes answer = link::SdcBlockRead(odi, block);
            if (answer.size() < link::SDC_BLOCK::kAnswerSize) {
                // The block number line goes out before the failure, as it did
                // before the block was asked for.
                if (!b.blockLine.empty()) {
                    stage.Push(std::move(b));
                }
                job.Log("ELOG_SDCard(READ_ERROR 0x" + HexDigits(block, 8) + ")");
                job.StoppedAt(block);
                ok = false;
                break;
            }
            const link::SDC_BLOCK read = link::DecodeSdcBlock(answer);
            // Keeps at most `blkSize` bytes, then drops any partial record: with 512 and 48 the
            // block keeps 480 bytes (10 records).
            b.records.assign(read.data, 0, s.blkSize);
            // Whole records only.
            b.records.resize(b.records.size() - b.records.size() % s.recSize);
            if (seam.partial && block == s.nxtBlk) {
                // Records below nxtIdx are the newest of the ring; those at or
                // above it are its oldest when it has wrapped, never written
                // when it has not.
                const size_t split =
                    std::min(b.records.size(), (s.nxtIdx + recSize - 1) / recSize * recSize);
                std::string newer = b.records.substr(0, split);
                std::string older = b.records.substr(split);
                if (!seam.wrapped) {
                    b.records = std::move(newer);
                } else if (first) {
                    b.records = std::move(newer);
                    oldest = std::move(older);
                } else {
                    // Met inside the walk: newest first within the block.
                    b.records = std::move(older) + newer;
                }
            }
            // Only blocks actually read count against `remaining`.
            --remaining;
        }
        first = false;
        --block;
        // Whole records from the end of the block: the newest come first.
        for (size_t end = b.records.size(); end >= recSize; end -= recSize) {
            const std::string_view record = std::string_view(b.records).substr(end - recSize);
            // A junk record still gets a null entry so the stage skips it in step.
            if (o.noJunk && JunkStamp(record.substr(0, common::kDeviceStampSize))) {
                b.messages.push_back(nullptr);
                continue;
            }
            b.messages.push_back(&texts.Text(static_cast<uint16_t>(Le32(record, 8) & 0xFFFF)));
        }
        // A failed push means a line could not be written. The block was already decremented,
        // hence `block + 1`.
        if (!stage.Push(std::move(b))) {
            job.Log("cannot write " + out.Path());
            job.StoppedAt(block + 1);
            ok = false;
            break;
        }
        if (comeRound) {
            break;
        }
    }
    // Finish flushes the queued blocks and is called even after a failure; its result joins `ok`.
    ok = stage.Finish() && ok;
    if (ok) {
        // Completes the progress bar only on success.
        job.ProgressStep(total > 0 ? total - 1 : 0);
    }
    job.ProgressEnd();
    // Stopping or a lost link after the loop still fails the read-out.
    return ok && !job.Stopping() && odi.Config().Connected;
}

// Any failed reply or unusable ring geometry returns with `written` false, so no file is created.
// The count always comes from the used range, even for an explicit range.
ReadoutResult EventReadout(link::Odi& odi, CardJob& job, const ReadoutRequest& q) {
    ReadoutResult result;
    const link::Reply<link::PartitionState> state = link::SdcRead(odi, link::kPartitionELog);
    const link::Reply<link::SDCI_DATA> info = link::SdcInfo(odi);
    const link::PartitionState& s = state.Record();
    if (!state.Ok() || !info.Ok() || !PartitionUsable(s) || s.dBlkPtr0 == 0 || s.dBlkPtr1 == 0 ||
        s.recSize == 0 || s.recSize > s.blkSize || s.blkSize > kBlockBytes) {
        return result;
    }
    const BlockRange used = UsedRange(s, link::kPartitionELog);
    EventReadOptions o;
    o.first = q.wholeRing ? used.first : q.first;
    o.last = q.wholeRing ? used.last : q.last;
    o.count = used.count;
    o.noJunk = q.noJunk;
    o.debug = q.debug;
    o.offsetMinutes = q.offsetMinutes;
    o.modelNumber = q.modelNumber;

    const common::DateTime now = common::LocalNow();
    // The file name is built from the "EVENTDATA" prefix, the folder, the device name parts and
    // the current time.
    result.path = common::OutputFileName("EVENTDATA", q.folder, ".txt", q.device, now);
    common::LineFileWriter out(q.onWritten);
    if (!out.Create(result.path)) {
        job.Log("cannot create " + result.path);
        return result;
    }
    result.written = true;
    result.ok =
        WriteReadoutFile(out, job, "QMT_EventData", "READ ELOG data " + LocalStampText(now), s,
                         info.Record(), [&] { return ReadEventLog(odi, job, o, s, out); });
    return result;
}

// Once a header line fails, the `&&` chain skips the rest of the header and never runs the body.
// The closing lines are always attempted, but their failures do not count; only Close does.
bool WriteReadoutFile(common::LineFileWriter& out, CardJob& job, std::string_view fileType,
                      const std::string& title, const link::PartitionState& state,
                      const link::SDCI_DATA& card, const std::function<bool()>& body) {
    const uint64_t startMs = job.NowMs();
    bool ok = out.WriteLine(common::HeaderLine(fileType)) && out.WriteLine(common::RuleLine()) &&
              out.WriteLine(title);
    for (const std::string& line : PartitionReport(state)) {
        ok = ok && out.WriteLine(line);
    }
    ok = ok && body();
    for (const std::string& line : CardReport(card)) {
        out.WriteLine(line);
    }
    const uint64_t ms = job.NowMs() - startMs;
    // Seconds and milliseconds, so 12345 ms is written as 12.345.
    out.WriteLine("TimeElapsed=<" + std::to_string(ms / 1000) + "." +
                  common::IntText(static_cast<int64_t>(ms % 1000), 3, true) + ">");
    out.WriteLine(common::RuleLine());
    out.WriteLine("");
    // The error lines mark a file whose header or body failed.
    if (!ok) {
        out.WriteLine("");
        out.WriteLine(kErrorsLine);
        out.WriteLine("");
    }
    // The file's Close result and `ok` must both hold for success.
    return out.Close() && ok;
}

}  // namespace mzt::sdcard
