// Logger blocks decoded from hand-written bytes, the data lines of a small
// recording, and logger partition read-outs against the simulated
// controller (whole file, filter, wrap, bad record, faults).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/Format.h"
#include "common/TaggedFile.h"
#include "link/CommandsSdCard.h"
#include "sdcard/Logger.h"
#include "sdcard/SdCard.h"
#include "tests/core/sim_fixture.h"
#include "tests/support/TempDir.h"

namespace mzt::sim::testing {
namespace {

namespace fs = std::filesystem;
using sdcard::LoggerBlock;
using sdcard::LoggerRecord;
using sdcard::LoggerSample;

// Appends v as four bytes, least significant first, the byte order the decoder reads counts, codes
// and values in.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// 2026-01-02 03:04:05, a Friday, flags as given.
Bytes Stamp(uint8_t flags = 0) {
    // Seven stamp bytes plus the flag byte make the eight-byte stamp every record starts with; the
    // flag byte is what the debug stamp marks print.
    return Bytes("\x05\x04\x03\x05\x02\x01\x26", 7) + static_cast<char>(flags);
}

// Builds one logger record: stamp, msc, sample count, then a code/value pair per sample, so a
// record takes 16 + 8 × samples bytes (24 with one sample, 32 with two).
Bytes Record(uint32_t msc, const std::vector<LoggerSample>& samples, uint8_t flags = 0) {
    Bytes b = Stamp(flags);
    Put32(b, msc);
    Put32(b, static_cast<uint32_t>(samples.size()));
    for (const LoggerSample& s : samples) {
        Put32(b, s.code);
        Put32(b, s.value);
    }
    return b;
}

// Grows the bytes to a full 512-byte block with fill; '\xFF' fill stands for an erased block.
Bytes Padded(Bytes b, char fill = '\0') {
    b.resize(512, fill);
    return b;
}

TEST(LoggerBlockDecode, GoodAndPaddedBlocks) {
    const std::vector<LoggerSample> two = {{0x401A0030, 7}, {0x40100001, 0xFFFFFFFE}};
    const std::vector<LoggerSample> one = {{0x40100001, 42}};
    // Records up to the last 16 bytes, which hold no zero count and are
    // still no record: fewer than 17 bytes remain.
    Bytes full = Record(1, two) + Record(2, one) + Record(3, one);
    // Two-, one- and one-sample records take 32 + 24 + 24 = 80 bytes, and thirteen more two-sample
    // records add 416, giving the 496 checked below.
    for (int i = 0; i < 13; ++i) {
        full += Record(4, two);
    }
    ASSERT_EQ(full.size(), 496u);
    // The 16 filler bytes close the block at 512 without a zero count, so the decoder has to stop
    // for lack of room, not at a terminator.
    full += Bytes(16, '\x7F');
    // The three leading records plus the thirteen repeats.
    const size_t records = 16;

    struct Case {
        const char* name;
        Bytes data;
        size_t records;
    };
    // "zero padded" ends at the zero count after its two records; "empty" is all zeros, so its
    // first count is already zero and yields no records and no error.
    const Case cases[] = {
        {"zero padded", Padded(Record(1, two) + Record(2, one)), 2},
        {"filled to the end", full, records},
        {"empty", Padded({}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 64 is the largest sample count a record may announce here; none of these records comes
        // near it.
        const LoggerBlock b = sdcard::DecodeLoggerBlock(c.data, 64);
        EXPECT_FALSE(b.error);
        ASSERT_EQ(b.records.size(), c.records);
        // Both multi-record cases start with the same two-sample then one-sample pair, so only
        // those two records are checked.
        if (c.records >= 2) {
            EXPECT_EQ(b.records[0].stamp, Stamp());
            EXPECT_EQ(b.records[0].msc, 1u);
            EXPECT_EQ(b.records[0].samples, two);
            EXPECT_EQ(b.records[1].msc, 2u);
            EXPECT_EQ(b.records[1].samples, one);
        }
    }
}

TEST(LoggerBlockDecode, ARecordAnnouncingTooMuchEndsTheBlockWithAnError) {
    const std::vector<LoggerSample> one = {{0x40100001, 42}};
    struct Case {
        const char* name;
        Bytes data;
        uint32_t maxEntries;
        uint32_t badCnt;
    };
    // With maxEntries 2 the three-sample second record is the bad one, so one record survives and
    // bad.cnt is 3.
    Bytes beyondConfig = Record(1, one) + Record(2, {{1, 1}, {2, 2}, {3, 3}}) + Record(3, one);
    // A count that fits the configuration but not the 512 - 40 bytes left.
    Bytes beyondBlock = Record(1, one);
    // The second header ends at byte 40; 60 samples need 480 bytes but only 472 remain.
    beyondBlock += Stamp();
    Put32(beyondBlock, 9);
    Put32(beyondBlock, 60);
    // The erased block reads its first count as 0xFFFFFFFF and fails before any record.
    for (const Case& c : {Case{"more than the configuration", Padded(beyondConfig), 2, 3},
                          Case{"more than the block holds", Padded(beyondBlock), 64, 60},
                          Case{"erased block", Padded({}, '\xFF'), 64, 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.name);
        // The header of the offending record is kept in bad, so its count is compared with the one
        // written.
        const LoggerBlock b = sdcard::DecodeLoggerBlock(c.data, c.maxEntries);
        EXPECT_TRUE(b.error);
        EXPECT_EQ(b.bad.cnt, c.badCnt);
        // Records before the bad one stay; nothing after it is read.
        EXPECT_EQ(b.records.size(), c.badCnt == 0xFFFFFFFF ? 0u : 1u);
    }
}

TEST(LoggerLinesTest, ValueColumnsFollowTheFilter) {
    const std::vector<std::string> filter = {"00000001", "00000002", "00000003", "00000004"};
    // Decimal output with the four codes as the only value columns; a code's place in the filter,
    // not in the record, picks its column.
    sdcard::LoggerLines dec(filter, true, 0, false);
    const LoggerRecord r =
        sdcard::DecodeLoggerBlock(Padded(Record(250, {{4, 400}, {2, 0xFFFFFFFF}, {9, 9}})), 64)
            .records.at(0);
    // Six columns: stamp, msc, empty, second code, empty, fourth code; the
    // unfiltered code 9 is dropped.
    EXPECT_EQ(dec.Line(r), "2026-01-02 03:04:05,250,,4294967295,,400");
    // Hex mode prints msc and values as eight digits: 250 is 000000FA, 400 is 00000190.
    sdcard::LoggerLines hex(filter, false, 0, false);
    EXPECT_EQ(hex.Line(r), "2026-01-02 03:04:05,000000FA,,FFFFFFFF,,00000190");
    // Trailing columns after the last value are left out.
    const LoggerRecord first = {Stamp(), 1, 1, {{1, 5}}};
    EXPECT_EQ(dec.Line(first), "2026-01-02 03:04:05,1,5");
    // Nothing filtered: no line.
    EXPECT_EQ(dec.Line({Stamp(), 1, 1, {{9, 5}}}), "");
    // Codes() returns the filter unchanged, in its own order.
    EXPECT_EQ(dec.Codes(), filter);
    // The error line prints msc and count in hex, so 0x41 (65) shows as 00000041, followed by the
    // block number passed in.
    EXPECT_EQ(dec.ErrorLine({Stamp(), 0x10, 0x41, {}}, 0x1234),
              "stp=<2026-01-02 03:04:05> msc=<00000010> cnt=<00000041> ERROR IN BLOCK(00001234)");
}

TEST(LoggerLinesTest, CollectModeAndDebugStamps) {
    // An empty filter collects codes as they first appear, each new code adding a column on the
    // right; the last argument adds the stamp-flag marks after the time.
    sdcard::LoggerLines lines({}, true, 0, true);
    const LoggerRecord a = {Stamp(0x18), 0, 2, {{0xB, 1}, {0xA, 2}}};
    const LoggerRecord b = {Stamp(0x10), 0, 2, {{0xC, 3}, {0xA, 4}}};
    const LoggerRecord c = {Stamp(0x00), 0, 1, {{0xC, 5}}};
    EXPECT_EQ(lines.Line(a), "2026-01-02 03:04:05S*,0,1,2");
    // Record b brings 0xC as a third column while 0xA keeps the second: 4 there, then 3.
    EXPECT_EQ(lines.Line(b), "2026-01-02 03:04:05S ,0,,4,3");
    // Flag byte 0 gives a blank mark, and only the third column is filled.
    EXPECT_EQ(lines.Line(c), "2026-01-02 03:04:05 ,0,,,5");
    EXPECT_EQ(lines.Codes(), (std::vector<std::string>{"0000000B", "0000000A", "0000000C"}));
}

TEST(LoggerTrigger, Texts) {
    // Each code maps to the trigger text shown in the SIGNAL_SOURCES section; the last case
    // combines two triggers with a comma.
    for (const auto& [code, text] :
         std::vector<std::pair<uint32_t, std::string>>{{0x401A0030, "time"},
                                                       {0x601A0030, "event (E0)"},
                                                       {0xC01A0030, "diff"},
                                                       {0xAF000005, "diff,event (EF)"}}) {
        EXPECT_EQ(sdcard::LoggerTriggerText(code), text);
    }
}

// ---------------------------------------------------------------------------
// Read-outs against the simulated controller.

struct RecordingJob : sdcard::CardJob {
    // Counted so a test can check that every progress begun was also ended, even when a read-out
    // fails.
    int progressBegins = 0;
    int progressEnds = 0;
    std::vector<std::string> log;
    void Log(const std::string& line) override { log.push_back(line); }
    void ProgressBegin(const std::string&, int64_t) override { ++progressBegins; }
    void ProgressEnd() override { ++progressEnds; }
};

class LoggerSimTest : public SimLinkFixture {
  protected:
    // Each test starts from an empty folder of its own and finds its read-out file through the
    // returned path.
    LoggerSimTest() {
        dir = mzt::test::MakeTempDir("mzt_logger_");
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Removes the folder and every file the read-outs wrote into it.
    ~LoggerSimTest() override { fs::remove_all(dir); }
    SimSdCard& Card() { return Device().SdCard(); }
    // Fails the test if the file cannot be read, but still returns whatever lines were read.
    std::vector<std::string> Lines(const std::string& path) {
        std::vector<std::string> lines;
        EXPECT_TRUE(common::ReadLines(path, lines));
        return lines;
    }
    // The lines from "Section=<SIGNAL_DATA>" up to the next rule line.
    static std::vector<std::string> Data(const std::vector<std::string>& lines) {
        auto it = std::find(lines.begin(), lines.end(), "Section=<SIGNAL_DATA>");
        std::vector<std::string> out;
        // Starts after the section line itself and stops at the rule line or the end of the file.
        for (++it; it < lines.end() && *it != common::RuleLine(); ++it) {
            out.push_back(*it);
        }
        return out;
    }
    fs::path dir;
    RecordingJob job;
    // Only these two codes have labels; tests hand the list over through q.catalogue.
    const std::vector<pages::SignalEntry> catalogue = {{0x40100001, "Speed A", "", "rpm", 3},
                                                       {0x401A0030, "Temp", "", "C", 3}};
};

TEST_F(LoggerSimTest, SmallRecordingOfTrackAReadsOutExactly) {
    Card().partitions[1].SetRing(0, 2, 0);  // two full blocks of 8 records
    sdcard::LoggerReadoutRequest q;
    q.partition = 1;
    q.folder = dir.string();
    q.catalogue = &catalogue;
    // The read-out asks for the partition state, the card information and then each block, writing
    // one file into q.folder and returning its path.
    const sdcard::ReadoutResult r = sdcard::LoggerReadout(odi, job, q);
    // written means a file exists, ok means the read-out succeeded; a bad record or a fault makes
    // them differ, as the later tests show.
    ASSERT_TRUE(r.written);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(fs::path(r.path).filename().string().rfind("LOGDATA_", 0), 0u);
    const std::vector<std::string> lines = Lines(r.path);
    ASSERT_GT(lines.size(), 40u);
    EXPECT_EQ(lines[0], "FileType=<QMT_LoggerData>");
    EXPECT_EQ(lines[2].rfind("READ DLOG_A data 20", 0), 0u) << lines[2];
    // After the 24 lines of the partition report.
    EXPECT_EQ(lines[27], "FileType=<QMT_LoggerData>");
    EXPECT_EQ(lines[29], "Section=<SIGNAL_FILTER>");
    EXPECT_EQ(lines[31], "Section=<SIGNAL_DATA>");
    // Entries 2 and 3 log on track A (track words 2 and 2: shown as A).
    const std::vector<std::string> data = Data(lines);
    ASSERT_EQ(data.size(), 16u);
    // msc runs 0, 125, … within a second and restarts when the stamp moves on, eight records to
    // each second.
    EXPECT_EQ(data[0], "2026-01-01 00:00:00,0,2000,3000");
    EXPECT_EQ(data[1], "2026-01-01 00:00:00,125,2003,3004");
    EXPECT_EQ(data[9], "2026-01-01 00:00:01,125,2027,3036");
    // Sources are listed in the order their codes first appear, 401A0030 before 40100001, which is
    // also the order of the value columns.
    const auto at = std::find(lines.begin(), lines.end(), "Section=<SIGNAL_SOURCES>");
    ASSERT_NE(at, lines.end());
    const std::vector<std::string> tail(at + 1, lines.end());
    const std::vector<std::string> want = {
        "Index=<0> Code=<401A0030> Label=<Temp> Trigger=<time>",
        "Index=<1> Code=<40100001> Label=<Speed A> Trigger=<time>",
        common::RuleLine(),
        "401A0030,40100001",
        "Temp,Speed A",
        common::RuleLine(),
        "Section=<INFO>",
        "Separator=<2C>",
        common::RuleLine(),
        "Section=<EOF>"};
    ASSERT_GE(tail.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + want.size()), want);
    // A clean read-out writes no errors line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(sdcard::kErrorsLine)), 0);
}

TEST_F(LoggerSimTest, FilterAndAnEmptyPartition) {
    // One block of eight records this time.
    Card().partitions[1].SetRing(0, 1, 0);
    sdcard::LoggerReadoutRequest q;
    q.folder = dir.string();
    q.filter = {"40100001"};
    q.decimal = false;
    // Left at its default partition, the read-out still gets the eight records of logger A's one
    // block.
    const sdcard::ReadoutResult a = sdcard::LoggerReadout(odi, job, q);
    ASSERT_TRUE(a.ok);
    const std::vector<std::string> lines = Lines(a.path);
    // The filter section lists exactly the one code asked for.
    EXPECT_EQ(lines[30], "40100001");
    const std::vector<std::string> data = Data(lines);
    ASSERT_EQ(data.size(), 8u);
    // Only the 40100001 column remains: msc 125 is 0000007D and the value 3004 is 00000BBC.
    EXPECT_EQ(data[1], "2026-01-01 00:00:00,0000007D,00000BBC");

    // Logger B has recorded nothing: the logger part is the closing lines.
    q.partition = 2;
    const sdcard::ReadoutResult b = sdcard::LoggerReadout(odi, job, q);
    ASSERT_TRUE(b.ok);
    const std::vector<std::string> bl = Lines(b.path);
    // With no records, the logger part holds only its file type, a rule line and EOF: no filter,
    // data or sources sections.
    EXPECT_EQ(bl[27], "FileType=<QMT_LoggerData>");
    EXPECT_EQ(bl[28], common::RuleLine());
    EXPECT_EQ(bl[29], "Section=<EOF>");
}

TEST_F(LoggerSimTest, ReadingPastTheRingEndWrapsToItsStart) {
    // The ring is not changed here, so the state is whatever the simulator starts logger A with.
    const link::PartitionState s = link::SdcRead(odi, link::kPartitionDLogA);
    sdcard::LoggerReadOptions o;
    // Starting at the ring's last block and reading two blocks forces the second read past
    // dBlkPtr1.
    o.first = s.dBlkPtr1;
    o.count = 2;
    // debug writes a BLK=<...> line for each block read, which the filter below collects.
    o.debug = true;
    common::LineFileWriter out;
    const std::string path = (dir / "wrap.txt").string();
    ASSERT_TRUE(out.Create(path));
    // ReadLoggerData writes into a writer the caller has opened and must close.
    sdcard::ReadLoggerData(odi, job, o, s, out);
    out.Close();
    const std::vector<std::string> lines = Lines(path);
    std::vector<std::string> blocks;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(blocks),
                 [](const std::string& l) { return l.rfind("BLK=<", 0) == 0; });
    // The second block read is dBlkPtr0, not dBlkPtr1 + 1.
    EXPECT_EQ(blocks, (std::vector<std::string>{"BLK=<" + common::HexDigits(s.dBlkPtr1, 8) + ">",
                                                "BLK=<" + common::HexDigits(s.dBlkPtr0, 8) + ">"}));
}

TEST_F(LoggerSimTest, ABadRecordIsReportedAndLaterBlocksStillRead) {
    // Three blocks of eight records; the middle one is overwritten below.
    Card().partitions[1].SetRing(0, 3, 0);
    const link::PartitionState s = link::SdcRead(odi, link::kPartitionDLogA);
    // The middle block: one good record, then one announcing 65 samples.
    Bytes bad = Record(7, {{0x40100001, 1}});
    bad += Stamp();
    // Second header: msc 8 and a count of 65, which the read-out rejects.
    Put32(bad, 8);
    Put32(bad, 65);
    // dBlkPtr0 + 1 is the middle of the three written blocks.
    Card().WriteBlock(s.dBlkPtr0 + 1, Padded(bad));
    sdcard::LoggerReadoutRequest q;
    q.folder = dir.string();
    const sdcard::ReadoutResult r = sdcard::LoggerReadout(odi, job, q);
    ASSERT_TRUE(r.written);
    // The bad record makes the read-out fail, yet its file is still written.
    EXPECT_FALSE(r.ok);
    const std::vector<std::string> lines = Lines(r.path);
    const std::vector<std::string> data = Data(lines);
    // Eight rows from the first block, the good record and an error line from the middle one, then
    // eight rows from the third: the bad record stops only its own block.
    ASSERT_EQ(data.size(), 8u + 2u + 8u);
    // msc 7 with the single 40100001 value in the second column; the first column stays empty.
    EXPECT_EQ(data[8], "2026-01-02 03:04:05,7,,1");
    EXPECT_EQ(data[9], "stp=<2026-01-02 03:04:05> msc=<00000008> cnt=<00000041> ERROR IN BLOCK(" +
                           common::HexDigits(s.dBlkPtr0 + 1, 8) + ")");
    // Once any error occurred, kErrorsLine is the second-to-last line.
    EXPECT_EQ(lines[lines.size() - 2], sdcard::kErrorsLine);
}

// Applies a fault when the k-th request goes out.
class FaultAtTransport : public link::Transport {
  public:
    // Forwards every call to the wrapped SimTransport, which is held by reference and must outlive
    // this wrapper; only Write is counted.
    FaultAtTransport(SimTransport& inner, int k, std::function<void()> fault)
        : inner_(inner), k_(k), fault_(std::move(fault)) {}
    std::vector<link::BridgeInfo> List() override { return inner_.List(); }
    int Open(const std::string& s, uint32_t r, uint32_t w) override { return inner_.Open(s, r, w); }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    int Read(uint8_t* buf, size_t n, size_t& got) override { return inner_.Read(buf, n, got); }
    int Write(const uint8_t* buf, size_t n, size_t& written) override {
        // The fault fires before the k-th write is forwarded, so that request already meets it;
        // writes_ equals k only once, so it fires once.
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

// Faults at every k-th transaction of a logger read-out: each run ends, is
// never reported as a success, and its file ends with the error lines.
TEST(LoggerFaults, ReadOutCutShortIsAFailure) {
    const mzt::test::TempDir tempDir("mzt_logger_faults_");
    const fs::path dir = tempDir.Path();
    struct Fault {
        const char* name;
        std::function<void(SimTransport&)> apply;
    };
    // No answers, a refused command, and a lost connection.
    const Fault faults[] = {
        {"silence", [](SimTransport& t) { t.Faults().silent = true; }},
        {"refusal", [](SimTransport& t) { t.Faults().Refuse(0x07, 0x0060); }},
        {"unplug", [](SimTransport& t) { t.Unplug(); }},
    };
    for (const Fault& f : faults) {
        // Transactions: partition state, card information, then 6 blocks.
        for (int k = 3; k <= 8; ++k) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(k));
            // Clears the files of the previous run.
            fs::remove_all(dir);
            // A fresh simulator per run, so no fault carries into the next run.
            Simulator sim;
            sim.Virtual()->AdvanceMs(1000);
            sim.Device().SdCard().partitions[1].SetRing(0, 6, 0);
            // The lambda captures sim by reference and applies f to its transport at the k-th
            // write.
            FaultAtTransport t(sim.Transport(), k, [&] { f.apply(sim.Transport()); });
            link::Odi odi(&t);
            // The link takes its millisecond ticks from the simulator's clock, not from real time.
            odi.SetTickSource([&sim] { return static_cast<uint32_t>(sim.Clock().NowMs()); });
            odi.OdiInit(500);
            ASSERT_TRUE(odi.OdiOpen(kSimBridgeSerial));
            odi.SetConnected(true);
            RecordingJob job;
            sdcard::LoggerReadoutRequest q;
            q.folder = dir.string();
            // Six blocks in the ring, so k = 3..8 lands on each block read in turn.
            const sdcard::ReadoutResult r = sdcard::LoggerReadout(odi, job, q);
            ASSERT_TRUE(r.written);
            EXPECT_FALSE(r.ok);
            // Progress begun before the fault is still ended.
            EXPECT_EQ(job.progressBegins, job.progressEnds);
            std::vector<std::string> lines;
            ASSERT_TRUE(common::ReadLines(r.path, lines));
            ASSERT_GE(lines.size(), 2u);
            // Even cut short, the file ends with the errors line and still contains an EOF
            // section.
            EXPECT_EQ(lines[lines.size() - 2], sdcard::kErrorsLine);
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Section=<EOF>"), lines.end());
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace mzt::sim::testing
