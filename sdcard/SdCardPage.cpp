/*
 * Runs the SD card page: it reads the card and its three partitions into view_, keeps hexadecimal
 * text fields for block ranges, dates and times, and refreshes the partitions and diagnostics on
 * every tick. Long card operations are bracketed by BeginOperation and EndOperation. A Job passed
 * to the sdcard routines forwards their progress, log lines and stop checks both to the shell and
 * to the page's operation display. The logger panel reads and edits the device's logger entries
 * one at a time, and it saves or loads the whole configuration as a file. Every change to view_
 * ends with Changed().
 */
#include "sdcard/SdCardPage.h"

#include <algorithm>
#include <filesystem>

#include "common/Format.h"
#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "common/ThreadRole.h"
#include "link/CommandsNet.h"
#include "link/CommandsSdCard.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"
#include "sdcard/Dump.h"
#include "sdcard/EventLog.h"
#include "sdcard/Logger.h"
#include "shell/DialogRules.h"
#include "shell/Progress.h"

namespace mzt::sdcard {

namespace {

using common::HexDigits;

// Pause after PreRestart, before the shell's box is reset.
constexpr uint32_t kRestartWaitMs = 100;
// More header tries are set before a format or an adapt, because the card's answer may come late.
constexpr int kFormatHeaderTries = 15;
// Block read on every tick; bit 5 of its first byte sets view_.cacheOverflow.
constexpr uint16_t kDiagBlock = 13;

// Strips one leading "0x" or "0X" so ParseHex sees only digits. "0x1A" gives "1A", and "0x" gives
// "", which HexFieldValid then refuses.
std::string WithoutPrefix(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    return std::string(text);
}

bool DateOrTime(int field) {
    // The range test treats every field numbered from kFieldDate0 to kFieldTime1 as a date or time
    // field.
    return field >= kFieldDate0 && field <= kFieldTime1;
}

// Bytes below 0x20 become '.'. The char is cast to uint8_t first, so bytes from 0x80 up pass
// through unchanged instead of counting as negative.
std::string Printable(std::string_view bytes) {
    std::string s;
    for (char c : bytes) {
        s += static_cast<uint8_t>(c) < 0x20 ? '.' : c;
    }
    return s;
}

}  // namespace

bool HexFieldValid(std::string_view text) {
    const std::string digits = WithoutPrefix(text);
    // An empty text, or a text that is only a prefix, is invalid, so "" and "0x" both read as 0
    // through FieldValue.
    return !digits.empty() && common::IsHexText(digits);
}

std::string HexFieldEntered(int field, std::string_view text) {
    // Text that is not hexadecimal becomes 0. Date and time fields keep only the low 24 bits as 6
    // digits, so "0x1240307" in a date field becomes "240307"; other fields get 8 digits.
    const uint32_t value = HexFieldValid(text) ? common::ParseHex(WithoutPrefix(text)) : 0;
    return DateOrTime(field) ? HexDigits(value & 0xFFFFFF, 6) : HexDigits(value, 8);
}

// Example: "Memory dump", failed, stopped at 0x1234, detail "x", file "f" gives "Memory dump
// failed at block 00001234 (x). The file is marked incomplete: f". The stop block is shown only
// when the operation did not complete.
std::string OperationEndText(const std::string& name, int outcome,
                             const std::optional<uint32_t>& stoppedAt, const std::string& file,
                             const std::string& detail) {
    std::string text = name;
    text += outcome == CardOperationView::kCompleted   ? " completed"
            : outcome == CardOperationView::kCancelled ? " cancelled"
                                                       : " failed";
    if (outcome != CardOperationView::kCompleted && stoppedAt) {
        text += " at block " + HexDigits(*stoppedAt, 8);
    }
    if (!detail.empty()) {
        text += " (" + detail + ")";
    }
    text += ".";
    if (!file.empty()) {
        text += outcome == CardOperationView::kCompleted
                    ? " File: " + file
                    : " The file is marked incomplete: " + file;
    }
    return text;
}

// A card operation run by the page: the shell's stop flag, log, progress
// display and publication, and the page's operation display.
class SdCardPageModel::Job : public CardJob {
  public:
    // Only lives for the length of one page call, and holds references to the shell and the page.
    Job(shell::Shell& shell, SdCardPageModel& page) : shell_(shell), page_(page) {}
    bool Stopping() override { return shell_.StopRequested(); }
    void Log(const std::string& line) override { shell_.LogLine(line); }
    // Only the outermost progress, when nesting_ first becomes 1, drives the page's display, and
    // only while BeginOperation has marked an operation as running. The total is maximum + 1
    // because positions run from 0 to maximum.
    void ProgressBegin(const std::string& title, int64_t maximum) override {
        shell_.ProgressBegin(title, maximum);
        if (++nesting_ == 1 && page_.view_.operation.running) {
            estimator_ = shell::RemainingEstimator{};
            startMs_ = NowMs();
            maximum_ = maximum;
            CardOperationView& op = page_.view_.operation;
            op.total = maximum + 1;
            op.done = 0;
            op.timeLeft.clear();
            page_.Changed();
        }
    }
    // Position 0 shows as one step done, and done is capped at total. The remaining time text
    // changes only when the estimator returns a value, so the previous text stays in place until
    // then.
    void ProgressStep(int64_t position) override {
        shell_.ProgressStep(position);
        if (nesting_ == 1 && page_.view_.operation.running) {
            CardOperationView& op = page_.view_.operation;
            op.done = std::min(position + 1, op.total);
            const std::optional<int64_t> left =
                estimator_.Step(static_cast<int64_t>(NowMs() - startMs_), position, maximum_);
            if (left) {
                op.timeLeft = shell::RemainingText(*left);
            }
            page_.Changed();
        }
    }
    void ProgressEnd() override {
        shell_.ProgressEnd();
        // Keeps nesting_ from going below zero if ProgressEnd is called more often than
        // ProgressBegin.
        if (nesting_ > 0) {
            --nesting_;
        }
    }
    void ShowBlock(uint32_t block) override { shell_.ShowPanelText(2, HexDigits(block, 8)); }
    void StoppedAt(uint32_t block) override {
        // Keeps the first block reported, so a later stop report cannot overwrite where the
        // operation first stopped.
        if (!stoppedAt_) {
            stoppedAt_ = block;
        }
    }
    void Serve() override { shell_.Publish(); }
    uint64_t NowMs() override { return shell_.Services().NowMs(); }
    // Passed to EndOperation, which turns it into the "at block" part of the message.
    const std::optional<uint32_t>& Stopped() const { return stoppedAt_; }

