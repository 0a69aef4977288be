// The logger configuration: grid texts, the configuration file, and reading
// and writing the table on the simulated controller.
#include <gtest/gtest.h>

#include "link/CommandsSdCard.h"
#include "sdcard/LoggerConfig.h"
#include "sim/SimSdCard.h"
#include "sim/SimSystem.h"
#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

using sdcard::LoggerEntry;
using sdcard::LoggerRow;

const std::vector<std::string> kSignals = {"[00000000] Off", "[401A0030] Freq[2] A (SI32)",
                                           "[40100001] Speed (UI16)",
                                           "[50100001] Speed sink (UI16)"};
const std::vector<std::string> kEvents = sdcard::LoggerEventTexts({10, 90, 7200});

TEST(LoggerConfigTexts, PeriodsAndEventChooser) {
    for (const auto& [s, text] : std::vector<std::pair<uint32_t, std::string>>{{10, "10s"},
                                                                               {59, "59s"},
                                                                               {60, "1min"},
                                                                               {90, "1min"},
                                                                               {3599, "59min"},
                                                                               {3600, "1h"},
                                                                               {7200, "2h"},
                                                                               {200000, "24h"}}) {
        EXPECT_EQ(sdcard::LoggerPeriodText(s), text) << s;
    }
    EXPECT_EQ(kEvents, (std::vector<std::string>{"None", "(E0) Custom", "(E1) 10s", "(E2) 1min",
                                                 "(E3) 2h"}));
}

TEST(LoggerConfigTexts, GridRows) {
    struct Case {
        LoggerEntry entry;
        LoggerRow row;
    };
    const Case cases[] = {
        // Diff and event 0: M E0, Interval "Custom".
        {{0xA0000005, 0}, {"7", "A0000005", "E0", "*", "A", "(dif/event0)", "Custom", ""}},
        // The label keeps the "]" of the signal's own index.
        {{0x401A0030, 1}, {"7", "401A0030", "", "-", "B", "Freq[2] A (SI32)", "0", ""}},
        // Event 2 (item 3), bit 30 ignored in the comparison, track 5 shows A.
        {{0x22100001, 5}, {"7", "22100001", "E2", "-", "A", "Speed (UI16) (event2)", "1min", ""}},
        // An event number past the chooser's items takes its last item.
        {{0x2F100001, 0}, {"7", "2F100001", "E3", "-", "A", "Speed (UI16) (event15)", "2h", ""}},
        {{0x80100001, 0}, {"7", "80100001", "", "*", "A", "Speed (UI16) (dif)", "0", ""}},
        {{0, 0}, {"7", "00000000", "", "-", "A", "Off", "0", ""}},
        {{0x401A0030, 0, false}, {"7", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row[1]);
        EXPECT_EQ(sdcard::LoggerRowText(7, c.entry, kSignals, kEvents), c.row);
    }
    EXPECT_EQ(sdcard::LoggerSignalItem(0x601A0030, kSignals), 1);
    EXPECT_EQ(sdcard::LoggerSignalItem(0x50100001, kSignals), 3);  // bit 28 counts
    EXPECT_EQ(sdcard::LoggerSignalItem(0x40999999, kSignals), 0);
}

TEST(LoggerConfigFile, LinesOfTheSetRowsAndBack) {
    std::vector<LoggerRow> rows(5);
    for (uint32_t i = 0; i < rows.size(); ++i) {
        rows[i] = sdcard::LoggerRowText(i, {}, kSignals, kEvents);
    }
    rows[0] = sdcard::LoggerRowText(0, {0x601A0030, 1}, kSignals, kEvents);  // event 0
    rows[3] = sdcard::LoggerRowText(3, {0x23100001, 0}, kSignals, kEvents);  // event 3: 2h
    rows[3][7] = "X";
    const std::vector<std::string> lines = sdcard::LoggerConfigLines(rows);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "FileType=<QMT_LoggerConfiguration>");
    EXPECT_EQ(lines[1],
              "Code=<601A0030> Interval=<00000000> Target=<1> Ivl=<Custom> Mode=<E0> "
              "Label=<Freq[2] A (SI32) (event0)>");
    EXPECT_EQ(lines[2],
              "Code=<23100001> Interval=<006DDD00> Target=<0> Ivl=<2h> Mode=<E3> "
              "Label=<Speed (UI16) (event3)>");
    EXPECT_EQ(sdcard::ReadLoggerConfigFile(lines).entries,
              (std::vector<LoggerEntry>{{0x601A0030, 1}, {0x23100001, 0}}));
    EXPECT_EQ(sdcard::LoggerFilterCodes(rows), std::vector<std::string>{"23100001"});

    EXPECT_EQ(sdcard::LoggerConfigLines({rows[1]}).size(), 1u);  // header only
    EXPECT_FALSE(sdcard::ReadLoggerConfigFile({}).Ok());
    EXPECT_FALSE(sdcard::ReadLoggerConfigFile({"FileType=<QMT_LoggerData>", "Code=<1>"}).Ok());
    // Keys in any order, a code of 0 keeps its index empty.
    EXPECT_EQ(
        sdcard::ReadLoggerConfigFile({"FileType=<QMT_LoggerConfiguration>", "Target=<1> Code=<0>",
                                      "Label=<x> Target=<0> Code=<0x10>"})
            .entries,
        (std::vector<LoggerEntry>{{0, 0}, {0x10, 0}}));
}

