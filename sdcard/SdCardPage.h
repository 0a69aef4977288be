// The SD card page (logical page 15) without its widgets: the card and its
// partitions, the block range fields, and the card actions (format, adapt,
// check, clear, checkpoint, search, event log read-out, dumps and block
// access). It runs on the device thread; the widget draws SdCardView and
// posts the user's actions here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "link/Catalog.h"
#include "link/Signals.h"
#include "sdcard/CardJob.h"
#include "sdcard/LoggerConfig.h"
#include "sdcard/SdCard.h"
#include "shell/Shell.h"

namespace mzt::sdcard {

struct PartitionView {
    int level = 0;  // tenths of a percent, 0..1000
    std::string percent;
    std::string levelText;  // "1MB/3GB"
    std::string rangeText;  // used range "FIRST-LAST (COUNT)"
    bool rolled = false;
    uint32_t blocks = 0;  // pBlks, for the card diagram
};

// The page's hexadecimal entry fields.
enum HexField : int {
    kFieldBlock0,
    kFieldBlock1,
    kFieldDate0,
    kFieldTime0,
    kFieldDate1,
    kFieldTime1,
    kFieldCust0,
    kFieldCust1,
    kFieldCustomBlock,
    kHexFieldCount
};

enum DumpRangeBox : int { kDumpCust, kDumpELog, kDumpDLogA, kDumpDLogB, kDumpBoxCount };

// The logger configuration panel.
struct LoggerPanelView {
    std::vector<LoggerRow> rows;  // one per entry index
    int selectedRow = -1;         // entry index, -1: none
    std::vector<std::string> signalTexts;
    int signalItem = 0;
    std::vector<std::string> eventTexts;
    int eventItem = 0;
    bool diff = false;
    int track = 0;
    bool want16 = true;
    bool want32 = true;
    std::string search;
    std::string sourcesCaption;  // "Signal Sources (12)" or "Signal Sources (3/12)"
    std::string lastConfigFile;  // the configuration file saved or loaded last
    bool operator==(const LoggerPanelView&) const = default;
};

// A long card operation as the window shows it: while it runs, its name and
// progress; afterwards, how it ended.
struct CardOperationView {
    enum Outcome : int { kNone, kCompleted, kCancelled, kFailed };
    bool running = false;
    std::string name;  // "Event log download"
    int64_t done = 0;  // blocks (or steps) done
    int64_t total = 0;
    std::string timeLeft;  // empty until it can be estimated
    int outcome = kNone;
    std::string message;  // the end message
    std::string file;     // the file written, empty when none
    uint64_t ends = 0;    // operations ended so far
    bool operator==(const CardOperationView&) const = default;
};

// The end message of an operation: completed, cancelled or failed, where it
// stopped and the file it wrote (marked incomplete when it did not
// complete).
std::string OperationEndText(const std::string& name, int outcome,
                             const std::optional<uint32_t>& stoppedAt, const std::string& file,
                             const std::string& detail = {});

struct SdCardView {
    std::string status;    // "INVALID", "READY", "LOCKED"
    std::string capacity;  // "4GB"
    std::string logo;      // picture name
    uint32_t blockCount = 0;
    std::string diag;  // "DIAG:(002) 20 00"
    bool cacheOverflow = false;
    std::string sigIdxA;
    std::string sigIdxB;
    std::array<PartitionView, kPartitionCount> partitions{};
    std::string custRange;
    int selected = 0;
    std::array<std::string, kHexFieldCount> fields{};
    bool debug = false;
    bool noJunk = false;
    bool decimal = true;
    std::array<bool, kDumpBoxCount> dump{};
    bool loggerRunning = false;
    bool loggerKnown = false;
    std::string formatCheck;  // the last format check result, "OK" or "FAIL"
    std::string lastFile;     // the last file written here
    std::string lastResult;   // "OK" or "FAILED" of the last read-out or dump
    LoggerPanelView logger;
    CardOperationView operation;