  private:
    shell::Shell& shell_;
    SdCardPageModel& page_;
    // Depth of open progress sections; only depth 1 updates the page.
    int nesting_ = 0;
    shell::RemainingEstimator estimator_;
    uint64_t startMs_ = 0;
    int64_t maximum_ = 0;
    std::optional<uint32_t> stoppedAt_;
};

void SdCardPageModel::BeginOperation(const std::string& name, int64_t steps) {
    CardOperationView& op = view_.operation;
    // The ends counter survives the reset: EndOperation increments it once per finished operation,
    // so a viewer can tell that a new operation ended.
    const uint64_t ends = op.ends;
    op = CardOperationView{};
    op.ends = ends;
    op.running = true;
    op.name = name;
    op.total = steps;
    Changed();
    // Published at once so the operation shows before the blocking work starts.
    shell_.Publish();
}

void SdCardPageModel::StepOperation(int64_t done) {
    view_.operation.done = done;
    Changed();
    shell_.Publish();
}

void SdCardPageModel::EndOperation(bool ok, const std::optional<uint32_t>& stoppedAt,
                                   const std::string& file, const std::string& detail,
                                   bool declined) {
    CardOperationView& op = view_.operation;
    op.running = false;
    // A success counts as completed. Otherwise a declined confirmation or a stop request counts as
    // cancelled, and anything else as failed.
    op.outcome = ok                                   ? CardOperationView::kCompleted
                 : declined || shell_.StopRequested() ? CardOperationView::kCancelled
                                                      : CardOperationView::kFailed;
    op.file = file;
    op.timeLeft.clear();
    if (ok) {
        // Only a success fills the bar; a failed or cancelled run keeps the last step shown.
        op.done = op.total;
    }
    op.message = OperationEndText(op.name, op.outcome, stoppedAt, file, detail);
    ++op.ends;
    shell_.LogLine(op.message);
    Changed();
}

SdCardPageModel::SdCardPageModel(shell::Shell& shell, SdCardServices services)
    : shell_(shell), services_(std::move(services)) {
    // Matches the custom range that Enter puts into kFieldCust0 and kFieldCust1: blocks 0 to 0x0F,
    // 0x10 of them.
    view_.custRange = RangeText({0, 0x0F, 0x10});
}

// The hooks capture this, so the page model must outlive them. A full refresh is the same as
// entering the page.
shell::PageHooks SdCardPageModel::Hooks() {
    shell::PageHooks h;
    h.enter = [this] { Enter(); };
    h.cycle = [this] { Cycle(); };
    h.refreshAll = [this] { Enter(); };
    h.clear = [this] { Clear(); };
    return h;
}

void SdCardPageModel::ReadCard() {
    link::Odi& odi = shell_.Odi();
    const link::Reply<link::SDCI_DATA> info = link::SdcInfo(odi);
    // A failed reply leaves a zeroed record: status "INVALID" (bit 2 clear), capacity from 0
    // bytes, and the SDSC picture.
    info_ = info.Ok() ? info.Record() : link::SDCI_DATA{};
    view_.status = std::string(CardStatusText(info_.Status));
    view_.capacity = CapacityText(info_.ByteCapacity);
    view_.logo = std::string(CardLogoName(info_));
    view_.blockCount = info_.BlockCount;
}

void SdCardPageModel::Enter() {
    view_.sigIdxA.clear();
    view_.sigIdxB.clear();
    ReadCard();
    link::Odi& odi = shell_.Odi();
    std::array<link::PartitionState, kPartitionCount> states{};
    // The states are stored by partition number, whatever the read order, so states[0] below is
    // always the event log partition.
    for (int n : {1, 2, 0}) {
        const link::Reply<link::PartitionState> s = link::SdcRead(odi, static_cast<uint16_t>(n));
        states[n] = s.Ok() ? s.Record() : link::PartitionState{};
        ShowPartition(n, states[n]);
    }
    // The custom fields are reset on every entry, while the date, time and block fields below are
    // filled only when empty, so the user's own values survive.
    SetField(kFieldCust0, 0);
    SetField(kFieldCust1, 0x0F);
    SetField(kFieldCustomBlock, 0);
    view_.custRange = RangeText({0, 0x0F, 0x10});
    view_.selected = 0;
    const common::DateTime now = services_.localNow();
    // Yesterday: step back one day in the calendar.
    common::DateTime y = now;
    // Rolls back one day across month and year ends. 1 March 2024 becomes 29 February because 2024
    // is a leap year, and 1 January 2024 becomes 31 December 2023.
    if (--y.day < 1) {
        if (--y.month < 1) {
            y.month = 12;
            --y.year;
        }
        static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y.year % 4 == 0 && y.year % 100 != 0) || y.year % 400 == 0;
        y.day = kDays[y.month - 1] + (y.month == 2 && leap ? 1 : 0);
    }
    const auto fillEmpty = [this](int field, uint32_t value, int digits) {
        if (view_.fields[field].empty()) {
            SetField(field, value, digits);
        }
    };
    fillEmpty(kFieldDate0, DateCode(y.year, y.month, y.day), 6);
    fillEmpty(kFieldDate1, DateCode(now.year, now.month, now.day), 6);
    // Defaults to the whole day, from 000000 to 235959.
    fillEmpty(kFieldTime0, 0, 6);
    fillEmpty(kFieldTime1, 0x235959, 6);
    // The block fields start from the event log partition's used range with includePartial 0, so a
    // partly written last block is included.
    const BlockRange used = UsedRange(states[0], 0);
    fillEmpty(kFieldBlock0, used.first, 8);
    fillEmpty(kFieldBlock1, used.last, 8);
    // The logger panel comes last; it reads the device's logger configuration.
    LoggerSetup();
    Changed();
}

void SdCardPageModel::ShowPartition(int n, const link::PartitionState& s) {
    PartitionView& p = view_.partitions[n];
    p.level = PartitionLevel(s);
    p.percent = LevelPercentText(p.level);
    p.levelText = LevelSizeText(s);
    p.rangeText = RangeText(UsedRange(s, 0));
    p.rolled = s.rolCnt != 0;
    p.blocks = s.pBlks;
    // Only the logger partitions 1 and 2 show their signal and cache index, as "SSSS.CCCC" in hex.
    if (n == 1 || n == 2) {
        std::string& idx = n == 1 ? view_.sigIdxA : view_.sigIdxB;
        idx = HexDigits(s.signalIdx, 4) + "." + HexDigits(s.cacheIdx, 4);
    }
}

void SdCardPageModel::Cycle() {
    link::Odi& odi = shell_.Odi();
    link::Bytes diag = link::BlockRead(odi, kDiagBlock);
    // Padding to two bytes keeps diag[0] readable when the block read returns nothing.
    if (diag.size() < 2) {
        diag.resize(2, '\0');
    }
    // The text shows the answer length as 3 hex digits and then each byte, so an empty read shows
    // "(002) 00 00".
    std::string text = "DIAG:(" + HexDigits(diag.size(), 3) + ")";
    for (char c : diag) {
        text += " " + HexDigits(static_cast<uint8_t>(c), 2);
    }
    view_.diag = text;
    view_.cacheOverflow = (static_cast<uint8_t>(diag[0]) & 0x20) != 0;
    for (int n = 0; n < kPartitionCount; ++n) {
        const link::Reply<link::PartitionState> s = link::SdcRead(odi, static_cast<uint16_t>(n));
        ShowPartition(n, s.Ok() ? s.Record() : link::PartitionState{});
    }
    // The count is last - first + 1; fields 0 and 0x0F give 0x10.
    view_.custRange = RangeText({FieldValue(kFieldCust0), FieldValue(kFieldCust1),
                                 FieldValue(kFieldCust1) - FieldValue(kFieldCust0) + 1});
    view_.loggerRunning = link::SdcLogRunning(odi) != 0;
    // The run state counts as known only while the link is connected.
    view_.loggerKnown = odi.Connected();
    Changed();
}

void SdCardPageModel::Clear() {
    // Block and custom fields are emptied, but the date and time fields are kept. The next Enter
    // refills only the empty ones.
    for (int f : {kFieldBlock0, kFieldBlock1, kFieldCust0, kFieldCust1, kFieldCustomBlock}) {
        view_.fields[f].clear();
    }
    view_.debug = false;
    view_.noJunk = false;
    view_.decimal = true;
    // A zero status gives "INVALID".
    view_.status = std::string(CardStatusText(0));
    view_.partitions = {};
    view_.diag.clear();
    view_.loggerKnown = false;
    Changed();
}

uint32_t SdCardPageModel::FieldValue(int field) const {
    const std::string& t = view_.fields[field];
    // An empty or non-hex field reads as 0.
    return HexFieldValid(t) ? common::ParseHex(WithoutPrefix(t)) : 0;
}

