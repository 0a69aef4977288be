// The errors page (logical page 11): the device's error table in a grid,
// one row per entry, coloured by state, kept current while it is shown,
// with the diagnostic number of the status record under it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/Catalog.h"
#include "shell/Colours.h"
#include "shell/Shell.h"

namespace mzt::pages {

inline constexpr int kErrorColumns = 17;
using ErrorRow = std::array<std::string, kErrorColumns>;

struct ErrorColumn {
    std::string_view title;
    int width = 0;
};
// Titles and pixel widths of the 17 columns, "Idx" first.
const std::array<ErrorColumn, kErrorColumns>& ErrorColumns();

enum ErrorColumnIndex : int { kErrColIdx = 0, kErrColState = 3 };

// "OK", "WARN", "FAIL", "ACKN", "SMEM", "SAVE"; any other state in decimal.
std::string ErrorStateName(uint32_t state);
// "IGN", "EMY", "DDN", "SDN"; any other action in decimal.
std::string ErrorActionName(uint32_t action);
// A value as a share of the entry's maximum: "(v)" for no maximum, "p%"
// for a maximum of 100 or a value of 0, else "p% (v)".
std::string ErrorShare(int64_t value, int64_t maximum);
// The cells of grid row `row` (from 1) for an entry.
ErrorRow ErrorRowOf(int row, const link::ERRO_DATA& entry);

struct ErrorCellColours {
    shell::Colour background = shell::kColourWindow;
    shell::Colour text = shell::kColourWindowText;
};
// Colours of a data cell (row > 0, column > 0) of a row in `stateText`.
ErrorCellColours ErrorCellColoursOf(std::string_view stateText, bool selectedRow, int column);

struct ErrorsView {
    // Row 0 holds the titles; then one row per entry (one row of "?" when
    // the device reports no entries).
    std::vector<ErrorRow> rows;
    std::string diag;  // "DIAG: <error code>"
    uint64_t revision = 0;
};

class ErrorsPage {
  public:
    explicit ErrorsPage(shell::Shell& shell);

    shell::PageHooks Hooks();
    // Page enter: every entry read again, cells "?" until read.
    void FullFill();
    // Rewrites only the cells whose text changed (and the rows the device
    // reports changed).
    void PlainFill();
    // Every tick while the page is shown.
    void Refresh();
    void Clear();

    const ErrorsView& View() const { return view_; }
    uint64_t Revision() const { return view_.revision; }
    // Cell writes of the last fill (forced or changed cells).
    int CellsWritten() const { return cellsWritten_; }

  private:
    void Fill(bool full);
    bool LinkUp() const;
    void SetRowCount(size_t dataRows);

    shell::Shell& shell_;
    ErrorsView view_;
    int cellsWritten_ = 0;
};

}  // namespace mzt::pages
