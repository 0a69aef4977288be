// Event log read-out, dumps and write-back against the simulated controller.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "common/Format.h"
#include "common/TaggedFile.h"
#include "link/CommandsSdCard.h"
#include "sdcard/Dump.h"
#include "sdcard/EventLog.h"
#include "sdcard/SdCard.h"
#include "tests/core/sim_fixture.h"
#include "tests/support/TempDir.h"

namespace mzt::sim::testing {
namespace {

namespace fs = std::filesystem;
using sdcard::CardJob;

// A job that records log lines and displayed blocks and counts progress begins and ends. Tests can
// then check what a read-out reported and whether every begin had an end.
struct RecordingJob : CardJob {
    std::vector<std::string> log;
    int progressBegins = 0;
    int progressEnds = 0;
    void Log(const std::string& line) override { log.push_back(line); }
    void ProgressBegin(const std::string&, int64_t) override { ++progressBegins; }
    void ProgressEnd() override { ++progressEnds; }
    void ShowBlock(uint32_t block) override { shown.push_back(block); }
    std::vector<uint32_t> shown;
    // True when any logged line contains the piece anywhere.
    bool Logged(std::string_view piece) const {
        for (const std::string& l : log) {
            if (l.find(piece) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

// Applies a fault when the k-th request goes out.
class FaultAtTransport : public link::Transport {
  public:
    // Wraps the simulator's transport and forwards every call; only Write watches for the k-th
    // request.
    FaultAtTransport(SimTransport& inner, int k, std::function<void()> fault)
        : inner_(inner), k_(k), fault_(std::move(fault)) {}
    std::vector<link::BridgeInfo> List() override { return inner_.List(); }
    int Open(const std::string& s, uint32_t r, uint32_t w) override { return inner_.Open(s, r, w); }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    int Read(uint8_t* buf, size_t n, size_t& got) override { return inner_.Read(buf, n, got); }
    int Write(const uint8_t* buf, size_t n, size_t& written) override {
        // The count is pre-incremented, so k is 1-based and the fault applies before the k-th
        // request itself goes out. It fires once, because the count passes k only once.
        if (++writes_ == k_ && fault_) {
            fault_();
        }
        return inner_.Write(buf, n, written);
    }
    int Purge(bool rx, bool tx) override { return inner_.Purge(rx, tx); }
    int QueueStatus(uint32_t& waiting) override { return inner_.QueueStatus(waiting); }

  private:
    SimTransport& inner_;
    int k_;
    int writes_ = 0;
    std::function<void()> fault_;
};

class SdCardSimTest : public SimLinkFixture {
  protected:
    // The directory is removed and recreated empty, so a test can check with is_empty that nothing
    // was written.
    SdCardSimTest() {
        dir = mzt::test::MakeTempDir("mzt_sdcard_");
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~SdCardSimTest() override { fs::remove_all(dir); }

    std::vector<std::string> Lines(const std::string& path) {
        std::vector<std::string> lines;
        EXPECT_TRUE(common::ReadLines(path, lines));
        return lines;
    }
    // Partition 0 of the simulated card is the event log.
    SimPartition& ELog() { return Device().SdCard().partitions[0]; }

    fs::path dir;
    RecordingJob job;
};

// Reads the 8 hex digits after " msc=<", skipping its 6 characters; " msc=<00000020>" gives 0x20 =
// 32. A line without the field gives 0xFFFFFFFF.
uint32_t MscOf(const std::string& line) {
    const size_t at = line.find(" msc=<");
    return at == std::string::npos
               ? 0xFFFFFFFF
               : static_cast<uint32_t>(std::stoul(line.substr(at + 6, 8), nullptr, 16));
}

// Keeps only the record lines, which start with "stp=<".
std::vector<std::string> RecordLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        if (l.rfind("stp=<", 0) == 0) {
            out.push_back(l);
        }
    }
    return out;
}

TEST_F(SdCardSimTest, EventFileOfASmallRingNewestFirst) {
    // Two blocks full and two records in the third.
    ELog().SetRing(0, 2, 0x40);
    sdcard::ReadoutRequest q;
    q.folder = dir.string();
    q.wholeRing = true;
    // wholeRing reads every used block of the ring.
    const sdcard::ReadoutResult r = sdcard::EventReadout(odi, job, q);
    ASSERT_TRUE(r.written);
    EXPECT_TRUE(r.ok);
    const std::vector<std::string> lines = Lines(r.path);
    ASSERT_GT(lines.size(), 30u);
    EXPECT_EQ(lines[0], "FileType=<QMT_EventData>");
    EXPECT_EQ(lines[1], std::string(140, '-'));
    EXPECT_EQ(lines[2].rfind("READ ELOG data 20", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "stat=<0x0B>");
    EXPECT_EQ(lines[26], "recSize=<0x0020>");
    const std::vector<std::string> records = RecordLines(lines);
    // Two full blocks and two records make 16 + 16 + 2 = 34 records. Newest first, the msc values
    // run from 33 down to 0.
    ASSERT_EQ(records.size(), 34u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(MscOf(records[i]), 33 - i) << records[i];
    }
    // Record 32, a relay event 32 x 37 s after the simulator's epoch; record
    // 31, a code without text; record 27, an error with a text.
    EXPECT_EQ(records[1],
              "stp=<2026-01-01 00:19:44 (THU)> tim=<00100,32> eco=<FFE4> add=<0201> "
              "msc=<00000020> oik=<2000000000000000> msg=<-Undefined(0xFFE4)-> "
              "prm=<status=0x02 relay=1 pattern=0>");
    // The 25-character msg field ends the line, so this record has no prm field.
    EXPECT_EQ(records[2].find("msg=<-Undefined(0x1234)->"), records[2].size() - 25);
    EXPECT_NE(records[6].find("eco=<03E9> add=<0000> msc=<0000001B> oik=<1B00000000000000> "
                              "msg=<EEPROM checksum>"),
              std::string::npos);
    // The closing part: card report, elapsed time, rule, no error lines.
    EXPECT_EQ(lines[27 + 34], "Capacity=<4GB>");
    EXPECT_EQ(lines[27 + 34 + 20].rfind("TimeElapsed=<", 0), 0u);
    // The file ends with the rule and then an empty line.
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(lines[lines.size() - 2], std::string(140, '-'));
    EXPECT_TRUE(job.Logged("ELOG_ReadEventLog(0x"));
}

// The read-out starts at a block and walks downwards. Below the ring's first block it wraps to the
// ring's last block, and junk records can be dropped.
TEST_F(SdCardSimTest, ReadOutWalksTheRingDownwardsAndFiltersJunk) {
    const link::PartitionState s = link::SdcRead(odi, link::kPartitionELog);
    // Start at the ring's first block: the next blocks are its last two.
    sdcard::EventReadOptions o;
    o.first = s.dBlkPtr0;
    o.last = s.dBlkPtr0;
    o.count = 3;
    // Debug output adds a BLK=<...> line for each block read, which gives the order of the walk.
    o.debug = true;
    common::LineFileWriter out;
    const std::string path = (dir / "walk.txt").string();
    ASSERT_TRUE(out.Create(path));
    EXPECT_TRUE(sdcard::ReadEventLog(odi, job, o, s, out));
    out.Close();
    std::vector<std::string> blocks;
    for (const std::string& l : Lines(path)) {
        if (l.rfind("BLK=<", 0) == 0) {
            blocks.push_back(l);
        }
    }
    const auto blk = [](uint32_t b) { return "BLK=<" + common::HexDigits(b, 8) + ">"; };
    EXPECT_EQ(blocks,
              (std::vector<std::string>{blk(s.dBlkPtr0), blk(s.dBlkPtr1), blk(s.dBlkPtr1 - 1)}));

    // A block of erased records: lines of invalid stamps, none with "No junk".
    Device().SdCard().WriteBlock(s.dBlkPtr0, Bytes(512, '\xFF'));
    // An erased block yields 16 invalid-stamp records; with noJunk set none is written.
    for (bool noJunk : {false, true}) {
        common::LineFileWriter w;
        ASSERT_TRUE(w.Create(path));
        o.count = 1;
        o.debug = false;
        o.noJunk = noJunk;
        EXPECT_TRUE(sdcard::ReadEventLog(odi, job, o, s, w));
        w.Close();
        EXPECT_EQ(RecordLines(Lines(path)).size(), noJunk ? 0u : 16u);
    }
}

// A partition that is not usable or whose records are larger than a block is refused before any
// file is created.
TEST_F(SdCardSimTest, UnreadablePartitionWritesNoFile) {
    struct Case {
        const char* name;
        std::function<void(SimPartition&)> spoil;
    };
    const Case cases[] = {
        {"not usable", [](SimPartition& p) { p.stat = 0x8B; }},
        {"record larger than a block", [](SimPartition& p) { p.recordSize = 1024; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's card is shared across cases, so each spoiled partition is put back after
        // its case.
        SimPartition keep = ELog();
        c.spoil(ELog());
        sdcard::ReadoutRequest q;
        q.folder = dir.string();
        const sdcard::ReadoutResult r = sdcard::EventReadout(odi, job, q);
        EXPECT_FALSE(r.written);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(fs::is_empty(dir));
        ELog() = keep;
    }
}

// Faults at every k-th transaction of a read-out: each run ends, is never
// reported as a success, and its file ends with the error lines.
TEST(SdCardFaults, ReadOutCutShortIsAFailure) {
    // Each run removes the directory and starts a fresh simulator, so no file or device state
    // carries over from the last fault.
    const mzt::test::TempDir tempDir("mzt_sdcard_faults_");
    const fs::path dir = tempDir.Path();
    struct Fault {
        const char* name;
        std::function<void(SimTransport&)> apply;
    };
    const Fault faults[] = {
        {"silence", [](SimTransport& t) { t.Faults().silent = true; }},
        {"refusal", [](SimTransport& t) { t.Faults().Refuse(0x07, 0x0060); }},
        {"unplug", [](SimTransport& t) { t.Unplug(); }},
    };
    for (const Fault& f : faults) {
        // Transactions: partition state, card information, then blocks and
        // event texts.
        for (int k = 3; k <= 12; ++k) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(k));
            fs::remove_all(dir);
            Simulator sim;
            sim.Virtual()->AdvanceMs(1000);
            sim.Device().SdCard().partitions[0].SetRing(0, 6, 0);
            FaultAtTransport t(sim.Transport(), k, [&] { f.apply(sim.Transport()); });
            link::Odi odi(&t);
            // The link's clock follows the simulator's clock, so its timeouts run on simulated
            // time.
            odi.SetTickSource([&sim] { return static_cast<uint32_t>(sim.Clock().NowMs()); });
            odi.OdiInit(500);
            ASSERT_TRUE(odi.OdiOpen(kSimBridgeSerial));
            odi.SetConnected(true);
            RecordingJob job;
            sdcard::ReadoutRequest q;
            q.folder = dir.string();
            q.wholeRing = true;
            const sdcard::ReadoutResult r = sdcard::EventReadout(odi, job, q);
            EXPECT_FALSE(r.ok);
            // Every ProgressBegin has its ProgressEnd, even when the read-out ends early.
            EXPECT_EQ(job.progressBegins, job.progressEnds);
            std::vector<std::string> lines;
            ASSERT_TRUE(common::ReadLines(r.path, lines));
            ASSERT_GE(lines.size(), 2u);
            // Even a cut-short file closes with the errors line before the final empty line.
            EXPECT_EQ(lines[lines.size() - 2], sdcard::kErrorsLine);
        }
    }
    fs::remove_all(dir);
}

// Copies the listed blocks so they can be compared after the card is formatted and written back.
std::map<uint32_t, Bytes> Snapshot(SimSdCard& card, const std::vector<uint32_t>& blocks) {
    std::map<uint32_t, Bytes> m;
    for (uint32_t b : blocks) {
        m[b] = card.Block(b);
    }
    return m;
}

// Three spans make 4 + 4 + 1 = 9 blocks. The ELOG span runs from dBlkPtr1 − 1 past the ring's end
// to dBlkPtr0 + 1. A span's last two values give the ring bounds, which are zero where no wrap is
// needed.
TEST_F(SdCardSimTest, DumpAndWriteBackRoundTrip) {
    SimSdCard& card = Device().SdCard();
    const link::PartitionState s = link::SdcRead(odi, link::kPartitionELog);
    // A wrapped span across the ring's end, a custom span across a 64 KiB
    // base, and a one-block span.
    std::vector<sdcard::DumpSpan> spans = {
        {"CUST", 0x7E, 0x81, 0, 0},
        {"ELOG", s.dBlkPtr1 - 1, s.dBlkPtr0 + 1, s.dBlkPtr0, s.dBlkPtr1},
        {"DLOG_A", 0x3000, 0x3000, 0, 0},
    };
    const std::vector<uint32_t> blocks = {
        0x7E, 0x7F, 0x80, 0x81, s.dBlkPtr1 - 1, s.dBlkPtr1, s.dBlkPtr0, s.dBlkPtr0 + 1, 0x3000};
    // Block 0x7F gets content that Format will change, so the write-back has to restore it.
    card.WriteBlock(0x7F, Bytes(512, 'x'));
    const std::map<uint32_t, Bytes> before = Snapshot(card, blocks);

    const sdcard::DumpResult d =
        sdcard::DumpMemory(odi, job, spans, dir.string(), common::DeviceNameParts{});
    ASSERT_TRUE(d.written);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.blocks, blocks.size());
    // Each block is named in the status bar as it is read, the wrapped range
    // in ring order.
    EXPECT_EQ(job.shown, blocks);
    const std::vector<std::string> lines = Lines(d.path);
    EXPECT_EQ(lines[0], "FileType=<QMT_SdcDump>");
    EXPECT_EQ(lines[1], ";" + std::string(140, '-'));
    EXPECT_EQ(lines[3], ";Range=<0000007E...00000081>");
    // Block 0x7E starts at byte 0x7E × 512 = 0xFC00, still below the first 64 KiB boundary.
    EXPECT_EQ(lines[5], ":080000080000000000000000F0");  // base 0 before block 0x7E
    // Block 0x80 starts the next 64 KiB: an address record, then data at 0.
    const auto at80 = std::find(lines.begin(), lines.end(), ":080000080000010000000000EF");
    ASSERT_NE(at80, lines.end());
    EXPECT_EQ((at80 + 1)->substr(0, 9), ":20000000");
    EXPECT_NE(std::find(lines.begin(), lines.end(), ":00000001FF"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "sectors=<9>"), lines.end());

    // A fresh card, then the dump written back: every block as it was.
    card.Format();
    // Format must change block 0x7F, or the comparison after the write-back would prove nothing.
    ASSERT_NE(card.Block(0x7F), before.at(0x7F));
    const sdcard::WriteBackResult w = sdcard::WriteBack(odi, job, d.path);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.blocksWritten, blocks.size());
    // A completed write-back ends with the adaptation step, whose result is logged.
    EXPECT_TRUE(job.Logged("adaptSDCardSN=<0>"));
    for (uint32_t b : blocks) {
        EXPECT_EQ(card.Block(b), before.at(b)) << std::hex << b;
    }
}

// A write-back stops at the first bad line, stops when the link drops, and refuses a file of
// another type without any transaction.
TEST_F(SdCardSimTest, WriteBackFailures) {
    SimSdCard& card = Device().SdCard();
    const std::vector<sdcard::DumpSpan> spans = {{"CUST", 0x100, 0x107, 0, 0}};
    for (uint32_t b = 0x100; b <= 0x107; ++b) {
        // Each block is filled with the low byte of its number: block 0x102 is all 0x02.
        card.WriteBlock(b, Bytes(512, static_cast<char>(b)));
    }
    const sdcard::DumpResult d =
        sdcard::DumpMemory(odi, job, spans, dir.string(), common::DeviceNameParts{});
    ASSERT_TRUE(d.ok);
    std::vector<std::string> lines = Lines(d.path);

    {
        SCOPED_TRACE("bad checksum in block 0x103");
        std::vector<std::string> bad = lines;
        // The first data line of block 0x103 has offset (0x103 × 512) & 0xFFFF = 0x0600. Changing
        // its last digit makes that line's checksum fail.
        const std::string first103 = ":20" + common::HexDigits((0x103 * 512) & 0xFFFF, 4) + "00";
        for (std::string& l : bad) {
            if (l.rfind(first103, 0) == 0) {
                l[l.size() - 1] = l.back() == '0' ? '1' : '0';
            }
        }
        const std::string path = (dir / "bad.txt").string();
        ASSERT_TRUE(common::WriteLines(path, bad));
        card.Format();
        RecordingJob j;
        const sdcard::WriteBackResult w = sdcard::WriteBack(odi, j, path);
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.blocksWritten, 3u);  // 0x100..0x102 went out before the bad line
        EXPECT_TRUE(j.Logged("iHexError=<405> line="));
        EXPECT_TRUE(j.Logged("THERE WERE ERRORS, FILE MAY BE CORRUPTED!"));
        EXPECT_EQ(card.Block(0x102), Bytes(512, '\x02'));
        // Block 0x103 keeps the formatted card's content, because the write-back stopped before
        // it.
        EXPECT_EQ(card.Block(0x103), Bytes(512, '\xFF'));
    }
    {
        SCOPED_TRACE("link drops at the fourth block");
        card.Format();
        RecordingJob j;
        // Prepare, maintenance on, logger stop, then three blocks.
        Faults().linkDropAfter = static_cast<int>(Transport().Answered()) + 3 + 3;
        const sdcard::WriteBackResult w = sdcard::WriteBack(odi, j, d.path);
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.blocksWritten, 3u);
        // The adaptation step is never reached after a dropped link.
        EXPECT_FALSE(j.Logged("adaptSDCardSN"));
        EXPECT_EQ(card.Block(0x103), Bytes(512, '\xFF'));
    }
    {
        SCOPED_TRACE("not a dump file");
        // -1 turns the link drop off again.
        Faults().linkDropAfter = -1;
        const std::string path = (dir / "events.txt").string();
        ASSERT_TRUE(common::WriteLines(path, {"FileType=<QMT_EventData>", lines[5]}));
        const uint32_t answered = Transport().Answered();
        const sdcard::WriteBackResult w = sdcard::WriteBack(odi, job, path);
        EXPECT_TRUE(w.refused);
        EXPECT_FALSE(w.ok);
        // The refusal comes from the file alone: the transport answered nothing new.
        EXPECT_EQ(Transport().Answered(), answered);
    }
}

// A date search on the simulated event log returns the block holding the event with a given stamp,
// 0 after the newest event, and the oldest block before the oldest held event.
TEST_F(SdCardSimTest, DateSearchFindsTheBlockOfAnEvent) {
    const link::PartitionState s = link::SdcRead(odi, link::kPartitionELog);
    const sdcard::BlockRange used = sdcard::UsedRange(s, 0);
    // Event n carries the stamp n * 37 s after the first of January 2026.
    // The ring has wrapped: the oldest events are gone.
    const uint64_t newest = ELog().records - 1;
    const uint64_t seq = newest - 100;
    // The date and time codes are the stamp's BCD bytes read as hexadecimal.
    const Bytes stamp = Device().SdCard().EventRecordBytes(seq);
    const auto byte = [&stamp](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(stamp[i]));
    };
    // The date is built from stamp bytes 6, 5, 4 and the time from bytes 2, 1, 0, high byte first.
    const uint32_t date = byte(6) << 16 | byte(5) << 8 | byte(4);
    const uint32_t time = byte(2) << 16 | byte(1) << 8 | byte(0);
    // With 16 records per block, record seq lies in ring block (seq / 16) mod dBlks, counted from
    // dBlkPtr0.
    const uint32_t expect = s.dBlkPtr0 + static_cast<uint32_t>((seq / 16) % s.dBlks);
    EXPECT_EQ(link::SdcFind(odi, link::kPartitionELog, used.first, used.last, date, time), expect);
    // After the newest event: not found.
    EXPECT_EQ(link::SdcFind(odi, link::kPartitionELog, used.first, used.last, 0x991231, 0), 0u);
    // Before the oldest event still held: the oldest block, the one after nxtBlk.
    EXPECT_EQ(link::SdcFind(odi, link::kPartitionELog, used.first, used.last, 0x250101, 0),
              s.nxtBlk + 1);
}

}  // namespace
}  // namespace mzt::sim::testing