void SdCardPageModel::SetField(int field, uint32_t value, int digits) {
    view_.fields[field] = HexDigits(value, digits);
}

void SdCardPageModel::SelectPartition(int partition) {
    // Out-of-range numbers are ignored and leave the selection as it was.
    if (partition < 0 || partition >= kPartitionCount) {
        return;
    }
    view_.selected = partition;
    Complete();
}

void SdCardPageModel::Complete() {
    const int n = view_.selected;
    const link::Reply<link::PartitionState> s =
        link::SdcRead(shell_.Odi(), static_cast<uint16_t>(n));
    // The partition number is passed as includePartial. For the event log (0) a partly written
    // nxtBlk stays in the range; for logger partitions 1 and 2 it is left out.
    const BlockRange r =
        UsedRange(s.Ok() ? s.Record() : link::PartitionState{}, static_cast<uint32_t>(n));
    SetField(kFieldBlock0, r.first);
    SetField(kFieldBlock1, r.last);
    shell_.PlaySound(common::SND_KEY);
    Changed();
}

uint32_t SdCardPageModel::FindBlock(int partition, uint32_t date, uint32_t time, bool useFirst,
                                    bool sound) {
    link::Odi& odi = shell_.Odi();
    const link::Reply<link::PartitionState> read =
        link::SdcRead(odi, static_cast<uint16_t>(partition));
    const link::PartitionState s = read.Ok() ? read.Record() : link::PartitionState{};
    // Uses the same includePartial rule as Complete: the partition number itself.
    const BlockRange r = UsedRange(s, static_cast<uint32_t>(partition));
    shell_.LogLine("");
    shell_.LogLine("SDCD: find blk0=<" + HexDigits(s.dBlkPtr0, 8) + "> blk1=<" +
                   HexDigits(s.dBlkPtr1, 8) + "> nxtBlk=<" + HexDigits(s.nxtBlk, 8) + "> b0=<" +
                   HexDigits(r.first, 8) + "> b1=<" + HexDigits(r.last, 8) + "> blks=<" +
                   HexDigits(r.count, 8) + "> dCod=<" + HexDigits(date, 6) + "> tCod=<" +
                   HexDigits(time, 6) + ">");
    uint32_t result = 0;
    bool found = false;
    {
        const shell::BusyScope busy(shell_);
        // The device is asked only when the partition is usable. Otherwise result stays 0, found
        // stays false and the fallback below is skipped.
        if (PartitionUsable(s)) {
            const uint32_t answer =
                link::SdcFind(odi, static_cast<uint16_t>(partition), r.first, r.last, date, time);
            shell_.LogLine("blk=<" + HexDigits(answer, 8) + ">");
            // An answer of 0 means not found. The result then falls back to the range's first
            // block for a start search, or its last block for an end search.
            found = answer != 0;
            if (!found) {
                result = useFirst ? r.first : r.last;
                shell_.LogLine("NOT FOUND");
            } else {
                result = answer;
            }
        }
    }
    shell_.LogLine("result=<" + HexDigits(result, 8) + ">");
    if (sound) {
        shell_.PlaySound(found ? common::SND_DOI : common::SND_GLUCK);
    }
    return result;
}

void SdCardPageModel::Search(int end) {
    // End 0 searches for the start block from the first date and time; any other end searches for
    // the end block from the second.
    const bool first = end == 0;
    const uint32_t date = FieldValue(first ? kFieldDate0 : kFieldDate1);
    const uint32_t time = FieldValue(first ? kFieldTime0 : kFieldTime1);
    SetField(first ? kFieldBlock0 : kFieldBlock1,
             FindBlock(view_.selected, date, time, first, true));
    Changed();
}

// Works on the event log partition whatever partition is selected. The finds play no sound of
// their own; one key sound follows both.
void SdCardPageModel::Selection() {
    SetField(kFieldBlock0,
             FindBlock(0, FieldValue(kFieldDate0), FieldValue(kFieldTime0), true, false));
    SetField(kFieldBlock1,
             FindBlock(0, FieldValue(kFieldDate1), FieldValue(kFieldTime1), false, false));
    shell_.PlaySound(common::SND_KEY);
    Changed();
}

void SdCardPageModel::PlusThousand() {
    const link::Reply<link::PartitionState> read =
        link::SdcRead(shell_.Odi(), static_cast<uint16_t>(view_.selected));
    const link::PartitionState s = read.Ok() ? read.Record() : link::PartitionState{};
    // Moves the end block 999 blocks on. In a wrapped ring with dBlkPtr0 0x100 and dBlkPtr1 0x4FF,
    // 0x4F0 + 999 = 0x8D7 passes the top, and taking off 0x3FF gives 0x4D8.
    uint32_t b = FieldValue(kFieldBlock1) + 999;
    if (s.rolCnt != 0) {
        if (b > s.dBlkPtr1) {
            b -= s.dBlkPtr1 - s.dBlkPtr0;
        }
    } else {
        // An unwrapped ring is capped at nxtBlk. It then steps back one when nxtBlk holds no
        // partial data (nxtIdx 0), matching the last block that UsedRange gives.
        b = std::min(b, s.nxtBlk);
        if (b == s.nxtBlk && s.nxtIdx == 0 && s.dBlkPtr0 < b) {
            --b;
        }
    }
    SetField(kFieldBlock1, b);
    Changed();
}

void SdCardPageModel::MinusThousand() {
    const link::Reply<link::PartitionState> read =
        link::SdcRead(shell_.Odi(), static_cast<uint16_t>(view_.selected));
    const link::PartitionState s = read.Ok() ? read.Record() : link::PartitionState{};
    uint32_t b = FieldValue(kFieldBlock0);
    if (s.rolCnt != 0) {
        // In a wrapped ring, a block more than 998 above dBlkPtr0 moves down 999. Otherwise the
        // ring span is added first, so the block wraps to the top end.
        b = b - s.dBlkPtr0 > 998 ? b - 999 : b + (s.dBlkPtr1 - s.dBlkPtr0) - 999;
    } else {
        // Never moves below dBlkPtr0. If b is already under dBlkPtr0, the unsigned difference is
        // huge, so 999 is taken off and the max lifts b back to dBlkPtr0.
        b -= std::min<uint32_t>(999, b - s.dBlkPtr0);
        b = std::max(b, s.dBlkPtr0);
    }
    SetField(kFieldBlock0, b);
    Changed();
}

void SdCardPageModel::FieldTyped(int field, std::string text) {
    if (field < 0 || field >= kHexFieldCount) {
        return;
    }
    // The raw text is kept as typed. Only FieldEntered normalises it.
    view_.fields[field] = std::move(text);
    // Editing either custom field recomputes the range label at once instead of waiting for the
    // next tick.
    if (field == kFieldCust0 || field == kFieldCust1) {
        view_.custRange = RangeText({FieldValue(kFieldCust0), FieldValue(kFieldCust1),
                                     FieldValue(kFieldCust1) - FieldValue(kFieldCust0) + 1});
    }
    Changed();
}

void SdCardPageModel::FieldEntered(int field, std::string text) {
    if (field < 0 || field >= kHexFieldCount) {
        return;
    }
    // Normalises the text into fixed-width hex (6 digits for dates and times, 8 otherwise), then
    // stores it through FieldTyped.
    FieldTyped(field, HexFieldEntered(field, text));
}

void SdCardPageModel::SetOption(int which, bool on) {
    (which == 0 ? view_.debug : which == 1 ? view_.noJunk : view_.decimal) = on;
    Changed();
}

void SdCardPageModel::SetDumpBox(int box, bool on) {
    if (box >= 0 && box < kDumpBoxCount) {
        view_.dump[box] = on;
        Changed();
    }
}