class LoggerConfigSimTest : public SimLinkFixture {
  protected:
    SimSdCard& Card() { return Device().SdCard(); }
    sdcard::CardJob job;
};

TEST_F(LoggerConfigSimTest, ReadAsksOnlyMarkedEntriesUpToTheUsedCount) {
    Card().logger.fill({});
    Card().logger[1] = {0x401A0030, 1};
    Card().logger[40] = {0x40100001, 0};
    // The device holds a third entry it no longer counts: never asked.
    Card().partitions[1].cfgSignalsCnt = 2;
    Card().logger[50] = {0x40100002, 0};
    Device().ClearLog();
    const std::vector<LoggerEntry> e = sdcard::ReadLoggerEntries(odi, job);
    ASSERT_EQ(e.size(), 64u);
    EXPECT_EQ(e[1], (LoggerEntry{0x401A0030, 1}));
    EXPECT_EQ(e[40], (LoggerEntry{0x40100001, 0}));
    EXPECT_EQ(e[50], LoggerEntry{});
    size_t reads = 0;
    for (const SimLogEntry& l : Device().Log()) {
        reads += l.name == "SdcLogCfgRead" ? 1 : 0;
    }
    EXPECT_EQ(reads, 2u);
}

TEST_F(LoggerConfigSimTest, SaveThenLoadRoundTrip) {
    const std::vector<LoggerEntry> read = sdcard::ReadLoggerEntries(odi, job);
    std::vector<LoggerRow> rows;
    for (uint32_t i = 0; i < read.size(); ++i) {
        rows.push_back(sdcard::LoggerRowText(i, read[i], kSignals, kEvents));
    }
    const std::vector<std::string> lines = sdcard::LoggerConfigLines(rows);
    ASSERT_EQ(lines.size(), 5u);  // the four entries of the device
    // Entries elsewhere come back packed from index 0 on.
    const sdcard::LoggerConfigFile file = sdcard::ReadLoggerConfigFile(lines);
    ASSERT_TRUE(file.Ok());
    const std::vector<LoggerEntry>* entries = &file.entries;
    Card().logger.fill({});
    Card().logger[9] = {0x1234, 0};
    EXPECT_TRUE(sdcard::WriteLoggerEntries(odi, job, *entries));
    EXPECT_EQ(Card().logger[9].code, 0u);  // cleared first
    const std::vector<LoggerEntry> back = sdcard::ReadLoggerEntries(odi, job);
    // The file knows tracks A and B only: the device's track word 2 (shown
    // as A) comes back as 0.
    EXPECT_EQ(std::vector<LoggerEntry>(back.begin(), back.begin() + 4),
              (std::vector<LoggerEntry>{
                  {0x401A0000, 1}, {0x401A0002, 1}, {0x401A0030, 0}, {0x40100001, 0}}));
    EXPECT_EQ(read[2], (LoggerEntry{0x401A0030, 2}));
    EXPECT_FALSE(Device().System().maintenance);
}

// A refused clear or entry write: the load names every entry that did not
// get through, counts none as written and is not complete.
TEST_F(LoggerConfigSimTest, RefusedWritesAreNamedAndTheLoadIsIncomplete) {
    const struct {
        const char* name;
        int sub;
    } cases[] = {{"clear refused", 0x0011}, {"entry write refused", 0x0010}};
    std::vector<LoggerEntry> entries(8);
    entries[2] = {0x401A0030, 1};
    entries[5] = {0x40100001, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Faults().refuse = {{0x07, c.sub}};
        const common::LoadReport r = sdcard::LoadLoggerEntries(odi, job, entries);
        EXPECT_TRUE(r.written.empty());
        EXPECT_EQ(r.notWritten, (std::vector<int>{2, 5}));
        EXPECT_FALSE(r.Complete());
        EXPECT_FALSE(Device().System().maintenance);
        Faults().refuse.clear();
    }
}

TEST_F(LoggerConfigSimTest, LinkLostWhileLoadingIsAFailure) {
    std::vector<LoggerEntry> entries(20, LoggerEntry{0x40100001, 0});
    // Maintenance, clear and five entries reach the device.
    Faults().linkDropAfter = static_cast<int>(Transport().Answered()) + 2 + 5;
    EXPECT_FALSE(sdcard::WriteLoggerEntries(odi, job, entries));
    EXPECT_EQ(Card().logger[4].code, 0x40100001u);
    EXPECT_EQ(Card().logger[19].code, 0u);
}

}  // namespace
}  // namespace mzt::sim::testing