    uint64_t revision = 0;
};

// What the page needs besides the shell. Each may be replaced by tests.
struct SdCardServices {
    // Text (8-bit), kind and buttons; the answer (shell/DialogRules.h).
    std::function<int(const std::string& text, int kind, int buttons)> message;
    // True when the user gave the service access word.
    std::function<bool()> accessWord;
    std::function<common::DateTime()> localNow = common::LocalNow;
    std::string eventsFolder;
    std::string loggerFolder;
    std::string dataFolder;
    // A file was written completely (the last written file).
    std::function<void(const std::string&)> written;
    // The log file, the last written file after a report into the log.
    std::string logFile;
};

// True when the whole text is hexadecimal (an optional leading "0x", not
// empty): the field's background stays normal.
bool HexFieldValid(std::string_view text);
// The text Enter leaves in a field: its parsed value as 8 hexadecimal
// digits, or 6 for date and time codes (value AND 0xFFFFFF).
std::string HexFieldEntered(int field, std::string_view text);

class SdCardPageModel {
  public:
    SdCardPageModel(shell::Shell& shell, SdCardServices services);

    const SdCardView& View() const { return view_; }
    uint64_t Revision() const { return view_.revision; }
    shell::PageHooks Hooks();

    // ---- hooks ----
    void Enter();
    void Cycle();
    void Clear();

    // ---- the user's actions ----
    void SelectPartition(int partition);
    void Complete();
    // `end` 0: search for the first block, 1: for the last.
    void Search(int end);
    void Selection();
    void PlusThousand();
    void MinusThousand();
    void FieldTyped(int field, std::string text);
    void FieldEntered(int field, std::string text);
    void SetOption(int which, bool on);  // 0 debug, 1 no junk, 2 decimal
    void SetDumpBox(int box, bool on);
    void ClearPartition();
    void Format();
    void Adapt();
    void CheckFormat();
    void Checkpoint();
    // The read-out of the selected partition: the event log, or logger A or B.
    void Download();

    // ---- the logger configuration panel ----
    // Catalogue, event list and the whole table from the device.
    void LoggerSetup();
    void ReadLoggerConfig();
    // Shows entry `row` afresh and sets the choosers to it; a row outside
    // the table clears the selection.
    void SelectEntry(int row);
    void LoggerChooseSignal(int item);
    void LoggerChooseEvent(int item);
    void LoggerSetDiff(bool on);
    void LoggerSetTrack(int item);
    // A press on a grid row re-shows it; a double click also toggles its
    // mark for the read-out filter.
    void LoggerPress(int row, bool doubleClick);
    void LoggerSearch(std::string text);
    void LoggerWidths(bool want16, bool want32);
    void LoggerToggleRun();
    void LoggerFlushCache();
    void LoggerResetCache();
    void LoggerClearConfig();
    void LoggerSave();
    // True when the file was loaded onto the device.
    bool LoggerLoad(const std::string& path);
    void Dump();
    void WriteBackFile(const std::string& path);
    void ReadBlock();
    void WriteBlock();

  private:
    class Job;
    // The operation display: begun before, ended after every long card
    // operation.
    void BeginOperation(const std::string& name, int64_t steps = 0);
    void StepOperation(int64_t done);
    // Not ok: cancelled when the stop flag is up or `declined`, else failed.
    void EndOperation(bool ok, const std::optional<uint32_t>& stoppedAt, const std::string& file,
                      const std::string& detail = {}, bool declined = false);
    void ReadCard();
    void DownloadLogger();
    void ShowEntry(int row, const LoggerEntry& e);
    void FillSignalChooser();
    // Reads entry `row`, changes it and writes it back, then shows it again.
    void EditEntry(const std::function<void(LoggerEntry&)>& change);
    void ShowPartition(int n, const link::PartitionState& s);
    uint32_t FieldValue(int field) const;
    void SetField(int field, uint32_t value, int digits = 8);
    uint32_t FindBlock(int partition, uint32_t date, uint32_t time, bool useFirst, bool sound);
    bool AskTwice(std::string_view first, std::string_view second, bool withAccessWord);
    // The end of a format or an adaption: maintenance off and the format
    // check whatever the outcome, progress step 3 when `stepBeforeRestart`,
    // the device's restart unless cancelled, the closing message
    // (`notDone` when cancelled).
    void EndCardChange(bool cancelled, int32_t result, bool stepBeforeRestart,
                       std::string_view notDone);
    void Changed() { ++view_.revision; }

    shell::Shell& shell_;
    SdCardServices services_;
    SdCardView view_;
    link::SDCI_DATA info_;
    std::vector<pages::SignalEntry> catalogue_;
};

}  // namespace mzt::sdcard