void SdCardPageModel::ClearPartition() {
    MZT_DEVICE_SIDE();
    const int n = view_.selected;
    // Without a message service the answer is Cancel and nothing is cleared.
    const int answer =
        services_.message
            ? services_.message("Clear partition #" + std::to_string(n) + " ?",
                                shell::kMsgConfirmation, shell::kBtnOk | shell::kBtnCancel)
            : shell::kAnswerCancel;
    if (answer == shell::kAnswerOk) {
        // The page ends with the key sound either way; the partition table of
        // the next tick shows what the card holds.
        (void)link::SdcClearPartition(shell_.Odi(), static_cast<uint16_t>(n));
        shell_.PlaySound(common::SND_KEY);
    }
}

bool SdCardPageModel::AskTwice(std::string_view first, std::string_view second,
                               bool withAccessWord) {
    // Without a message service both questions count as refused.
    if (!services_.message) {
        return false;
    }
    const int buttons = shell::kBtnYes | shell::kBtnNo | shell::kBtnCancel;
    if (services_.message(std::string(first), shell::kMsgConfirmation, buttons) !=
        shell::kAnswerYes) {
        return false;
    }
    // The access word is asked only between the two questions, and only when the caller requires
    // it; a missing access-word service refuses.
    if (withAccessWord && !(services_.accessWord && services_.accessWord())) {
        return false;
    }
    // A warning sound comes before the final confirmation.
    shell_.PlaySound(common::SND_MEEPMEEP);
    return services_.message(std::string(second), shell::kMsgConfirmation, buttons) ==
           shell::kAnswerYes;
}

void SdCardPageModel::EndCardChange(bool cancelled, int32_t result, bool stepBeforeRestart,
                                    std::string_view notDone) {
    link::Odi& odi = shell_.Odi();
    // Tried whatever the outcome; the format check reads the card itself.
    (void)link::SysMaintenance(odi, false);
    const uint32_t check = link::SdcFormatState(odi);
    shell_.LogLine("cardFormatCheck(" + std::to_string(check) + ") result=<" +
                   (check == 1 ? "OK" : "FAIL") + ">");
    // Only Format uses step 3: it is a 4-step operation, while Adapt has 3 steps.
    if (stepBeforeRestart) {
        StepOperation(3);
    }
    // The device is restarted only when the card was actually changed. After the wait the shell's
    // box is reset.
    if (!cancelled) {
        // The device restarts: its answer, if any, tells nothing more.
        (void)link::PreRestart(odi);
        shell_.Services().WaitMs(kRestartWaitMs);
        shell_.ResetBox();
    }
    shell_.LogLine(common::RuleLine());
    shell_.LogLine("");
    // A result of 0 counts as completed. A cancel reports the caller's "not done" text; otherwise
    // the detail carries the result and the format check.
    EndOperation(result == 0, std::nullopt, std::string(),
                 cancelled ? std::string(notDone)
                           : "result " + std::to_string(result) + ", format check " +
                                 (check == 1 ? "OK" : "FAIL"));
}

void SdCardPageModel::Format() {
    MZT_DEVICE_SIDE();
    const shell::BusyScope busy(shell_);
    shell_.PlaySound(common::SND_KEY);
    // The result starts as kSdcNoAnswer, so a declined or cancelled run ends with the key sound
    // rather than the success sound.
    int32_t result = link::kSdcNoAnswer;
    // No access word is asked. A refusal ends before any operation is begun, so the display is not
    // touched.
    if (AskTwice("Format SD card?", "Formatting will erase all data on SD card. Confirm?", false)) {
        link::Odi& odi = shell_.Odi();
        BeginOperation("Format", 4);
        shell_.LogLine("");
        shell_.LogLine(common::RuleLine());
        shell_.LogLine("SDCARD FORMAT");
        shell_.LogLine(common::RuleLine());
        // The preparation decides nothing: the format's own result and the
        // format check below do.
        (void)link::CtlPrepare(odi);
        (void)link::SysMaintenance(odi, true);
        (void)link::SdcFormatTime(odi);
        StepOperation(1);
        // Cancel still counts before the card is formatted.
        const bool cancelled = shell_.StopRequested();
        if (!cancelled) {
            odi.OdiSetHeaderTries(kFormatHeaderTries);
            result = link::SdcFormat(odi);
            shell_.LogLine("formatResult=<" + std::to_string(result) + ">");
        }
        StepOperation(2);
        EndCardChange(cancelled, result, true, "the card was not formatted");
    }
    shell_.PlaySound(result == 0 ? common::SND_DIDA : common::SND_KEY);
}

void SdCardPageModel::Adapt() {
    MZT_DEVICE_SIDE();
    const shell::BusyScope busy(shell_);
    shell_.PlaySound(common::SND_KEY);
    // As in Format, kSdcNoAnswer makes every path but a real answer of 0 end with the key sound.
    int32_t result = link::kSdcNoAnswer;
    // Unlike Format, the access word is asked between the two questions.
    if (AskTwice("Adapt SD card format to current S/N?", "Adapting will change SD format. Confirm?",
                 true)) {
        link::Odi& odi = shell_.Odi();
        shell_.LogLine("");
        shell_.LogLine(common::RuleLine());
        shell_.LogLine("SDCARD ADAPT");
        shell_.LogLine(common::RuleLine());
        // Here the log header comes before BeginOperation, so the heading is logged before the
        // operation display is set up.
        BeginOperation("Adapt S/N", 3);
        // The preparation decides nothing: the adaption's own result and the
        // format check below do.
        (void)link::CtlPrepare(odi);
        (void)link::SysMaintenance(odi, true);
        StepOperation(1);
        const bool cancelled = shell_.StopRequested();
        if (!cancelled) {
            // The card takes a while: the answer may come late.
            odi.OdiSetHeaderTries(kFormatHeaderTries);
            result = link::SdcAdapt(odi);
            shell_.LogLine("adaptSDCardSN=<" + std::to_string(result) + ">");
        }
        StepOperation(2);
        EndCardChange(cancelled, result, false, "the card was not adapted");
    }
    shell_.PlaySound(result == 0 ? common::SND_DIDA : common::SND_KEY);
}

