// The multiplexer page (logical page 18) without its widget: the matrix of
// channels and relays, editing by double click, clearing and saving the
// configuration file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "limits/LimitLogic.h"
#include "limits/LimitPageServices.h"
#include "shell/Colours.h"
#include "shell/Shell.h"

namespace mzt::limits {

inline constexpr int kGridColumns = 21;
inline constexpr int kGridRows = 19;

// Columns and rows of the matrix.
enum GridColumn : int {
    kColOvr = 1,
    kColFirstChannel = 2,
    kColIdx = 18,
    kColRel = 19,
    kColCnt = 20
};
enum GridRow : int {
    kRowLmt = 1,
    kRowFirstRelay = 2,
    kRowTyp = 10,
    kRowPri = 11,
    kRowT1 = 12,
    kRowT2 = 13,
    kRowN = 14,
    kRowRel = 15,
    kRowSta = 16,
    kRowRdy = 17,
    kRowLbl = 18,
};

inline constexpr shell::Colour kCellPlain = 0xF0F0F0;     // (240,240,240)
inline constexpr shell::Colour kCellOverride = 0x80FFFF;  // light yellow (255,255,128)
inline constexpr shell::Colour kCellGreyText = 0x808080;  // (128,128,128)

using GridCells = std::array<std::array<std::string, kGridColumns>, kGridRows>;

struct CellColours {
    shell::Colour background;
    shell::Colour text;
};
// The colours of a custom-drawn cell; nullopt for a cell drawn normally
// (row 0, and column 0 from the row "TYP" down).
std::optional<CellColours> GridCellColours(const GridCells& cells, int row, int column);

// The relay matrix text of a channel in relay row `relay`.
std::string MatrixCellText(const link::LMUX_CNL& c, int relay);

struct MultiplexerView {
    GridCells cells{};
    shell::Colour runLamp = 0x0000FF;
    std::string statusInfo;
    uint64_t revision = 0;
};

class MultiplexerPage {
  public:
    MultiplexerPage(shell::Shell& shell, LimitPageServices services);

    shell::PageHooks Hooks();
    const MultiplexerView& View() const { return view_; }

    void SetUp();
    void FillGrid();
    void Cycle();
    void Clear();

    // A double click with the cell cursor on (row, column); true when done.
    bool DoubleClicked(int row, int column);
    // "CLEAR (this)" with the cell cursor in `column`.
    void ClearThis(int column);
    void ClearAll();
    std::string SaveConfig();
    // "LOAD config" with the file the user chose: checked whole, confirmed
    // with its difference and the backup's path, loaded and read back.
    bool LoadConfig(const std::string& path);

  private:
    bool EditValue(int channel, int selector, const char* name);
    void Changed() { ++view_.revision; }
    void Play(int sound) { shell_.PlaySound(sound); }

    shell::Shell& shell_;
    LimitPageServices services_;
    MultiplexerView view_;
};

}  // namespace mzt::limits
