// The SD card page model on a shell over the simulated controller.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "link/CommandsSdCard.h"
#include "sdcard/Logger.h"
#include "sdcard/SdCardPage.h"
#include "shell/DialogRules.h"
#include "sim/SimSdCard.h"
#include "sim/SimSystem.h"
#include "tests/core/shell_rig.h"
#include "tests/support/SimWrites.h"
#include "tests/support/TempDir.h"

namespace mzt::sdcard {
namespace {

namespace fs = std::filesystem;

// Shell rig whose page services are swapped for recorders. Each question text is kept in asked and
// answered from answers. Access-word requests are counted. The local clock is fixed, and all three
// folders sit under one temporary directory, so every test can check what the page asked, wrote
// and showed.
struct PageRig : shelltest::ShellRig {
    std::vector<std::string> asked;
    std::vector<int> answers;  // given in order; Cancel when used up
    // Number of times the page called the access-word service; accessWordGiven is what each call
    // returns, letting a test refuse the word.
    int accessWordAsked = 0;
    bool accessWordGiven = true;
    std::vector<std::string> log;
    fs::path dir;
    // Built only after the services are filled in, because it keeps them and the shell from the
    // first call on.
    std::unique_ptr<SdCardPageModel> page;

    PageRig() {
        dir = mzt::test::MakeTempDir("mzt_sdpage_");
        // The fresh directory is removed again, so no folder under it exists until something
        // creates it; tests that need it recreate it themselves.
        fs::remove_all(dir);
        SdCardServices s;
        // The two int arguments are ignored. Each question takes the front answer and removes it,
        // so a test lists answers in the order the questions come. Once the list is empty every
        // further question gets Cancel.
        s.message = [this](const std::string& text, int, int) {
            asked.push_back(text);
            if (answers.empty()) {
                return shell::kAnswerCancel;
            }
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        s.accessWord = [this] {
            ++accessWordAsked;
            return accessWordGiven;
        };
        // A fixed local time makes the date and time fields filled by Enter the same on every run.
        s.localNow = [] { return common::DateTime{2026, 3, 1, 12, 0, 0}; };
        s.eventsFolder = (dir / "Events").string();
        s.dataFolder = (dir / "Data").string();
        s.loggerFolder = (dir / "Logger").string();
        page = std::make_unique<SdCardPageModel>(*shell, s);
        // Every shell log line is kept so LogHas can look for pieces of the page's reports.
        shell->SetLogLine([this](const std::string& line) { log.push_back(line); });
        // Every test starts from a connected link; a rig that never connects fails here rather
        // than in later steps.
        EXPECT_TRUE(TickUntilConnected());
    }
    ~PageRig() { fs::remove_all(dir); }
    sim::SimSdCard& Card() { return device.SdCard(); }
    // True when any captured line contains the piece anywhere, not only at its start.
    bool LogHas(std::string_view piece) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.find(piece) != std::string::npos;
        });
    }
};

// Enter reads the card, the partitions and the default field values in one go. The simulated event
// log is full, while the logger partitions are nearly or fully empty.
TEST(SdCardPage, EnterShowsCardPartitionsAndFields) {
    PageRig rig;
    rig.page->Enter();
    const SdCardView& v = rig.page->View();
    EXPECT_EQ(v.status, "READY");
    EXPECT_EQ(v.capacity, "4GB");
    EXPECT_EQ(v.logo, "IMG_LOGO_SDHC");
    const sim::SimPartition& e = rig.Card().partitions[0];
    EXPECT_EQ(v.partitions[0].percent, "100%");  // the event log has wrapped
    // A wrapped ring counts as rolled and is shown as 100%, whatever its write position.
    EXPECT_TRUE(v.partitions[0].rolled);
    // A wrapped ring's range runs from the next block to be written round to the block before it,
    // over all data blocks.
    EXPECT_EQ(v.partitions[0].rangeText,
              RangeText({e.NextBlock(), e.NextBlock() - 1, e.DataBlocks()}));
    // 1200 / 262142 × 100 ≈ 0.458, shown as 0.4%, so the percentage is cut to one decimal rather
    // than rounded.
    EXPECT_EQ(v.partitions[1].percent, "0.4%");  // 1200 of 262142 blocks
    EXPECT_EQ(v.partitions[2].percent, "0.0%");
    // The start date is one day before the fixed local time, and the end date and time are the
    // last second of that local day.
    EXPECT_EQ(v.fields[kFieldDate0], "260228");  // yesterday
    EXPECT_EQ(v.fields[kFieldDate1], "260301");
    EXPECT_EQ(v.fields[kFieldTime1], "235959");
    // The first block field starts at the ring's next block, written as eight hex digits.
    EXPECT_EQ(v.fields[kFieldBlock0], common::HexDigits(e.NextBlock(), 8));
    EXPECT_EQ(v.fields[kFieldCust1], "0000000F");
    // The default custom range 0..F is shown with its block count: 0xF − 0 + 1 = 0x10.
    EXPECT_EQ(v.custRange, "00000000-0000000F (00000010)");

    // After one Cycle the view also carries the diagnostic text and the signal index checked
    // below.
    rig.page->Cycle();
    EXPECT_EQ(rig.page->View().diag.substr(0, 10), "DIAG:(002)");
    EXPECT_EQ(rig.page->View().sigIdxA, "0000.0000");
}