void SdCardPageModel::CheckFormat() {
    MZT_DEVICE_SIDE();
    const shell::BusyScope busy(shell_);
    BeginOperation("Format check", 3);
    link::Odi& odi = shell_.Odi();
    shell_.LogLine("");
    shell_.LogLine(common::RuleLine());
    shell_.LogLine("SDCARD FORMAT CHECK");
    shell_.LogLine(common::RuleLine());
    const link::Bytes answer = link::SdcBlockRead(odi, 0);
    // A full answer is at least kAnswerSize long; 512 data bytes are taken after its first two
    // bytes. A short answer gives no data, and the block is then shown empty.
    const std::string data = answer.size() >= link::SDC_BLOCK::kAnswerSize
                                 ? answer.substr(2, kBlockBytes)
                                 : std::string();
    shell_.LogLine("SD card block[00000000]");
    // The block is logged in rows of 32 bytes, each as hex followed by its printable form.
    for (size_t at = 0; at < data.size(); at += 32) {
        const std::string_view row = std::string_view(data).substr(at, 32);
        shell_.LogLine(common::HexOf(row) + " " + Printable(row));
    }
    StepOperation(1);
    const uint32_t check = link::SdcFormatState(odi);
    const std::string verdict = check == 1 ? "OK" : "FAIL";
    shell_.LogLine("cardFormatCheck(" + std::to_string(check) + ") result=<" + verdict + ">");
    view_.formatCheck = verdict;
    // The card report and the partition tables are logged only when the format state is 1.
    if (check == 1) {
        shell_.LogLine(common::RuleLine());
        ReadCard();
        for (const std::string& line : CardReport(info_)) {
            shell_.LogLine(line);
        }
        static constexpr const char* kEntryFields[] = {
            "content", "pBlkPtr0",  "pBlkPtr1",  "pBlks",     "dBlkPtr0",  "dBlkPtr1",
            "dBlks",   "idxBlkPtr", "cfgBlkPtr", "rolBlkPtr", "entrySize", "res1",
            "res2",    "res3",      "res4",      "res5"};
        // Table entries 0 to 3 lie in the second half of block 0, 64 bytes each, starting at byte
        // 256.
        std::string table = data.size() == kBlockBytes ? data.substr(256) : std::string();
        uint32_t tableBlocks = 1;
        for (int entry = 0; entry < 16; ++entry) {
            // From entry 4 on, each following block holds 8 entries. Entry 4 is at offset 0 of
            // block 1, entry 11 at offset 448, and entry 12 starts block 2.
            const size_t at = entry < 4 ? entry * 64u : ((entry - 4) % 8) * 64u;
            // A new block is read at entries 4 and 12. A short answer leaves the table empty, and
            // every word of it then reads as 0.
            if (entry >= 4 && (entry - 4) % 8 == 0) {
                const link::Bytes next = link::SdcBlockRead(odi, tableBlocks);
                table = next.size() >= link::SDC_BLOCK::kAnswerSize ? next.substr(2, kBlockBytes)
                                                                    : std::string();
                ++tableBlocks;
            }
            std::string line =
                "Partition=<" + std::to_string(entry) + "> blk=<" + HexDigits(tableBlocks, 8) + ">";
            // Reads the i-th 32-bit little-endian word of the current entry. Bytes beyond the
            // table count as 0, so a short block ends the listing at its first word.
            const auto word = [&table, at](int i) -> uint32_t {
                uint32_t v = 0;
                for (int k = 0; k < 4; ++k) {
                    const size_t p = at + static_cast<size_t>(i) * 4 + static_cast<size_t>(k);
                    if (p < table.size()) {
                        v |= static_cast<uint32_t>(static_cast<uint8_t>(table[p])) << (8 * k);
                    }
                }
                return v;
            };
            shell_.LogLine(common::RuleLine());
            // A first word of 0 marks the end of the table and stops the loop; at most 16 entries
            // are logged.
            if (word(0) == 0) {
                shell_.LogLine(line + " content=<End-of-table>");
                break;
            }
            for (int i = 0; i < 16; ++i) {
                line += std::string(" ") + kEntryFields[i] + "=<" + HexDigits(word(i), 8) + ">";
            }
            // The size is word 6, the entry's dBlks field, times 512 bytes.
            line += " size=<" + std::to_string(static_cast<uint64_t>(word(6)) * 512) + ">";
            shell_.LogLine(line);
        }
        for (int n = 0; n < kPartitionCount; ++n) {
            shell_.LogLine(common::RuleLine());
            shell_.LogLine("partitionType=<" + std::string(PartitionName(n)) + " information>");
            const link::Reply<link::PartitionState> s =
                link::SdcRead(odi, static_cast<uint16_t>(n));
            for (const std::string& line :
                 PartitionReport(s.Ok() ? s.Record() : link::PartitionState{})) {
                shell_.LogLine(line);
            }
        }
    }
    shell_.LogLine(common::RuleLine());
    shell_.LogLine("");
    shell_.PlaySound(common::SND_KEY);
    if (services_.written && !services_.logFile.empty()) {
        services_.written(services_.logFile);
    }
    // A success needs a connected link, a full block-0 answer and a format state of 1.
    const bool answered = odi.Config().Connected && answer.size() >= link::SDC_BLOCK::kAnswerSize;
    EndOperation(answered && check == 1, std::nullopt, services_.logFile,
                 answered ? "format " + verdict : "the card did not answer");
    Changed();
}

void SdCardPageModel::Checkpoint() {
    MZT_DEVICE_SIDE();
    // A checkpoint is a mark in the event list; the page ends with the key
    // sound either way.
    (void)link::EventWrite(shell_.Odi(), -8, link::kConfirmationKey, 0);
    shell_.PlaySound(common::SND_KEY);
}

void SdCardPageModel::Download() {
    MZT_DEVICE_SIDE();
    // Partitions 1 and 2 go to the logger read-out, and partition 0 to the event log read-out. Any
    // other selection only plays the error sound.
    if (view_.selected == 1 || view_.selected == 2) {
        DownloadLogger();
        return;
    }
    if (view_.selected != 0) {
        shell_.PlaySound(common::SND_GLUCK);
        return;
    }
    const shell::BusyScope busy(shell_);
    BeginOperation("Event log download");
    Job job(shell_, *this);
    ReadoutRequest q;
    q.folder = services_.eventsFolder;
    const link::SYST_DATA& sys = shell_.DeviceData();
    q.device = {sys.deviceType, sys.serialNumber, sys.nickname};
    // The read-out covers the blocks from the two block fields as they stand, with invalid text
    // read as 0.
    q.first = FieldValue(kFieldBlock0);
    q.last = FieldValue(kFieldBlock1);
    q.debug = view_.debug;
    q.noJunk = view_.noJunk;
    // The time-zone offset is taken once, for the whole read-out.
    q.offsetMinutes = shell_.LocalOffsetMinutes();
    q.modelNumber = sys.modelNumber;
    q.onWritten = services_.written;
    const ReadoutResult r = EventReadout(shell_.Odi(), job, q);
    view_.lastFile = r.path;
    view_.lastResult = r.ok ? "OK" : "FAILED";
    // A file that was written but did not finish is also reported through services_.written here,
    // so that callback sees partial files as well.
    if (r.written && !r.ok && services_.written) {
        services_.written(r.path);
    }
    // A path is reported only when a file was written. Otherwise the detail says the log cannot be
    // read.
    EndOperation(r.ok, job.Stopped(), r.written ? r.path : std::string(),
                 r.written ? std::string() : "the event log cannot be read");
    Changed();
    shell_.PlaySound(r.ok ? common::SND_DOI : common::SND_GLUCK);
}

void SdCardPageModel::DownloadLogger() {
    const shell::BusyScope busy(shell_);
    BeginOperation(view_.selected == 1 ? "Logger A download" : "Logger B download");
    Job job(shell_, *this);
    // The signal catalogue is loaded once and kept for later read-outs and for the logger panel.
    if (catalogue_.empty()) {
        catalogue_ = pages::LoadSignalCatalogue();
    }
    LoggerReadoutRequest q;
    q.partition = view_.selected;
    q.folder = services_.loggerFolder;
    const link::SYST_DATA& sys = shell_.DeviceData();
    q.device = {sys.deviceType, sys.serialNumber, sys.nickname};
    // Only the start block field is passed to the logger read-out; the end field is not used here.
    q.first = FieldValue(kFieldBlock0);
    q.debug = view_.debug;
    q.decimal = view_.decimal;
    // Only rows marked in the C column by a double-click feed the read-out filter.
    q.filter = LoggerFilterCodes(view_.logger.rows);
    q.offsetMinutes = shell_.LocalOffsetMinutes();
    q.catalogue = &catalogue_;
    q.onWritten = services_.written;
    const ReadoutResult r = LoggerReadout(shell_.Odi(), job, q);
    view_.lastFile = r.path;
    view_.lastResult = r.ok ? "OK" : "FAILED";
    if (r.written && !r.ok && services_.written) {
        services_.written(r.path);
    }
    EndOperation(r.ok, job.Stopped(), r.written ? r.path : std::string(),
                 r.written ? std::string() : "the logger partition cannot be read");
    Changed();
    shell_.PlaySound(r.ok ? common::SND_DOI : common::SND_GLUCK);
}

