// What the window's snapshot dialogs show and run, without the widgets:
// the compare table (rows that can be sorted and copied) and the load job
// (plan, confirmation, writes) with its progress and stop flag.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "snapshot/Snapshot.h"

namespace mzt::snapshot {

// The differences as a table: kind, item, field, then the two sides.
class CompareTable {
  public:
    enum Column { kKind, kItem, kField, kA, kB };
    static constexpr int kColumns = 5;

    // `aTitle` and `bTitle` name the two sides ("Device", "Snapshot").
    CompareTable(std::vector<CompareRow> rows, std::string aTitle, std::string bTitle);

    size_t RowCount() const { return rows_.size(); }
    const CompareRow& Row(size_t row) const { return rows_[row]; }
    std::string Cell(size_t row, int column) const;
    std::string Title(int column) const;

    // Stable sort by one column; items and values that are both whole
    // numbers compare as numbers (channel 10 after channel 9).
    void Sort(int column, bool ascending);
    // The title line and the given rows (all when none are given), cells
    // separated by tabs, lines ended by "\n"; tabs and line ends inside a
    // cell become spaces, so that the text pastes as one row per line.
    std::string CopyText(const std::vector<size_t>& rows = {}) const;

  private:
    std::vector<CompareRow> rows_;
    std::array<std::string, kColumns> titles_;
};

// A snapshot load as the window runs it: Plan() on the device thread reads
// the device and checks the snapshot; the window shows Changes() and
// BackupPreview() as the confirmation; Apply() writes. Stop() and
// Progress() may be called from any thread.
class SnapshotLoadJob : public sdcard::CardJob {
  public:
    SnapshotLoadJob(FolderRead snapshot, LoadOptions options, std::string backupParent,
                    std::string tool);

    // False when the device could not be read or the snapshot is refused
    // (PlanOf() tells which, with the errors).
    bool Plan(link::Odi& odi);
    const LoadPlan& PlanOf() const { return plan_; }
    CompareTable Changes() const;
    // Where the backup will go (the name may get a letter if it is taken
    // by the time it is written).
    std::string BackupPreview() const;
    LoadOutcome Apply(link::Odi& odi);

    struct ProgressState {
        std::string title;
        int64_t position = 0;
        int64_t maximum = 0;
        bool running = false;
    };
    ProgressState Progress() const;
    void Stop() { stop_ = true; }

    bool Stopping() override { return stop_; }
    void ProgressBegin(const std::string& title, int64_t maximum) override;
    void ProgressStep(int64_t position) override;
    void ProgressEnd() override;

  private:
    FolderRead snapshot_;
    LoadOptions options_;
    std::string backupParent_;
    std::string tool_;
    LoadPlan plan_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    ProgressState progress_;
};

}  // namespace mzt::snapshot