// HexFieldValid and HexFieldEntered need no device, so a table of typed texts checks both the red
// marking and the text that Enter stores.
TEST(SdCardPage, HexFieldsTurnRedAndEnterRewritesThem) {
    struct Case {
        int field;
        const char* typed;
        bool valid;
        const char* entered;
    };
    // Invalid text, including an empty field, is entered as zeros. "0x1f" loses its prefix, is
    // upper-cased and padded to eight digits. A date field keeps only its last six digits, so
    // "12261208" becomes "261208".
    const Case cases[] = {
        {kFieldBlock0, "12G4", false, "00000000"},
        {kFieldBlock0, "0x1f", true, "0000001F"},
        {kFieldBlock1, "", false, "00000000"},
        {kFieldDate0, "12261208", true, "261208"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(HexFieldValid(c.typed), c.valid);
        EXPECT_EQ(HexFieldEntered(c.field, c.typed), c.entered);
    }
}

// SetRing(0, 3, 0) leaves three full blocks. At 16 records per block the event file holds 3 × 16 =
// 48 record lines.
TEST(SdCardPage, DownloadWritesTheEventFileAndZeroEndsFail) {
    PageRig rig;
    rig.Card().partitions[0].SetRing(0, 3, 0);
    rig.page->Enter();
    rig.page->Download();
    EXPECT_EQ(rig.page->View().lastResult, "OK");
    // SND_DOI marks a successful download and SND_GLUCK a failed one, as the second half shows.
    EXPECT_EQ(rig.LastSound(), common::SND_DOI);
    std::vector<std::string> lines;
    ASSERT_TRUE(common::ReadLines(rig.page->View().lastFile, lines));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("stp=<", 0) == 0; }),
              48);
    // Once the download returns, the shell is no longer busy and the progress bar is gone,
    // whatever the outcome.
    EXPECT_FALSE(rig.shell->Busy());
    EXPECT_FALSE(rig.shell->View().progressBar);

    // An empty first block field: the frame without records, marked failed.
    rig.page->FieldEntered(kFieldBlock0, "");
    // An empty first block field enters as 00000000, and the download of that range fails but
    // still writes a file.
    rig.page->Download();
    EXPECT_EQ(rig.page->View().lastResult, "FAILED");
    EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
    ASSERT_TRUE(common::ReadLines(rig.page->View().lastFile, lines));
    // The file ends with an empty line, so the error line is second from the end.
    EXPECT_EQ(lines[lines.size() - 2], "THERE WERE ERRORS, FILE MAY BE CORRUPTED!");
}