void SdCardPageModel::Dump() {
    MZT_DEVICE_SIDE();
    const shell::BusyScope busy(shell_);
    BeginOperation("Memory dump");
    Job job(shell_, *this);
    std::vector<DumpSpan> spans;
    // Dump boxes map to names in order: box 0 is the custom range, and boxes 1 to 3 are partitions
    // 0 to 2.
    const char* const names[kDumpBoxCount] = {"CUST", "ELOG", "DLOG_A", "DLOG_B"};
    for (int box = 0; box < kDumpBoxCount; ++box) {
        if (!view_.dump[box]) {
            continue;
        }
        DumpSpan span;
        span.name = names[box];
        if (box == kDumpCust) {
            span.first = FieldValue(kFieldCust0);
            span.last = FieldValue(kFieldCust1);
        } else {
            const link::Reply<link::PartitionState> s =
                link::SdcRead(shell_.Odi(), static_cast<uint16_t>(box - 1));
            // The range is parsed back from the displayed range text, so it is the one shown by
            // the last Enter or Cycle, not a fresh read. Only the ring bounds come from the read
            // above, and they are 0 when that read fails.
            const BlockRange r = RangeOfText(view_.partitions[box - 1].rangeText);
            span.first = r.first;
            span.last = r.last;
            span.ringFirst = s.Ok() ? s.dBlkPtr0 : 0;
            span.ringLast = s.Ok() ? s.dBlkPtr1 : 0;
        }
        spans.push_back(span);
    }
    const link::SYST_DATA& sys = shell_.DeviceData();
    const DumpResult d =
        DumpMemory(shell_.Odi(), job, spans, services_.dataFolder,
                   {sys.deviceType, sys.serialNumber, sys.nickname}, services_.written);
    view_.lastFile = d.path;
    view_.lastResult = d.ok ? "OK" : "FAILED";
    EndOperation(d.ok, job.Stopped(), d.written ? d.path : std::string(), d.problem);
    // The refusal message follows EndOperation, so the operation already shows its end when the
    // message box opens.
    if (d.refused && services_.message) {
        // A range beyond the card: said at once, nothing was read.
        services_.message("Dump refused: " + d.problem, shell::kMsgError, shell::kBtnOk);
    }
    Changed();
    shell_.PlaySound(d.ok ? common::SND_DOI : common::SND_GLUCK);
}

void SdCardPageModel::WriteBackFile(const std::string& path) {
    MZT_DEVICE_SIDE();
    const shell::BusyScope busy(shell_);
    shell_.PlaySound(common::SND_KEY);
    BeginOperation("Write-back");
    Job job(shell_, *this);
    WriteBackOptions o;
    o.backupFolder = services_.dataFolder;
    const link::SYST_DATA& sys = shell_.DeviceData();
    o.device = {sys.deviceType, sys.serialNumber, sys.nickname};
    o.onWritten = services_.written;
    // Called by WriteBack after planning. The question names the planned block count, how many of
    // those blocks differ, and the backup path. Without a message service it refuses.
    o.confirm = [this](const WriteBackResult& r) {
        if (!services_.message) {
            return false;
        }
        const std::string question =
            "Write the dump file back onto the SD card?\n" + std::to_string(r.planned) +
            " blocks, " + std::to_string(r.changed.size()) +
            " of them differ from the card.\nBackup of these blocks: " + r.backupPath;
        return services_.message(question, shell::kMsgConfirmation,
                                 shell::kBtnOk | shell::kBtnCancel) == shell::kAnswerOk;
    };
    const WriteBackResult w = WriteBack(shell_.Odi(), job, path, o);
    std::string detail;
    std::string reasons;
    for (const DumpFileError& e : w.errors) {
        reasons += (reasons.empty() ? "" : "; ") + e.Text();
    }
    // The detail is chosen in order of precedence: a refused file, a declined confirmation, a
    // problem before any block was written, then a partial write with the blocks that match the
    // file, an unknown block and the blocks not written. Only full success reports the block
    // count.
    if (w.refused) {
        detail = "file refused, nothing written: " + reasons;
    } else if (w.declined) {
        detail = "declined, nothing written";
    } else if (!w.problem.empty() && w.written.empty() && !w.failedBlock) {
        detail = w.problem + ", nothing written";
    } else if (!w.ok) {
        detail =
            (w.written.empty() ? std::string("no block") : "blocks " + BlockRangesText(w.written)) +
            " on the card as in the file";
        if (w.failedBlock) {
            detail += ", block " + HexDigits(*w.failedBlock, 8) + " unknown";
        }
        if (!w.notWritten.empty()) {
            detail += ", not written: " + BlockRangesText(w.notWritten);
        }
    } else {
        detail = std::to_string(w.blocksWritten) + " blocks written and read back";
    }
    view_.lastResult = w.ok ? "OK" : "FAILED";
    // The file a write-back leaves is its backup.
    EndOperation(w.ok, job.Stopped(), w.backupPath, detail, w.declined);
    if (w.refused && services_.message) {
        services_.message("Dump file refused, nothing was written:\n" + reasons, shell::kMsgError,
                          shell::kBtnOk);
    }
    Changed();
    shell_.PlaySound(w.ok ? common::SND_DOI : common::SND_GLUCK);
}

void SdCardPageModel::ReadBlock() {
    const uint32_t b = FieldValue(kFieldCustomBlock);
    shell_.LogLine("readBlock(" + HexDigits(b, 8) + ")");
    const link::Bytes answer = link::SdcBlockRead(shell_.Odi(), b);
    shell_.LogLine("");
    // The answer starts with a 2-byte little-endian length code. With fewer than 2 bytes the code
    // is 0.
    const uint32_t lenCode =
        answer.size() >= 2 ? static_cast<uint8_t>(answer[0]) | static_cast<uint8_t>(answer[1]) << 8
                           : 0;
    shell_.LogLine("len=<" + std::to_string(answer.size()) + "> blk=<" + HexDigits(b, 8) +
                   "> lenCode=<" + HexDigits(lenCode, 4) + ">");
    // Data starts after the length code and runs for at most 512 bytes. A 516-byte answer gives
    // 512 data bytes, a CRC at bytes 514 and 515, and addLen 0.
    size_t at = std::min<size_t>(2, answer.size());
    const size_t end = std::min(answer.size(), at + kBlockBytes);
    // Each row holds 16 bytes, with a space after every 4. Its address is the block times 512 plus
    // the row's offset, written with 12 hex digits.
    for (size_t offset = 0; at < end; at += 16, offset += 16) {
        const std::string_view row =
            std::string_view(answer).substr(at, std::min<size_t>(16, end - at));
        std::string hex;
        for (size_t i = 0; i < row.size(); ++i) {
            hex += HexDigits(static_cast<uint8_t>(row[i]), 2);
            if (i % 4 == 3 && i + 1 < row.size()) {
                hex += ' ';
            }
        }
        shell_.LogLine("0x" + HexDigits(static_cast<uint64_t>(b) * kBlockBytes + offset, 12) +
                       ": " + hex + " " + Printable(row));
    }
    uint32_t crc = 0;
    // The CRC is the 2 bytes after the data, little-endian, and 0 when the answer is too short.
    // Any bytes left after it are counted as addLen.
    if (at + 2 <= answer.size()) {
        crc = static_cast<uint8_t>(answer[at]) | static_cast<uint8_t>(answer[at + 1]) << 8;
        at += 2;
    }
    shell_.LogLine("crc=<" + HexDigits(crc, 4) + "> addLen=<" +
                   std::to_string(answer.size() - std::min(at, answer.size())) + ">");
    if (services_.written && !services_.logFile.empty()) {
        services_.written(services_.logFile);
    }
    // Advances to the next block so that repeated reads step through the card.
    SetField(kFieldCustomBlock, b + 1);
    shell_.PlaySound(common::SND_KEY);
    Changed();
}

