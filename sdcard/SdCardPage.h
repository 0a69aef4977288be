// The SD card page (logical page 15) without its widgets: the card and its
// partitions, the block range fields, and the card actions (format, adapt,
// check, clear, checkpoint, search, event log read-out, dumps and block
// access). It runs on the device thread; the widget draws SdCardView and
// posts the user's actions here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "link/Catalog.h"
#include "sdcard/CardJob.h"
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
    void Download();
    void Dump();
    void WriteBackFile(const std::string& path);
    void ReadBlock();
    void WriteBlock();

  private:
    class Job;
    void ReadCard();
    void ShowPartition(int n, const link::PartitionState& s);
    uint32_t FieldValue(int field) const;
    void SetField(int field, uint32_t value, int digits = 8);
    uint32_t FindBlock(int partition, uint32_t date, uint32_t time, bool useFirst, bool sound);
    bool AskTwice(std::string_view first, std::string_view second, bool withAccessWord);
    void Changed() { ++view_.revision; }

    shell::Shell& shell_;
    SdCardServices services_;
    SdCardView view_;
    link::SDCI_DATA info_;
};

}  // namespace mzt::sdcard