// A download with the logger partition selected writes into the Logger folder. Its logger part
// must match a direct LoggerReadout of the same partition.
TEST(SdCardPage, DownloadOfALoggerWritesTheLoggerFile) {
    PageRig rig;
    rig.Card().partitions[1].SetRing(0, 2, 0);
    rig.page->Enter();
    rig.page->SelectPartition(1);
    rig.page->Download();
    EXPECT_EQ(rig.page->View().lastResult, "OK");
    EXPECT_EQ(rig.LastSound(), common::SND_DOI);
    const std::string path = rig.page->View().lastFile;
    EXPECT_EQ(fs::path(path).parent_path(), rig.dir / "Logger");
    std::vector<std::string> lines;
    ASSERT_TRUE(common::ReadLines(path, lines));
    // The same logger part as the read-out with the defaults of the
    // command-line read (first used block, decimal, every code met).
    const std::vector<pages::SignalEntry> catalogue = pages::LoadSignalCatalogue();
    LoggerReadoutRequest q;
    q.partition = 1;
    // A separate folder keeps the direct read-out's file apart from the page's file.
    q.folder = (rig.dir / "Other").string();
    q.offsetMinutes = rig.shell->LocalOffsetMinutes();
    q.catalogue = &catalogue;
    CardJob job;
    // LoggerReadout runs straight on the rig's link with a plain job, bypassing the page.
    const ReadoutResult r = LoggerReadout(rig.odi, job, q);
    ASSERT_TRUE(r.ok);
    std::vector<std::string> other;
    ASSERT_TRUE(common::ReadLines(r.path, other));
    const auto part = [](const std::vector<std::string>& l) {
        const auto from = std::find(l.begin() + 1, l.end(), "FileType=<QMT_LoggerData>");
        const auto to = std::find(from, l.end(), "Section=<EOF>");
        return std::vector<std::string>(from, to);
    };
    // Makes sure the compared part is not empty, since two empty parts would also be equal.
    EXPECT_GT(part(lines).size(), 16u);
    EXPECT_EQ(part(lines), part(other));
    EXPECT_FALSE(rig.shell->Busy());
}

// The logger panel mirrors the device's 64-entry table. Column 1 shows the code in hex and column
// 4 the track letter. A fresh view selects row 0.
TEST(SdCardPage, LoggerPanelShowsAndEditsTheDeviceTable) {
    PageRig rig;
    rig.page->Enter();
    const LoggerPanelView& l = rig.page->View().logger;
    ASSERT_EQ(l.rows.size(), 64u);
    EXPECT_EQ(l.rows[0][1], "401A0000");
    EXPECT_EQ(l.rows[0][4], "B");
    EXPECT_EQ(l.rows[3][1], "40100001");
    EXPECT_EQ(l.rows[5][1], "00000000");
    EXPECT_EQ(l.selectedRow, 0);
    ASSERT_GE(l.eventTexts.size(), 2u);
    // Chooser item 1 is the custom event, shown as E0.
    EXPECT_EQ(l.eventTexts[1], "(E0) Custom");
    ASSERT_GT(l.signalTexts.size(), 3u);
    // The caption carries the number of entries now in the signal chooser.
    EXPECT_EQ(l.sourcesCaption, "Signal Sources (" + std::to_string(l.signalTexts.size()) + ")");

    // Row 5: a signal, event 1, Diff, track B; each goes to the device at once.
    rig.page->LoggerPress(5, false);
    const int item = 2;
    // The signal's code is characters 1..8 of its chooser text read as hex, with the top bit
    // cleared.
    const uint32_t code = common::ParseHex(l.signalTexts[item].substr(1, 8)) & 0x7FFFFFFF;
    // Each Logger* call below writes row 5 to the device at once, before the next call.
    rig.page->LoggerChooseSignal(item);
    // Event item 2 is shown in the row as E1, one below its chooser index.
    rig.page->LoggerChooseEvent(2);
    rig.page->LoggerSetDiff(true);
    rig.page->LoggerSetTrack(1);
    // e and l are references, so after each call they show the live card entry and view.
    const auto& e = rig.Card().logger[5];
    // The event and Diff choices add the flag bits 0x80000000, 0x20000000 and 0x01000000 to the
    // signal code, while the track is kept in its own field; track 1 is shown as B.
    EXPECT_EQ(e.code, code | 0x80000000u | 0x20000000u | 0x01000000u);
    EXPECT_EQ(e.track, 1u);
    EXPECT_EQ(l.rows[5][2], "E1");
    EXPECT_EQ(l.rows[5][3], "*");
    EXPECT_EQ(l.rows[5][4], "B");
    EXPECT_EQ(l.signalItem, item);
    EXPECT_EQ(l.eventItem, 2);
    EXPECT_TRUE(l.diff);
    EXPECT_EQ(l.track, 1);
    // Choosing a signal again drops the event and Diff settings, keeps the track.
    rig.page->LoggerChooseSignal(item);
    EXPECT_EQ(rig.Card().logger[5].code, code);
    EXPECT_EQ(rig.Card().logger[5].track, 1u);

    // A search narrows the chooser and says so.
    rig.page->LoggerSearch("zzzz-no-such-signal");
    // With no match left the chooser holds fewer than three entries, and the caption shows a count
    // with a '/' in it.
    EXPECT_LT(l.signalTexts.size(), 3u);
    EXPECT_NE(l.sourcesCaption.find('/'), std::string::npos);
}

