// Writing a dump file back onto the card: the whole file is judged before
// the card is touched, a backup comes first, every block is read back, and
// a dump range is bounded by the card.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/Format.h"
#include "common/TaggedFile.h"
#include "link/CommandsSdCard.h"
#include "link/IntelHex.h"
#include "sdcard/Dump.h"
#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

namespace fs = std::filesystem;

// The simulator's commands that only read. Everything else in its command
// log is a write: a new command counts as one until it is named here.
const std::set<std::string>& ReadOnlyCommands() {
    static const std::set<std::string> names = {
        "DevProbe",      "SysRead",       "SysStatus",     "SysDiagText", "SdcInfo",
        "SdcRead",       "SdcBlockRead",  "SdcLogRunning", "SdcFind",     "SdcFormatState",
        "SdcLogCfgRead", "SdcLogCfgMask", "BlockRead",     "ParmCount",   "ParmRead",
        "ErroText",      "NetEventList"};
    return names;
}

// The writes the device received since `mark` (a count of Logged()).
std::vector<std::string> WritesSince(const SimController& device, uint64_t mark) {
    std::vector<std::string> writes;
    const auto& log = device.Log();
    // Logged() counts every entry ever logged, while Log() holds only the newest ones, so `first`
    // is the count of the oldest entry still held. With 100 logged and 30 held, `first` is 70, and
    // index i maps to log[i - 70].
    const uint64_t first = device.Logged() - log.size();
    // A mark older than the held window starts at `first`, because entries before it are gone. The
    // large log limit set in the fixture keeps this from hiding writes.
    for (uint64_t i = std::max(mark, first); i < device.Logged(); ++i) {
        const SimLogEntry& e = log[static_cast<size_t>(i - first)];
        // A command missing from the read-only set counts as a write, so a newly added read
        // command shows up here until it is listed.
        if (ReadOnlyCommands().count(e.name) == 0) {
            // Entries without a name are shown as command/sub in hex, two and four digits, so the
            // mismatch message still tells which command it was.
            writes.push_back(e.name.empty()
                                 ? common::HexDigits(e.cmd, 2) + "/" + common::HexDigits(e.sub, 4)
                                 : e.name);
        }
    }
    return writes;
}

// QuietJob collects the job's log lines, counts ShowBlock calls and records where a job stopped,
// with no output.
struct QuietJob : sdcard::CardJob {
    std::vector<std::string> log;
    std::optional<uint32_t> stoppedAt;
    int stopAfterShown = -1;  // raise the stop flag once this many blocks were shown
    int shown = 0;
    void Log(const std::string& line) override { log.push_back(line); }
    void ShowBlock(uint32_t) override { ++shown; }
    void StoppedAt(uint32_t b) override { stoppedAt = b; }
    // The default of -1 never stops. Any value from 0 up raises the flag once that many ShowBlock
    // calls were counted, whatever phase they came from.
    bool Stopping() override { return stopAfterShown >= 0 && shown >= stopAfterShown; }
};

