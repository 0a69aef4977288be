/*
 * Shows the device's error table as a grid of text cells and keeps it current. Clear sets row 0 to
 * the column titles and one row of "?". Fill reads the entry count, sizes the grid to match, then
 * reads each entry and rewrites the cells whose text differs or whose row the device's change
 * marker forces. Refresh also updates the diagnostic line. After every device call the code checks
 * LinkUp again, so a lost link or a stop request ends the pass and leaves the rows as they stand.
 * Each visible change bumps the view's revision.
 */
#include "pages/ErrorsPage.h"

#include <cctype>

#include "common/Format.h"
#include "common/ThreadRole.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"

namespace mzt::pages {

using namespace mzt::link;

namespace {

constexpr shell::Colour kOkBackground = 0xF0F0F0;
constexpr int kDarkenPerMille = 900;

// Every column holds "?"; callers then put the row index in column 0.
ErrorRow Unknown() {
    ErrorRow row;
    row.fill("?");
    return row;
}

// Columns 2, 7 and 9 to 16 (Label, Act, and Wfg through Rng) get a background scaled to 900 per
// mille.
bool Darkened(int column) {
    return column == 2 || column == 7 || column >= 9;
}

}  // namespace

const std::array<ErrorColumn, kErrorColumns>& ErrorColumns() {
    static const std::array<ErrorColumn, kErrorColumns> columns = {{{"Idx", 25},
                                                                    {"Code", 40},
                                                                    {"Label", 200},
                                                                    {"State", 40},
                                                                    {"Val", 80},
                                                                    {"Count", 40},
                                                                    {"MaxMem", 80},
                                                                    {"Act", 35},
                                                                    {"Trg", 30},
                                                                    {"Wfg", 40},
                                                                    {"Min", 40},
                                                                    {"Max", 40},
                                                                    {"Wrn", 40},
                                                                    {"dS+", 40},
                                                                    {"dS-", 40},
                                                                    {"Pri", 40},
                                                                    {"Rng", 40}}};
    return columns;
}

std::string ErrorStateName(uint32_t state) {
    static const char* const names[] = {"OK", "WARN", "FAIL", "ACKN", "SMEM", "SAVE"};
    return state < std::size(names) ? names[state] : std::to_string(state);
}

std::string ErrorActionName(uint32_t action) {
    static const char* const names[] = {"IGN", "EMY", "DDN", "SDN"};
    return action < std::size(names) ? names[action] : std::to_string(action);
}

// Uses integer division. Value 45 with maximum 200 gives "22% (45)". With maximum 100 it gives
// "45%". Value 0 gives "0%". Maximum 0 gives "(45)".
std::string ErrorShare(int64_t value, int64_t maximum) {
    if (maximum <= 0) {
        return "(" + std::to_string(value) + ")";
    }
    const std::string percent = std::to_string(value * 100 / maximum) + "%";
    if (maximum == 100 || value <= 0) {
        return percent;
    }
    return percent + " (" + std::to_string(value) + ")";
}

ErrorRow ErrorRowOf(int row, const ERRO_DATA& e) {
    ErrorRow r;
    r[0] = std::to_string(row);
    r[1] = common::IntText(e.code, 4, true);
    r[2] = e.label;
    r[3] = ErrorStateName(e.state);
    r[4] = ErrorShare(e.value, e.maximum);
    r[5] = std::to_string(e.count);
    r[6] = ErrorShare(e.maximumMemorised, e.maximum);
    r[7] = ErrorActionName(e.action);
    r[8] = common::HexDigits(e.trigger, 2);
    r[9] = std::to_string(e.warningFlag);
    r[10] = std::to_string(e.minimum);
    r[11] = std::to_string(e.maximum);
    r[12] = std::to_string(e.warning);
    r[13] = std::to_string(e.deltaPlus);
    r[14] = std::to_string(e.deltaMinus);
    r[15] = std::to_string(e.priority);
    r[16] = std::to_string(e.range);
    return r;
}

// The state text is upper-cased first, so "ok" matches "OK". Any state other than OK or WARN falls
// to red, including FAIL, ACKN, numbers and "?". The darkening is applied after the colour is
// chosen, so selected rows are darkened too.
ErrorCellColours ErrorCellColoursOf(std::string_view stateText, bool selectedRow, int column) {
    std::string s(stateText);
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    ErrorCellColours colours;
    if (selectedRow) {
        colours.background = s == "OK" ? shell::kRgbGreen : shell::kRgbOrange;
        colours.text = shell::kRgbWhite;
    } else if (s == "WARN") {
        colours.background = shell::kRgbYellow;
    } else if (s == "OK") {
        colours.background = kOkBackground;
    } else {
        colours.background = shell::kRgbRed;
        colours.text = shell::kRgbYellow;
    }
    if (Darkened(column)) {
        colours.background = common::ScaleColour(colours.background, kDarkenPerMille);
    }
    return colours;
}

ErrorsPage::ErrorsPage(shell::Shell& shell) : shell_(shell) {
    Clear();
}

shell::PageHooks ErrorsPage::Hooks() {
    shell::PageHooks hooks;
    hooks.enter = [this] { FullFill(); };
    hooks.refreshAll = [this] { FullFill(); };
    hooks.cycle = [this] { Refresh(); };
    hooks.clear = [this] { Clear(); };
    return hooks;
}

bool ErrorsPage::LinkUp() const {
    return shell_.Odi().Opened() && shell_.Odi().Connected() && !shell_.StopRequested();
}

// Always bumps the revision. It leaves the title row and data row 1 with index "1", which is the
// same layout Fill produces for an empty table.
void ErrorsPage::Clear() {
    view_.rows.assign(1, ErrorRow{});
    for (int c = 0; c < kErrorColumns; ++c) {
        view_.rows[0][static_cast<size_t>(c)] =
            std::string(ErrorColumns()[static_cast<size_t>(c)].title);
    }
    view_.rows.push_back(Unknown());
    view_.rows[1][0] = "1";
    view_.diag.clear();
    ++view_.revision;
}

// `dataRows` excludes the title row. Growing from 2 to 4 data rows adds rows 3 and 4 as "?" with
// their indexes. Shrinking drops rows from the end. The revision changes only when the size does.
void ErrorsPage::SetRowCount(size_t dataRows) {
    const size_t old = view_.rows.size();
    view_.rows.resize(dataRows + 1);
    for (size_t i = old; i < view_.rows.size(); ++i) {
        view_.rows[i] = Unknown();
        view_.rows[i][0] = std::to_string(i);
    }
    if (view_.rows.size() != old) {
        ++view_.revision;
    }
}

void ErrorsPage::Fill(bool full) {
    // Reset before any early return, so an aborted fill reports zero writes.
    cellsWritten_ = 0;
    if (!LinkUp()) {
        return;
    }
    Odi& odi = shell_.Odi();
    const uint32_t n = ErroCount(odi);
    if (!LinkUp()) {
        return;
    }
    if (n == 0) {
        SetRowCount(1);
        ErrorRow unknown = Unknown();
        unknown[0] = "1";
        if (view_.rows[1] != unknown) {
            view_.rows[1] = unknown;
            ++view_.revision;
        }
        return;
    }
    SetRowCount(n);
    // A full fill shows every cell as unknown until its entry is read back, with one revision bump
    // for the reset.
    if (full) {
        for (size_t i = 1; i < view_.rows.size(); ++i) {
            ErrorRow unknown = Unknown();
            unknown[0] = std::to_string(i);
            view_.rows[i] = unknown;
        }
        ++view_.revision;
    }
    // Read before the entries. kErroAllChanged forces every row; any other value forces only the
    // entry with that zero-based index.
    const uint32_t marker = ErroChanged(odi);
    if (!LinkUp()) {
        return;
    }
    if (full) {
        shell_.ProgressBegin("Reading", static_cast<int64_t>(n) - 1);
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (!LinkUp() || i + 1 >= view_.rows.size()) {
            break;
        }
        if (full) {
            shell_.ProgressStep(i);
        }
        const Reply<ERRO_DATA> entry = ErroRead(odi, static_cast<uint16_t>(i));
        // A refused or short answer leaves the row as it stands.
        if (!entry.Ok() || i + 1 >= view_.rows.size()) {
            continue;
        }
        // Forced cells count as written even when their text is unchanged, but only a real text
        // difference bumps the revision.
        const bool forced = marker == kErroAllChanged || marker == i;
        const ErrorRow fresh = ErrorRowOf(static_cast<int>(i) + 1, entry);
        ErrorRow& row = view_.rows[i + 1];
        bool changed = false;
        for (size_t c = 0; c < fresh.size(); ++c) {
            if (forced || row[c] != fresh[c]) {
                ++cellsWritten_;
                changed = changed || row[c] != fresh[c];
                row[c] = fresh[c];
            }
        }
        if (changed) {
            ++view_.revision;
        }
    }
    if (full) {
        shell_.ProgressEnd();
    }
}

void ErrorsPage::FullFill() {
    MZT_DEVICE_SIDE();
    Fill(true);
}

void ErrorsPage::PlainFill() {
    MZT_DEVICE_SIDE();
    Fill(false);
}

void ErrorsPage::Refresh() {
    MZT_DEVICE_SIDE();
    if (!LinkUp()) {
        return;
    }
    Odi& odi = shell_.Odi();
    const Reply<STAT_DATA> status = SysStatus(odi);
    // A failed read shows no number rather than a zero.
    const std::string diag =
        "DIAG: " + (status.Ok() ? std::to_string(static_cast<int32_t>(status.errorCode)) : "?");
    if (diag != view_.diag) {
        view_.diag = diag;
        ++view_.revision;
    }
    if (!LinkUp()) {
        return;
    }
    const uint32_t marker = ErroChanged(odi);
    if (!LinkUp()) {
        return;
    }
    // PlainFill runs on every tick. When the device reports any change, a full refill with
    // progress runs before it.
    if (marker != kNothingChanged) {
        FullFill();
    }
    PlainFill();
}

}  // namespace mzt::pages