// A marked row's code is written into the read-out's SIGNAL_FILTER section.
TEST(SdCardPage, LoggerMarksFilterTheReadOut) {
    PageRig rig;
    rig.Card().partitions[1].SetRing(0, 1, 0);
    rig.page->Enter();
    // A press with the second argument true toggles the mark, shown as X in column 7.
    rig.page->LoggerPress(3, true);  // mark 40100001
    EXPECT_EQ(rig.page->View().logger.rows[3][7], "X");
    rig.page->LoggerPress(3, false);  // a single press keeps the mark
    EXPECT_EQ(rig.page->View().logger.rows[3][7], "X");
    rig.page->SelectPartition(1);
    rig.page->Download();
    std::vector<std::string> lines;
    ASSERT_TRUE(common::ReadLines(rig.page->View().lastFile, lines));
    // The filter section lists each marked code on its own line and ends with the rule line.
    const auto filter = std::find(lines.begin(), lines.end(), "Section=<SIGNAL_FILTER>");
    ASSERT_NE(filter, lines.end());
    EXPECT_EQ(*(filter + 1), "40100001");
    EXPECT_EQ(*(filter + 2), common::RuleLine());
}

// LoggerSave writes a LOGCFG_ file of five lines for the default table. Clearing and loading each
// ask first, and loading names its backup and the changed entries.
TEST(SdCardPage, LoggerSaveLoadAndClear) {
    PageRig rig;
    rig.page->Enter();
    rig.page->LoggerSave();
    const std::string saved = rig.page->View().logger.lastConfigFile;
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(fs::path(saved).filename().string().rfind("LOGCFG_", 0), 0u);
    std::vector<std::string> lines;
    ASSERT_TRUE(common::ReadLines(saved, lines));
    EXPECT_EQ(lines.size(), 5u);

    // Clear asks first; Cancel leaves the table.
    rig.answers = {shell::kAnswerCancel};
    rig.page->LoggerClearConfig();
    EXPECT_EQ(rig.asked.back(), "Clear all logger configuration?");
    // After Cancel, entry 0 still holds its starting code.
    EXPECT_EQ(rig.Card().logger[0].code, 0x401A0000u);
    rig.answers = {shell::kAnswerOk};
    rig.page->LoggerClearConfig();
    // After OK, entry 0 on the device and its row in the view are both zero.
    EXPECT_EQ(rig.Card().logger[0].code, 0u);
    EXPECT_EQ(rig.page->View().logger.rows[0][1], "00000000");

    // OK answers the load question; the load reports success with SND_DIDA.
    rig.answers = {shell::kAnswerOk};
    EXPECT_TRUE(rig.page->LoggerLoad(saved));
    EXPECT_EQ(rig.LastSound(), common::SND_DIDA);
    // The question named the backup of the (empty) table, written before the load.
    const std::string backup = (rig.dir / "Logger" / "LOGCFG_BACKUP_").string();
    EXPECT_NE(rig.asked.back().find(backup), std::string::npos) << rig.asked.back();
    // The question lists each change as "entry N: Code old -> new"; here entry 0 goes from the
    // cleared zero back to the saved code.
    EXPECT_NE(rig.asked.back().find("entry 0: Code 00000000 -> 401A0000\n"), std::string::npos);
    EXPECT_EQ(rig.Card().logger[0].code, 0x401A0000u);
    EXPECT_EQ(rig.Card().logger[3].code, 0x40100001u);
    EXPECT_EQ(rig.page->View().logger.rows[3][1], "40100001");
    EXPECT_FALSE(rig.shell->Busy());

    // Another file type changes nothing on the device; a missing file nothing at all.
    ASSERT_TRUE(common::WriteLines((rig.dir / "other.txt").string(),
                                   {"FileType=<QMT_LoggerData>", "Code=<11111111>"}));
    EXPECT_FALSE(rig.page->LoggerLoad((rig.dir / "other.txt").string()));
    EXPECT_FALSE(rig.page->LoggerLoad((rig.dir / "missing.txt").string()));
    // After the two refusals the last sound is SND_KEY and entry 0 keeps its loaded code.
    EXPECT_EQ(rig.LastSound(), common::SND_KEY);
    EXPECT_EQ(rig.Card().logger[0].code, 0x401A0000u);
}