class WriteBackTest : public SimLinkFixture {
  protected:
    WriteBackTest() {
        // The folder name carries the process id and the test name, so concurrent test processes
        // and the tests of one run each get their own files.
        dir = fs::temp_directory_path() /
              ("mzt_writeback_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing first drops leftovers of an earlier run that had the same pid and test name.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The log limit is 1,048,576 entries, so WritesSince sees every command sent since a mark
        // within one test.
        Device().SetLogLimit(1 << 20);
        // A known pattern in eight blocks, dumped once.
        for (uint32_t b = 0x100; b <= 0x107; ++b) {
            // Each block is filled with its own low byte, so a misplaced block is visible: block
            // 0x103 is 512 bytes of 0x03.
            Card().WriteBlock(b, Bytes(512, static_cast<char>(b)));
        }
        QuietJob job;
        // The dump of blocks 0x100 to 0x107 becomes `good`, the reference file that every test
        // spoils or writes back.
        const sdcard::DumpResult d = sdcard::DumpMemory(odi, job, {{"CUST", 0x100, 0x107, 0, 0}},
                                                        dir.string(), common::DeviceNameParts{});
        EXPECT_TRUE(d.ok);
        EXPECT_TRUE(common::ReadLines(d.path, good));
        goodPath = d.path;
    }
    ~WriteBackTest() override { fs::remove_all(dir); }

    SimSdCard& Card() { return Device().SdCard(); }
    // The backup folder is created on each call, so tests can assert it stayed empty with
    // fs::is_empty.
    sdcard::WriteBackOptions Options() {
        sdcard::WriteBackOptions o;
        o.backupFolder = (dir / "backup").string();
        fs::create_directories(o.backupFolder);
        return o;
    }
    std::string Save(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before its path is returned. Binary mode keeps line ends exactly as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The good file's lines joined by `end`.
    static std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
        std::string t;
        for (const std::string& l : lines) {
            // The last line gets `end` too, so the file ends with a line end.
            t += l + end;
        }
        return t;
    }
    size_t IndexOf(const std::string& prefix) const {
        for (size_t i = 0; i < good.size(); ++i) {
            // rfind with position 0 only matches at the start, which makes this a starts-with
            // test.
            if (good[i].rfind(prefix, 0) == 0) {
                return i;
            }
        }
        ADD_FAILURE() << "no line " << prefix;
        return 0;
    }

    // dir is the per-test folder removed in the destructor, good holds the reference dump's lines,
    // and goodPath is where that file lies.
    fs::path dir;
    std::vector<std::string> good;
    std::string goodPath;
};

// Data record of block 0x100 + k at offset `at` in the good file.
std::string DataPrefix(uint32_t block, uint32_t at) {
    // This builds the head of a data record of 0x20 (32) bytes: the low 16 bits of the byte
    // offset, then type 00. For block 0x102 at 0x40: 0x102*512+0x40 = 0x20440, masked to 0x0440,
    // giving ":20044000". A block is sixteen such records.
    return ":20" + common::HexDigits((block * 512 + at) & 0xFFFF, 4) + "00";
}

TEST_F(WriteBackTest, DamagedFilesAreRefusedWholeAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<std::string(std::vector<std::string>)> spoil;
        size_t line;  // the line the refusal names (from 1), 0: the whole file
        const char* reason;
    };
    // Damaged files are joined with CRLF, the same line end the good file is tested with first.
    const auto join = [](const std::vector<std::string>& l) { return Joined(l, "\r\n"); };
    const Case cases[] = {
        {"missing data line",
         [&](std::vector<std::string> l) {
             // After the record at 0x40 of block 0x102 is removed, the 0x60 record moves up one
             // line, so its 1-based number equals its 0-based index in the good file. The refusal
             // names that next record.
             l.erase(l.begin() + static_cast<long>(IndexOf(DataPrefix(0x102, 0x40))));
             return join(l);
         },
         IndexOf(DataPrefix(0x102, 0x60)) + 0, "gap in block 00000102"},
        {"missing address record",
         [&](std::vector<std::string> l) {
             // With this record erased, the line that followed it sits at its index, so the first
             // data line that now has no address before it is number IndexOf + 1.
             l.erase(l.begin() + static_cast<long>(IndexOf(":08000008")));
             return join(l);
         },
         IndexOf(":08000008") + 1, "data before any address record"},
        {"address beyond 2 TiB",
         [&](std::vector<std::string> l) {
             // The replaced record keeps its place, so the refusal names the line after it, number
             // IndexOf + 2 counted from 1.
             l[IndexOf(":08000008")] = link::HexAddressRecord(0, 0x100);
             return join(l);
         },
         IndexOf(":08000008") + 2, "lies beyond the card"},
        {"block cut short",
         [&](std::vector<std::string> l) {
             // The record at 0x1E0 is the sixteenth and last of block 0x107. The shortage only
             // shows when the end record arrives, so the refusal names the end record's line,
             // which moved up one.
             l.erase(l.begin() + static_cast<long>(IndexOf(DataPrefix(0x107, 0x1E0))));
             return join(l);
         },
         IndexOf(":00000001FF"), "block 00000107 (from line"},
        {"bad checksum",
         [&](std::vector<std::string> l) {
             std::string& r = l[IndexOf(DataPrefix(0x103, 0))];
             // The last checksum digit is toggled between '0' and '1', so it changes whatever it
             // was.
             r.back() = r.back() == '0' ? '1' : '0';
             return join(l);
         },
         IndexOf(DataPrefix(0x103, 0)) + 1, "checksum does not hold"},
        {"no end record",
         [&](std::vector<std::string> l) {
             // Cutting the file at the end record drops that record and every line after it.
             l.resize(IndexOf(":00000001FF"));
             return join(l);
         },
         IndexOf(":00000001FF"), "no end record"},
        {"another file type",
         [&](std::vector<std::string> l) {
             l[0] = "FileType=<QMT_EventData>";
             return join(l);
         },
         1, "not a QMT_SdcDump file"},
        {"a record of type 04",
         [&](std::vector<std::string> l) {
             // The inserted record of type 04 with two zero bytes takes the index of the record it
             // was put before, which makes its line number IndexOf + 1.
             l.insert(l.begin() + static_cast<long>(IndexOf(":08000008")),
                      link::HexRecordEncode(0, 0x04, std::string(2, '\0')));
             return join(l);
         },
         IndexOf(":08000008") + 1, "record type 04"},
        {"no block at all",
         [&](std::vector<std::string> l) {
             // A header and an end record only. A line of 0 means the refusal is about the whole
             // file.
             return join({l[0], ":00000001FF"});
         },
         0, "no block to write"},
    };
    // The logger is set running so that any stop of it by a refused file would show in the checks
    // below.
    Card().loggerRunning = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same bad.txt.
        const std::string path = Save("bad.txt", c.spoil(good));
        const Bytes before = Card().Block(0x103);
        const bool formatted = Card().formatted;
        const uint16_t writeCount = Card().writeCount;
        // The state and log position are taken before each attempt, so the checks compare only
        // this attempt's effect.
        const uint64_t mark = Device().Logged();
        QuietJob job;
        const sdcard::WriteBackResult w = sdcard::WriteBack(odi, job, path, Options());
        EXPECT_TRUE(w.refused);
        EXPECT_FALSE(w.ok);
        // Each case spoils one thing and expects exactly one error that names its line and reason.
        ASSERT_EQ(w.errors.size(), 1u);
        EXPECT_EQ(w.errors[0].line, c.line) << w.errors[0].Text();
        EXPECT_NE(w.errors[0].reason.find(c.reason), std::string::npos) << w.errors[0].reason;
        EXPECT_EQ(w.blocksWritten, 0u);
        // An empty backup path shows the refusal came before any backup was made.
        EXPECT_TRUE(w.backupPath.empty());
        // Nothing reached the device but reads: the logger still runs, no
        // maintenance mode, no adapt, no block written.
        EXPECT_EQ(WritesSince(Device(), mark), std::vector<std::string>{});
        EXPECT_TRUE(Card().loggerRunning);
        EXPECT_FALSE(Device().System().maintenance);
        EXPECT_EQ(Card().formatted, formatted);
        EXPECT_EQ(Card().writeCount, writeCount);
        EXPECT_EQ(Card().Block(0x103), before);
        EXPECT_TRUE(fs::is_empty(dir / "backup"));
    }
}