void SdCardPageModel::WriteBlock() {
    shell_.PlaySound(common::SND_MEEPMEEP);
    const int answer = services_.message
                           ? services_.message("Write all zeros?", shell::kMsgConfirmation,
                                               shell::kBtnYes | shell::kBtnNo | shell::kBtnCancel)
                           : shell::kAnswerCancel;
    // Writes 512 zero bytes to the custom block, and only on an explicit Yes.
    if (answer == shell::kAnswerYes) {
        link::SdcBlockWrite(shell_.Odi(), FieldValue(kFieldCustomBlock),
                            std::string(kBlockBytes, '\0'));
    }
    shell_.PlaySound(common::SND_KEY);
}

// ---------------------------------------------------------------------------
// The logger configuration panel

void SdCardPageModel::FillSignalChooser() {
    // Rebuilds the chooser from the catalogue with the width boxes and the search text. The
    // caption shows a plain count when nothing is filtered, and otherwise shown/total, e.g.
    // "Signal Sources (12/340)".
    LoggerPanelView& l = view_.logger;
    l.signalTexts = LoggerSignalTexts(catalogue_, l.want16, l.want32, l.search);
    const size_t all = LoggerSignalTexts(catalogue_, true, true, "").size();
    l.sourcesCaption = l.search.empty() && l.want16 && l.want32
                           ? "Signal Sources (" + std::to_string(all) + ")"
                           : "Signal Sources (" + std::to_string(l.signalTexts.size()) + "/" +
                                 std::to_string(all) + ")";
}

void SdCardPageModel::LoggerSetup() {
    LoggerPanelView& l = view_.logger;
    l.want16 = true;
    l.want32 = true;
    l.search.clear();
    // The signal and event texts must exist before ReadLoggerConfig builds its rows, because each
    // row's label and interval come from them.
    if (catalogue_.empty()) {
        catalogue_ = pages::LoadSignalCatalogue();
    }
    FillSignalChooser();
    l.eventTexts = LoggerEventTexts(link::NetEventList(shell_.Odi()));
    ReadLoggerConfig();
}

void SdCardPageModel::ShowEntry(int row, const LoggerEntry& e) {
    LoggerPanelView& l = view_.logger;
    if (row < 0 || static_cast<size_t>(row) >= l.rows.size()) {
        return;
    }
    // LoggerRowText leaves the C column empty, so the mark is saved and put back to survive the
    // redraw.
    const std::string mark = l.rows[row][7];
    l.rows[row] = LoggerRowText(static_cast<uint32_t>(row), e, l.signalTexts, l.eventTexts);
    l.rows[row][7] = mark;
}

void SdCardPageModel::ReadLoggerConfig() {
    MZT_DEVICE_SIDE();
    const shell::BusyScope busy(shell_);
    Job job(shell_, *this);
    LoggerPanelView& l = view_.logger;
    // Rebuilds every row from a fresh read, so all C-column marks are cleared. Row 0 is then
    // selected.
    l.rows = LoggerRows(ReadLoggerEntries(shell_.Odi(), job), l.signalTexts, l.eventTexts);
    l.selectedRow = -1;
    SelectEntry(0);
    Changed();
}

void SdCardPageModel::SelectEntry(int row) {
    LoggerPanelView& l = view_.logger;
    // An out-of-range row, including -1, clears the selection and resets the choosers to item 0.
    if (row < 0 || static_cast<size_t>(row) >= l.rows.size()) {
        l.selectedRow = -1;
        l.signalItem = 0;
        l.eventItem = 0;
        Changed();
        return;
    }
    // The entry is read again from the device rather than taken from the row, so the row is
    // redrawn with what the device holds now.
    const link::Reply<link::SDC_LOGCFG> read =
        link::SdcLogCfgRead(shell_.Odi(), static_cast<uint16_t>(row));
    LoggerEntry e;
    if (read.Ok()) {
        e = {read.Record().code, read.Record().track};
    } else {
        // A failed read shows the entry as unknown, with code 0.
        e.known = false;
    }
    ShowEntry(row, e);
    l.selectedRow = row;
    l.signalItem = LoggerSignalItem(e.code, l.signalTexts);
    const int lastEvent = static_cast<int>(l.eventTexts.size()) - 1;
    // With the event bit set, bits 24 to 27 plus one pick the chooser item, because item 0 is
    // "None". Code 0x23000010 gives item 4, "(E3)", capped at the last item there is.
    l.eventItem = (e.code & kLoggerEventBit) != 0
                      ? std::min(static_cast<int>((e.code >> 24) & 0xF) + 1, std::max(lastEvent, 0))
                      : 0;
    l.diff = (e.code & kLoggerDiffBit) != 0;
    // Any track other than 1 shows as 0.
    l.track = e.track == 1 ? 1 : 0;
    Changed();
}

void SdCardPageModel::EditEntry(const std::function<void(LoggerEntry&)>& change) {
    const int row = view_.logger.selectedRow;
    // Does nothing while no row is selected.
    if (row < 0) {
        return;
    }
    link::Odi& odi = shell_.Odi();
    const link::Reply<link::SDC_LOGCFG> read = link::SdcLogCfgRead(odi, static_cast<uint16_t>(row));
    if (read.Ok()) {
        // Never a missing answer written back as an entry of zeros.
        LoggerEntry e{read.Record().code, read.Record().track};
        change(e);
        // The entry is read again below and shows what the device holds.
        (void)link::SdcLogCfgWrite(odi, static_cast<uint16_t>(row), e.code,
                                   static_cast<uint16_t>(e.track));
    }
    // Reselects even when the read failed, so the row and choosers show what the device holds.
    SelectEntry(row);
    shell_.PlaySound(common::SND_KEY);
}

void SdCardPageModel::LoggerChooseSignal(int item) {
    const std::vector<std::string>& t = view_.logger.signalTexts;
    if (item < 0 || static_cast<size_t>(item) >= t.size()) {
        return;
    }
    // The chooser text starts with "[", so characters 1 to 8 are the hex code. A shorter text
    // gives code 0.
    const uint32_t code = t[item].size() >= 9 ? common::ParseHex(t[item].substr(1, 8)) : 0;
    // Replaces the whole code: the event bits come from the chosen text, and bit 31 is cleared.
    EditEntry([code](LoggerEntry& e) { e.code = code & 0x7FFFFFFF; });
}

void SdCardPageModel::LoggerChooseEvent(int item) {
    EditEntry([item](LoggerEntry& e) {
        // The period nibble is cleared first, so changing the event never leaves the bits of the
        // previous one.
        e.code &= ~0x0F000000u;
        if (item <= 0) {
            e.code &= ~kLoggerEventBit;
        } else {
            // Item n sets the event bit and nibble n-1. Item 4 adds 0x20000000 | 0x03000000.
            e.code |= kLoggerEventBit | (static_cast<uint32_t>((item - 1) & 0xF) << 24);
        }
    });
}

void SdCardPageModel::LoggerSetDiff(bool on) {
    EditEntry(
        [on](LoggerEntry& e) { e.code = on ? e.code | kLoggerDiffBit : e.code & ~kLoggerDiffBit; });
}

void SdCardPageModel::LoggerSetTrack(int item) {
    EditEntry([item](LoggerEntry& e) { e.track = item == 1 ? 1 : 0; });
}