// Format asks twice before sending its request. Adapt asks the same two questions and then needs
// the access word. A request goes out only when both answers are yes and the word is given.
TEST(SdCardPage, FormatAndAdaptAskTwiceAndAdaptWantsTheAccessWord) {
    struct Case {
        const char* name;
        bool adapt;
        std::vector<int> answers;
        bool accessWord;
        bool sent;
    };
    const int yes = shell::kAnswerYes;
    const int no = shell::kAnswerNo;
    const Case cases[] = {
        {"format, both yes", false, {yes, yes}, true, true},
        {"format, second no", false, {yes, no}, true, false},
        {"format, first no", false, {no}, true, false},
        {"adapt, both yes", true, {yes, yes}, true, true},
        {"adapt, wrong access word", true, {yes, yes}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        rig.answers = c.answers;
        rig.accessWordGiven = c.accessWord;
        // The two actions differ only in the sub-code of the 0x07 request, which is counted in the
        // device log.
        const uint16_t sub = c.adapt ? 0x002B : 0x000A;
        // The conditional is used only to call one action or the other.
        c.adapt ? rig.page->Adapt() : rig.page->Format();
        // A confirmed action sends exactly one request; any refusal sends none.
        EXPECT_EQ(rig.Logged(0x07, sub), c.sent ? 1u : 0u);
        // Adapt asks for the access word once after two yes answers; Format never asks for it.
        EXPECT_EQ(rig.accessWordAsked, c.adapt ? 1 : 0);
        // SND_DIDA follows a sent request; every decline ends with SND_KEY.
        EXPECT_EQ(rig.LastSound(), c.sent ? common::SND_DIDA : common::SND_KEY);
        EXPECT_EQ(rig.LogHas(c.adapt ? "adaptSDCardSN=<0>" : "formatResult=<0>"), c.sent);
        EXPECT_FALSE(rig.shell->Busy());
    }
}

// A dump of custom blocks 0x7E..0x81 is written back onto a freshly formatted card. The page asks
// before writing and names the backup it saved. Declining writes nothing and leaves no backup, and
// a damaged file is refused with its line number.
TEST(SdCardPage, WriteBackAsksFirstAndDumpRoundTrips) {
    PageRig rig;
    rig.page->Enter();
    rig.page->FieldEntered(kFieldCust0, "7E");
    rig.page->FieldEntered(kFieldCust1, "81");
    rig.page->SetDumpBox(kDumpCust, true);
    // Block 0x80 gets content that Format will replace, so that exactly one of the four dumped
    // blocks differs from the card.
    rig.Card().WriteBlock(0x80, link::Bytes(512, 'q'));
    rig.page->Dump();
    ASSERT_EQ(rig.page->View().lastResult, "OK");
    const std::string file = rig.page->View().lastFile;

    rig.Card().Format();
    // The question comes after the backup was saved and names it.
    rig.answers = {shell::kAnswerCancel};
    rig.page->WriteBackFile(file);
    const std::string question = rig.asked.back();
    EXPECT_EQ(question.rfind("Write the dump file back onto the SD card?\n4 blocks, 1 of them "
                             "differ from the card.\nBackup of these blocks: ",
                             0),
              0u)
        << question;
    // The backup path is everything after "blocks: ", whose 8 characters are skipped.
    const std::string backup = question.substr(question.find("blocks: ") + 8);
    // A declined write-back removes the backup it had already saved.
    EXPECT_FALSE(std::filesystem::exists(backup)) << "a declined write-back keeps no backup";
    EXPECT_EQ(rig.Logged(0x07, 0x0061), 0u);
    EXPECT_EQ(rig.Logged(0xC0, 0x0003), 0u) << "no maintenance mode";
    EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
    EXPECT_EQ(rig.page->View().operation.message,
              "Write-back cancelled (declined, nothing written).");

    rig.answers = {shell::kAnswerOk};
    rig.page->WriteBackFile(file);
    // Accepting writes each of the 4 blocks once with the 0x07/0x0061 request and restores block
    // 0x80.
    EXPECT_EQ(rig.Logged(0x07, 0x0061), 4u);
    EXPECT_EQ(rig.Card().Block(0x80), link::Bytes(512, 'q'));
    EXPECT_EQ(rig.LastSound(), common::SND_DOI);
    const sdcard::CardOperationView& op = rig.page->View().operation;
    EXPECT_EQ(op.outcome, sdcard::CardOperationView::kCompleted);
    EXPECT_TRUE(std::filesystem::exists(op.file)) << op.file;
    EXPECT_EQ(op.message,
              "Write-back completed (4 blocks written and read back). File: " + op.file);

    // A file that is refused: said in a message, nothing sent to the card.
    std::vector<std::string> lines;
    ASSERT_TRUE(common::ReadLines(file, lines));
    lines.erase(lines.begin() + 10);
    const std::string bad = file + ".bad.txt";
    ASSERT_TRUE(common::WriteLines(bad, lines));
    const size_t asked = rig.asked.size();
    rig.page->WriteBackFile(bad);
    // The refusal is the only new message; no write-back question is asked.
    ASSERT_EQ(rig.asked.size(), asked + 1);
    EXPECT_EQ(rig.asked.back().rfind("Dump file refused, nothing was written:\nline 11: gap in "
                                     "block 0000007E",
                                     0),
              0u)
        << rig.asked.back();
    // The refused file adds no writes to the four from before.
    EXPECT_EQ(rig.Logged(0x07, 0x0061), 4u);
    EXPECT_EQ(rig.page->View().operation.outcome, sdcard::CardOperationView::kFailed);
}

// A custom range past the card's last block is refused before any block is read. The refusal goes
// to both a message and the operation view.
TEST(SdCardPage, ADumpRangeBeyondTheCardIsRefusedWithAMessage) {
    PageRig rig;
    rig.page->Enter();
    rig.page->FieldEntered(kFieldCust0, "0");
    rig.page->FieldEntered(kFieldCust1, "FFFFFFFF");
    rig.page->SetDumpBox(kDumpCust, true);
    const size_t reads = rig.Logged(0x07, 0x0060);
    rig.page->Dump();
    // The last block, 00762BFF, is the simulated card's size, read by Enter.
    const std::string problem =
        "CUST: the range 00000000-FFFFFFFF lies beyond the card, whose last block is 00762BFF";
    ASSERT_FALSE(rig.asked.empty());
    EXPECT_EQ(rig.asked.back(), "Dump refused: " + problem);
    // The count of 0x07/0x0060 read requests is unchanged, so no block was read.
    EXPECT_EQ(rig.Logged(0x07, 0x0060), reads) << "no block read";
    // Passes when the Data folder is missing or empty: no dump file was started.
    EXPECT_FALSE(fs::exists(rig.dir / "Data") && !fs::is_empty(rig.dir / "Data"));
    const CardOperationView& op = rig.page->View().operation;
    EXPECT_EQ(op.outcome, CardOperationView::kFailed);
    EXPECT_EQ(op.message, "Memory dump failed (" + problem + ").");
    EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
    EXPECT_FALSE(rig.shell->Busy());
}

// Search fills a block field from a date; ReadBlock and WriteBlock work on the custom block field.
TEST(SdCardPage, SearchAndBlockAccess) {
    PageRig rig;
    rig.page->Enter();
    // A date before the oldest event still held: the oldest block.
    rig.page->FieldEntered(kFieldDate0, "250101");
    rig.page->Search(0);
    const sim::SimPartition& e = rig.Card().partitions[0];
    // The oldest block still held is the one after the ring's next block, NextBlock() + 1.
    EXPECT_EQ(rig.page->View().fields[kFieldBlock0], common::HexDigits(e.NextBlock() + 1, 8));
    EXPECT_EQ(rig.LastSound(), common::SND_DOI);
    EXPECT_TRUE(rig.LogHas("SDCD: find blk0=<"));

    // A partition that is not usable is never searched.
    rig.Card().partitions[1].stat = 0x8B;
    rig.page->SelectPartition(1);
    const size_t finds = rig.Logged(0x07, 0x0042);
    rig.page->Search(1);
    EXPECT_EQ(rig.Logged(0x07, 0x0042), finds);
    EXPECT_EQ(rig.page->View().fields[kFieldBlock1], "00000000");
    // The refused search leaves field 1 at zero and plays SND_GLUCK.
    EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);

    rig.page->FieldEntered(kFieldCustomBlock, "10");
    // ReadBlock logs block 0x10 and then moves the field on by one, to 00000011.
    rig.page->ReadBlock();
    EXPECT_EQ(rig.page->View().fields[kFieldCustomBlock], "00000011");
    EXPECT_TRUE(rig.LogHas("len=<516> blk=<00000010> lenCode=<0200>"));
    // Rows are addressed in bytes: 0x10 × 512 = 0x2000.
    EXPECT_TRUE(rig.LogHas("0x000000002000: FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF "));
    EXPECT_TRUE(rig.LogHas("crc=<"));

    rig.answers = {shell::kAnswerYes};
    // WriteBlock writes to the block now in the field, 0x11, after a yes answer, and that block
    // ends up all zeros.
    rig.page->WriteBlock();
    EXPECT_EQ(rig.Card().Block(0x11), link::Bytes(512, '\0'));
}