TEST_F(WriteBackTest, AnyLineEndReadsAndAGoodFileGoesBackByteForByte) {
    // Each line end, CRLF, LF and CR alone, must read as the same file.
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(common::HexOf(end));
        for (uint32_t b = 0x100; b <= 0x107; ++b) {
            // Every block is overwritten with 0x5A first, so a write-back has to change all eight.
            Card().WriteBlock(b, Bytes(512, '\x5A'));
        }
        Card().loggerRunning = true;
        const std::string path = Save("good.txt", Joined(good, end));
        QuietJob job;
        const sdcard::WriteBackResult w = sdcard::WriteBack(odi, job, path, Options());
        // The failure message shows the first line error, or the general problem when there is
        // none.
        ASSERT_TRUE(w.ok) << (w.errors.empty() ? w.problem : w.errors[0].Text());
        EXPECT_EQ(w.blocksWritten, 8u);
        EXPECT_EQ(w.changed.size(), 8u);
        for (uint32_t b = 0x100; b <= 0x107; ++b) {
            EXPECT_EQ(Card().Block(b), Bytes(512, static_cast<char>(b))) << std::hex << b;
        }
        // The logger runs again as it did before; the card was adapted.
        EXPECT_TRUE(Card().loggerRunning);
        EXPECT_FALSE(Device().System().maintenance);
        // A 07/002B command must have reached the device during the write-back.
        EXPECT_NE(Device().LastLogged(0x07, 0x002B), nullptr);
        // The backup holds the blocks as they were and loads back.
        ASSERT_FALSE(w.backupPath.empty());
        std::ifstream in(w.backupPath, std::ios::binary);
        std::vector<Bytes> saved;
        const sdcard::DumpPlan back =
            sdcard::ReadDumpFile(in, SimSdCard::kBlockCount, [&](uint32_t, std::string_view data) {
                saved.emplace_back(data);
                return true;
            });
        EXPECT_TRUE(back.Ok());
        EXPECT_EQ(back.blocks.size(), 8u);
        // The backup holds the 0x5A content the blocks had before they were written.
        EXPECT_EQ(saved, std::vector<Bytes>(8, Bytes(512, '\x5A')));
        // Each backup is removed, so the next line ending's backup is read on its own.
        fs::remove(w.backupPath);
    }
    // A logger that was stopped stays stopped.
    Card().loggerRunning = false;
    QuietJob job;
    EXPECT_TRUE(sdcard::WriteBack(odi, job, goodPath, Options()).ok);
    EXPECT_FALSE(Card().loggerRunning);
}

