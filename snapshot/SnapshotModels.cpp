/*
 * Holds the snapshot dialogs' data without widgets: a table of compare rows that sorts and copies
 * as tab-separated text, and a load job that plans, previews its backup and applies a snapshot.
 * The table keeps its rows and five column titles; sorting reorders the rows in place and copying
 * reads them with the titles on top. The job keeps the plan that Plan() stores, and Changes(),
 * BackupPreview() and Apply() all work from that plan, so Plan() must run first. Its progress is
 * kept under a mutex so another thread can read it while the job runs.
 */
#include "snapshot/SnapshotModels.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/DateTime.h"
#include "common/InputCheck.h"

namespace mzt::snapshot {

namespace {

// Any column past kA, including out-of-range values, yields the second side's value.
const std::string& CellOf(const CompareRow& r, int column) {
    switch (column) {
        case CompareTable::kKind:
            return r.kind;
        case CompareTable::kItem:
            return r.item;
        case CompareTable::kField:
            return r.field;
        case CompareTable::kA:
            return r.a;
        default:
            return r.b;
    }
}

// Whole numbers only, across the full int64 range; anything else, such as "1.5" or "abc", is
// treated as text.
std::optional<int64_t> WholeNumber(const std::string& text) {
    return common::StrictDec(text, INT64_MIN, INT64_MAX);
}

// Numbers before texts; numbers by value, texts by bytes.
bool CellLess(const std::string& a, const std::string& b) {
    // For example "9" sorts before "10" as numbers, and "10" sorts before "abc" since numbers come
    // first.
    const std::optional<int64_t> na = WholeNumber(a);
    const std::optional<int64_t> nb = WholeNumber(b);
    if (na && nb) {
        return *na < *nb;
    }
    if (na || nb) {
        return na.has_value();
    }
    return a < b;
}

// Tabs and line ends become spaces so that each row stays one tab-separated line when pasted.
std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

}  // namespace

CompareTable::CompareTable(std::vector<CompareRow> rows, std::string aTitle, std::string bTitle)
    : rows_(std::move(rows)),
      titles_{"Kind", "Item", "Field", std::move(aTitle), std::move(bTitle)} {}

std::string CompareTable::Cell(size_t row, int column) const {
    // A row past the end yields an empty cell rather than an error.
    return row < rows_.size() ? CellOf(rows_[row], column) : std::string();
}

std::string CompareTable::Title(int column) const {
    return column >= 0 && column < kColumns ? titles_[static_cast<size_t>(column)] : std::string();
}

void CompareTable::Sort(int column, bool ascending) {
    // Stable, so rows with equal cells keep their previous order; descending swaps the arguments
    // instead of negating, which keeps equal rows in place too.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [column, ascending](const CompareRow& x, const CompareRow& y) {
                         return ascending ? CellLess(CellOf(x, column), CellOf(y, column))
                                          : CellLess(CellOf(y, column), CellOf(x, column));
                     });
}

std::string CompareTable::CopyText(const std::vector<size_t>& rows) const {
    auto line = [](const std::array<std::string, kColumns>& cells) {
        std::string text;
        for (int c = 0; c < kColumns; ++c) {
            text += (c == 0 ? "" : "\t") + OneLine(cells[static_cast<size_t>(c)]);
        }
        return text + "\n";
    };
    std::string text = line(titles_);
    // Indices past the end are skipped; an index given twice is copied twice.
    auto add = [&](size_t r) {
        if (r < rows_.size()) {
            const CompareRow& row = rows_[r];
            text += line({row.kind, row.item, row.field, row.a, row.b});
        }
    };
    // An empty selection copies every row in the table's current (possibly sorted) order.
    if (rows.empty()) {
        for (size_t r = 0; r < rows_.size(); ++r) {
            add(r);
        }
    } else {
        for (const size_t r : rows) {
            add(r);
        }
    }
    return text;
}

SnapshotLoadJob::SnapshotLoadJob(FolderRead snapshot, LoadOptions options, std::string backupParent,
                                 std::string tool)
    : snapshot_(std::move(snapshot)),
      options_(std::move(options)),
      backupParent_(std::move(backupParent)),
      tool_(std::move(tool)) {}

bool SnapshotLoadJob::Plan(link::Odi& odi) {
    // The plan is stored even when refused, so PlanOf() still reports the device read and the
    // errors.
    plan_ = PlanLoad(odi, snapshot_, options_, *this);
    return plan_.Ok();
}

CompareTable SnapshotLoadJob::Changes() const {
    return CompareTable(plan_.changes, "Device", "Snapshot");
}

std::string SnapshotLoadJob::BackupPreview() const {
    // Without a whole device read there is no manifest to name the backup from, so the preview is
    // empty.
    if (!plan_.before.Ok()) {
        return {};
    }
    const Manifest m = ManifestFor(plan_.before.state, options_.userLevel, tool_);
    // The folder name is derived from the device's manifest and the current local time, taken when
    // the preview is made.
    return (std::filesystem::path(backupParent_) / SnapshotFolderName(m, common::LocalNow()))
        .string();
}

LoadOutcome SnapshotLoadJob::Apply(link::Odi& odi) {
    return ApplyLoad(odi, snapshot_, plan_, options_, backupParent_, tool_, *this);
}

SnapshotLoadJob::ProgressState SnapshotLoadJob::Progress() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

void SnapshotLoadJob::ProgressBegin(const std::string& title, int64_t maximum) {
    const std::lock_guard<std::mutex> lock(mutex_);
    progress_ = {title, 0, maximum, true};
}

void SnapshotLoadJob::ProgressStep(int64_t position) {
    const std::lock_guard<std::mutex> lock(mutex_);
    progress_.position = position;
}

void SnapshotLoadJob::ProgressEnd() {
    const std::lock_guard<std::mutex> lock(mutex_);
    progress_.running = false;
}

}  // namespace mzt::snapshot