// CheckFormat reports the header block as hex and characters and then each partition table entry,
// ending at the end-of-table entry.
TEST(SdCardPage, CheckFormatReportsTheHeaderBlockAndPartitionTable) {
    PageRig rig;
    rig.page->CheckFormat();
    EXPECT_TRUE(rig.LogHas("SDCARD FORMAT CHECK"));
    EXPECT_TRUE(rig.LogHas("SD card block[00000000]"));
    // The first row of block 0: 32 bytes as hex pairs, then as characters.
    EXPECT_TRUE(
        rig.LogHas("4B45535452414E4520534443000000000000000000000000000000000000"
                   "0000 KESTRANE SDC...................."));
    EXPECT_TRUE(rig.LogHas("cardFormatCheck(1) result=<OK>"));
    EXPECT_EQ(rig.page->View().formatCheck, "OK");
    const sim::SimPartition& e = rig.Card().partitions[0];
    EXPECT_TRUE(rig.LogHas("Partition=<0> blk=<00000001> content=<00000001> pBlkPtr0=<" +
                           common::HexDigits(e.first, 8) + ">"));
    EXPECT_TRUE(rig.LogHas(" entrySize=<00000020> res1=<00000000>"));
    // A partition's size is its data blocks × 512 bytes.
    EXPECT_TRUE(rig.LogHas(" size=<" + std::to_string(uint64_t{e.DataBlocks()} * 512) + ">"));
    EXPECT_TRUE(rig.LogHas("Partition=<3> blk=<00000001> content=<End-of-table>"));
    // The listing stops at the end-of-table entry, so entry 4 is never printed.
    EXPECT_FALSE(rig.LogHas("Partition=<4>"));
    EXPECT_TRUE(rig.LogHas("partitionType=<DLOG_B information>"));
    EXPECT_EQ(rig.LastSound(), common::SND_KEY);

    // A card whose format check fails ends the report there.
    rig.Card().formatted = false;
    rig.log.clear();
    rig.page->CheckFormat();
    EXPECT_TRUE(rig.LogHas("cardFormatCheck(0) result=<FAIL>"));
    EXPECT_FALSE(rig.LogHas("Partition=<"));
}