TEST_F(WriteBackTest, DryRunTellsTheChangedBlocksAndWritesNothing) {
    // Only blocks 0x102 and 0x105 are zeroed, so they alone differ from the good file.
    Card().WriteBlock(0x102, Bytes(512, '\0'));
    Card().WriteBlock(0x105, Bytes(512, '\0'));
    sdcard::WriteBackOptions o = Options();
    o.dryRun = true;
    const uint64_t mark = Device().Logged();
    QuietJob job;
    const sdcard::WriteBackResult w = sdcard::WriteBack(odi, job, goodPath, o);
    EXPECT_TRUE(w.ok);
    // Planned counts all eight blocks in the file, while changed lists only the differing ones in
    // ascending order.
    EXPECT_EQ(w.planned, 8u);
    EXPECT_EQ(w.changed, (std::vector<uint32_t>{0x102, 0x105}));
    EXPECT_EQ(WritesSince(Device(), mark), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(dir / "backup"));
}

TEST_F(WriteBackTest, APartialWriteTellsWhichBlocksAreOnTheCard) {
    struct Case {
        const char* name;
        std::function<void(SimFaults&, QuietJob&)> fault;
        std::vector<uint32_t> written;
        std::optional<uint32_t> failed;
        bool cancelled;
    };
    // Before the writes: card information, eight block reads for the
    // backup, logger state, prepare, maintenance, logger stop. Then a write
    // and a read-back per block.
    const int before = 1 + 8 + 4;
    // For the drop cases, 13 + 3*2 = 19 answers cover three full blocks, so the fourth block's
    // write gets no answer. 13 + 2*2 + 1 = 18 covers two blocks and the third's write, so its
    // read-back goes unanswered.
    const Case cases[] = {
        {"link silent at the fourth block's write",
         [&](SimFaults& f, QuietJob&) { f.linkDropAfter = before + 3 * 2; },
         {0x100, 0x101, 0x102},
         0x103,
         false},
        {"link silent at the third block's read-back",
         [&](SimFaults& f, QuietJob&) { f.linkDropAfter = before + 2 * 2 + 1; },
         {0x100, 0x101},
         0x102,
         false},
        {"stopped after five blocks",
         [](SimFaults&, QuietJob& j) { j.stopAfterShown = 8 + 5; },
         {0x100, 0x101, 0x102, 0x103, 0x104},
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t b = 0x100; b <= 0x107; ++b) {
            Card().WriteBlock(b, Bytes(512, '\x5A'));
        }
        QuietJob job;
        // Answers already given, by the fixture's dump and earlier cases, are added so that
        // linkDropAfter counts from this write-back on.
        const uint32_t answered = Transport().Answered();
        if (c.fault) {
            c.fault(Faults(), job);
            // Only cases that set linkDropAfter to 0 or more are shifted. The stop case leaves it
            // negative.
            if (Faults().linkDropAfter >= 0) {
                Faults().linkDropAfter += static_cast<int>(answered);
            }
        }
        const sdcard::WriteBackResult w = sdcard::WriteBack(odi, job, goodPath, Options());
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.written, c.written);
        EXPECT_EQ(w.failedBlock, c.failed);
        EXPECT_EQ(w.cancelled, c.cancelled);
        // Each of the eight blocks lands in exactly one place: written, failed, or not written.
        EXPECT_EQ(w.written.size() + (w.failedBlock ? 1 : 0) + w.notWritten.size(), 8u);
        for (uint32_t b : c.written) {
            EXPECT_EQ(Card().Block(b), Bytes(512, static_cast<char>(b))) << std::hex << b;
        }
        for (uint32_t b : w.notWritten) {
            // Blocks not written must still hold the 0x5A pattern.
            EXPECT_EQ(Card().Block(b), Bytes(512, '\x5A')) << std::hex << b;
        }
        EXPECT_NE(std::find(job.log.begin(), job.log.end(), std::string(sdcard::kDumpErrorsLine)),
                  job.log.end());
        // The link answers again for the next case.
        Faults() = SimFaults{};
        odi.SetConnected(true);
    }
}