void SdCardPageModel::LoggerPress(int row, bool doubleClick) {
    LoggerPanelView& l = view_.logger;
    if (doubleClick && row >= 0 && static_cast<size_t>(row) < l.rows.size()) {
        // A double-click toggles the "X" in the C column that LoggerFilterCodes uses for read-out
        // filters. A single click only selects.
        std::string& mark = l.rows[row][7];
        mark = mark.empty() ? "X" : "";
    }
    SelectEntry(row);
}

void SdCardPageModel::LoggerSearch(std::string text) {
    view_.logger.search = std::move(text);
    FillSignalChooser();
    // Reselects so that signalItem indexes the newly filtered list.
    SelectEntry(view_.logger.selectedRow);
}

void SdCardPageModel::LoggerWidths(bool want16, bool want32) {
    view_.logger.want16 = want16;
    view_.logger.want32 = want32;
    FillSignalChooser();
    // Reselects so that signalItem indexes the newly filtered list.
    SelectEntry(view_.logger.selectedRow);
}

void SdCardPageModel::LoggerToggleRun() {
    MZT_DEVICE_SIDE();
    link::Odi& odi = shell_.Odi();
    if (!odi.Config().Connected) {
        return;
    }
    // The run state shown is read on the next tick, whatever this answer was.
    (void)link::SdcLogRun(odi, link::SdcLogRunning(odi) == 0);
    shell_.PlaySound(common::SND_KEY);
}

void SdCardPageModel::LoggerFlushCache() {
    MZT_DEVICE_SIDE();
    // A request to the logger; the page ends with the key sound either way.
    (void)link::SdcLogFlush(shell_.Odi());
    shell_.PlaySound(common::SND_KEY);
}

void SdCardPageModel::LoggerResetCache() {
    MZT_DEVICE_SIDE();
    // A request to the logger; the page ends with the key sound either way.
    (void)link::SdcLogCacheReset(shell_.Odi());
    shell_.PlaySound(common::SND_KEY);
}

void SdCardPageModel::LoggerClearConfig() {
    MZT_DEVICE_SIDE();
    shell_.PlaySound(common::SND_MEEPMEEP);
    const int answer = services_.message ? services_.message("Clear all logger configuration?",
                                                             shell::kMsgConfirmation,
                                                             shell::kBtnOk | shell::kBtnCancel)
                                         : shell::kAnswerCancel;
    if (answer == shell::kAnswerOk) {
        link::Odi& odi = shell_.Odi();
        // The configuration is read again after the clear and shows what the
        // device holds; maintenance is left whatever the answers were.
        (void)link::SysMaintenance(odi, true);
        // The clear is sent with 5 header tries. The configuration is read again while maintenance
        // mode is still on.
        odi.OdiSetHeaderTries(5);
        (void)link::SdcLogCfgClear(odi);
        ReadLoggerConfig();
        (void)link::SysMaintenance(odi, false);
    }
    shell_.PlaySound(common::SND_KEY);
}

void SdCardPageModel::LoggerSave() {
    const std::vector<std::string> lines = LoggerConfigLines(view_.logger.rows);
    const link::SYST_DATA& sys = shell_.DeviceData();
    const std::string path = common::OutputFileName(
        "LOGCFG", services_.loggerFolder, ".txt", {sys.deviceType, sys.serialNumber, sys.nickname},
        services_.localNow());
    // A file is written only when there is at least one entry line after the header.
    // lastConfigFile changes only when the write succeeds.
    if (lines.size() > 1 && common::WriteLines(path, lines, services_.written)) {
        view_.logger.lastConfigFile = path;
    }
    shell_.PlaySound(common::SND_KEY);
    Changed();
}

bool SdCardPageModel::LoggerLoad(const std::string& path) {
    if (!shell_.UiConnected()) {
        return false;
    }
    shell_.PlaySound(common::SND_MEEPMEEP);
    std::vector<std::string> lines;
    // A file that is missing or cannot be read ends with the key sound and returns false before
    // the device is touched.
    if (!std::filesystem::exists(path) || !common::ReadLines(path, lines)) {
        shell_.PlaySound(common::SND_KEY);
        return false;
    }
    auto tell = [this](const std::string& text, int kind) {
        if (services_.message) {
            services_.message(text, kind, shell::kBtnOk);
        }
    };
    bool ok = false;
    {
        const shell::BusyScope busy(shell_);
        link::Odi& odi = shell_.Odi();
        Job job(shell_, *this);
        // The whole file is checked against the device's table before anything
        // is cleared; a refused file changes nothing on the device.
        const std::vector<LoggerEntry> before = ReadLoggerEntries(odi, job);
        // Loading is refused if the table cannot be read whole: no entries, a dropped link, or any
        // entry whose answer was missing or short.
        if (before.empty() || !odi.Connected() ||
            std::any_of(before.begin(), before.end(),
                        [](const LoggerEntry& e) { return !e.known; })) {
            tell("The logger configuration cannot be read; nothing loaded.", shell::kMsgError);
        } else if (const LoggerConfigFile file =
                       ReadLoggerConfigFile(lines, static_cast<uint32_t>(before.size()));
                   !file.Ok()) {
            tell("The file is refused; nothing loaded.\n" +
                     common::InputErrorsText(path, file.errors, 10),
                 shell::kMsgError);
        } else if (const std::vector<common::SettingChange> changes =
                       LoggerChanges(before, file.entries);
                   changes.empty()) {
            tell("The device already holds this configuration; nothing changes.",
                 shell::kMsgInformation);
            // A file equal to the device's configuration counts as a successful load without
            // writing anything.
            ok = true;
            view_.logger.lastConfigFile = path;
        } else {
            const link::SYST_DATA& sys = shell_.DeviceData();
            const std::string backup = common::OutputFileName(
                "LOGCFG_BACKUP", services_.loggerFolder, ".txt",
                {sys.deviceType, sys.serialNumber, sys.nickname}, services_.localNow());
            const std::string question =
                "Load " + path + "?\n" + common::ChangesText(changes, "entry", 12) +
                "The configuration now on the device is saved first to\n" + backup;
            const int answer = services_.message
                                   ? services_.message(question, shell::kMsgConfirmation,
                                                       shell::kBtnOk | shell::kBtnCancel)
                                   : shell::kAnswerCancel;
            // The backup uses the unfiltered signal list, so its labels do not depend on the
            // chooser's current search or width boxes.
            const std::vector<std::string> backupLines = LoggerConfigLines(LoggerRows(
                before, LoggerSignalTexts(catalogue_, true, true, ""), view_.logger.eventTexts));
            if (answer != shell::kAnswerOk) {
                // Declined: nothing written, no backup needed.
            } else if (!common::WriteLines(backup, backupLines, services_.written)) {
                tell("The backup " + backup + " cannot be written; nothing loaded.",
                     shell::kMsgError);
            } else {
                const common::LoadReport r = LoadLoggerEntries(odi, job, file.entries);
                // Only a load that wrote and read back every entry as in the file counts as
                // success. Otherwise the message lists the entry indexes that match the file.
                ok = r.Complete();
                view_.logger.lastConfigFile = path;
                if (!ok) {
                    std::string written;
                    for (const int i : r.onDevice) {
                        written += " " + std::to_string(i);
                    }
                    tell(std::string("The load is incomplete.\n") +
                             (r.readBack ? "Entries on the device as in the file:" + written
                                         : "The configuration could not be read back.") +
                             "\nThe configuration before the load is in\n" + backup,
                         shell::kMsgError);
                }
            }
        }
    }
    Enter();  // the page set-up reads the configuration again
    shell_.PlaySound(ok ? common::SND_DIDA : common::SND_KEY);
    Changed();
    return ok;
}

}  // namespace mzt::sdcard