// Every question of the page answered "no" (at the first or a later
// question) leaves the device untouched: no write of any kind, maintenance
// mode never switched.
TEST(SdCardPage, DeclinedQuestionsWriteNothing) {
    // Each case is an action plus the answers and access word that make it decline at one
    // question.
    struct Case {
        const char* name;
        std::vector<int> answers;
        bool accessWord;
        std::function<void(PageRig&)> action;
    };
    const std::vector<Case> cases = {
        {"format, first question", {shell::kAnswerNo}, true, [](PageRig& r) { r.page->Format(); }},
        {"format, second question",
         {shell::kAnswerYes, shell::kAnswerNo},
         true,
         [](PageRig& r) { r.page->Format(); }},
        {"adapt, second question",
         {shell::kAnswerYes, shell::kAnswerCancel},
         true,
         [](PageRig& r) { r.page->Adapt(); }},
        {"adapt, no access word",
         {shell::kAnswerYes, shell::kAnswerYes},
         false,
         [](PageRig& r) { r.page->Adapt(); }},
        {"clear partition",
         {shell::kAnswerCancel},
         true,
         [](PageRig& r) {
             r.page->SelectPartition(1);
             r.page->ClearPartition();
         }},
        {"clear logger configuration",
         {shell::kAnswerCancel},
         true,
         [](PageRig& r) { r.page->LoggerClearConfig(); }},
        {"load logger configuration",
         {shell::kAnswerCancel},
         true,
         [](PageRig& r) {
             // The file differs from the device at entry 0, so the question shows that change
             // before it is cancelled.
             const std::string path = (r.dir / "LOGCFG_x.txt").string();
             ASSERT_TRUE(common::WriteLines(
                 path, {"FileType=<QMT_LoggerConfiguration>", "Code=<40100001> Target=<1>"}));
             EXPECT_FALSE(r.page->LoggerLoad(path));
             EXPECT_NE(r.asked.back().find("Code 401A0000 -> 40100001"), std::string::npos)
                 << r.asked.back();
             // No backup either.
             for (const auto& f : fs::directory_iterator(r.dir / "Logger")) {
                 EXPECT_EQ(f.path().filename().string().find("BACKUP"), std::string::npos);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        rig.page->Enter();
        // The rig removed its directory, and this case may need it for its own files.
        fs::create_directories(rig.dir);
        rig.answers = c.answers;
        rig.accessWordGiven = c.accessWord;
        // The log is cleared after Enter so that only the action's own requests are checked.
        rig.device.ClearLog();
        c.action(rig);
        EXPECT_FALSE(rig.asked.empty());
        // test::Writes picks the write requests out of the device log; none may be there.
        EXPECT_EQ(test::Writes(rig.device.Log()), std::vector<std::string>{});
        // Maintenance mode on the simulated system is still off after the action.
        EXPECT_FALSE(rig.device.System().maintenance);
    }
}

// A refused file is refused before anything is cleared; one the device
// already holds changes nothing and asks nothing.
TEST(SdCardPage, LoggerLoadChecksTheWholeFileFirst) {
    // Each case is a file LoggerLoad must refuse, plus a piece of the refusal text.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* said;
    };
    const Case cases[] = {
        {"header only", {"FileType=<QMT_LoggerConfiguration>", "junk"}, "line 2"},
        {"target out of range",
         {"FileType=<QMT_LoggerConfiguration>", "Code=<40100001> Target=<99999>"},
         "line 2, key Target: 99999 is outside 0..1"},
        {"more entries than the device holds",
         [] {
             std::vector<std::string> l{"FileType=<QMT_LoggerConfiguration>"};
             // A header and kLoggerEntries + 1 entries: one more entry than the device holds.
             l.resize(1 + sim::SimSdCard::kLoggerEntries + 1, "Code=<40100001> Target=<0>");
             return l;
         }(),
         "the device holds at most"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        rig.page->Enter();
        fs::create_directories(rig.dir);
        const std::string path = (rig.dir / "LOGCFG_x.txt").string();
        ASSERT_TRUE(common::WriteLines(path, c.lines));
        // A copy of the whole logger table, so every entry can be compared after the refusal.
        const auto before = rig.Card().logger;
        rig.device.ClearLog();
        EXPECT_FALSE(rig.page->LoggerLoad(path));
        // The refusal is the only message; no confirmation question follows it.
        ASSERT_EQ(rig.asked.size(), 1u);
        EXPECT_NE(rig.asked[0].find(c.said), std::string::npos) << rig.asked[0];
        EXPECT_EQ(test::Writes(rig.device.Log()), std::vector<std::string>{});
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(rig.Card().logger[i].code, before[i].code) << i;
        }
    }
}

}  // namespace
}  // namespace mzt::sdcard