TEST_F(WriteBackTest, DumpRangesBeyondTheCardAreRefusedAtOnce) {
    struct Case {
        sdcard::DumpSpan span;
        bool refused;
    };
    // `last` is the index of the card's final block, so last + 1 is the first block beyond it.
    const uint32_t last = SimSdCard::kBlockCount - 1;
    // The cases are the whole 32-bit range, a range one past the end, and the last two blocks,
    // which fit.
    const Case cases[] = {
        {{"CUST", 0, 0xFFFFFFFF, 0, 0}, true},
        {{"CUST", last, last + 1, 0, 0}, true},
        {{"CUST", last - 1, last, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span.last);
        QuietJob job;
        const uint64_t mark = Device().Logged();
        const sdcard::DumpResult d =
            sdcard::DumpMemory(odi, job, {c.span}, dir.string(), common::DeviceNameParts{});
        EXPECT_EQ(d.refused, c.refused);
        EXPECT_EQ(d.written, !c.refused);
        if (c.refused) {
            EXPECT_NE(d.problem.find("lies beyond the card, whose last block is 00762BFF"),
                      std::string::npos)
                << d.problem;
            // Only the card information was asked for.
            ASSERT_EQ(Device().Logged() - mark, 1u);
            EXPECT_EQ(Device().Log().back().name, "SdcInfo");
        }
    }
}

TEST(DumpFile, BlockRangesAndTheWalkOfAHugeRangeCostsNoList) {
    // The sorted list collapses into runs of 8-digit hex, with single blocks standing alone.
    EXPECT_EQ(sdcard::BlockRangesText({1, 2, 3, 7, 9, 10}),
              "00000001-00000003,00000007,00000009-0000000A");
    EXPECT_EQ(sdcard::BlockRangesText({}), "");
    const sdcard::DumpSpan whole{"CUST", 0, 0xFFFFFFFF, 0, 0};
    // The full 32-bit span holds 2^32 blocks, which only fits because the length is 64-bit.
    EXPECT_EQ(sdcard::SpanLength(whole), uint64_t{1} << 32);
    EXPECT_EQ(sdcard::SpanBlockAt(whole, 0xFFFFFFFF), 0xFFFFFFFFu);
    // As the asserts trace it, this span walks 0x20 and 0x21, then wraps to 0x10 and ends at 0x11,
    // four blocks in all.
    const sdcard::DumpSpan ring{"ELOG", 0x20, 0x11, 0x10, 0x21};
    EXPECT_EQ(sdcard::SpanLength(ring), 4u);
    EXPECT_EQ(sdcard::SpanBlockAt(ring, 1), 0x21u);
    EXPECT_EQ(sdcard::SpanBlockAt(ring, 2), 0x10u);
}

}  // namespace
}  // namespace mzt::sim::testing
