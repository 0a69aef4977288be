// The current outputs page (logical page 3): two outputs, each a fixed
// current or a measured source scaled between From and To, its range,
// filter, live output current and the load warning.
//
//   output 1 / 2: slot 8 / 9, range 3758 / 3759, source or fixed current
//   3608 / 3609, scale line 4808 / 4809 (y of points 0 and 1 = From, To x
//   100), filter 3958 / 3959.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/Signals.h"
#include "pages/BoundEdit.h"
#include "shell/Shell.h"

namespace mzt::pages {

inline constexpr int kCurrentOutputs = 2;
inline constexpr uint16_t kCurrentSlot = 8;          // + output
inline constexpr uint16_t kCurrentRange = 3758;      // + output: 0 or 4000
inline constexpr uint16_t kCurrentSource = 3608;     // + output
inline constexpr uint16_t kCurrentScaleLine = 4808;  // + output
inline constexpr uint16_t kCurrentFilter = 3958;     // + output
inline constexpr int32_t kLiveZero4mA = 4000;
// A source parameter from 0 to this is a fixed current (uA).
inline constexpr int32_t kMostFixedCurrent = 50000;
inline constexpr uint32_t kSourceCodeBit = 0x80000000;
inline constexpr int64_t kScaleDivisor = 100;

// The rows a current output may follow: the source list rows of the mode
// without the moves and the like.
std::vector<SourceEntry> CurrentOutputSources(int32_t mode);
// The chooser item of a source parameter: 0 (the fixed value) for 0..50000,
// else 1 + the row whose code equals the value without bit 31 (code 0 never
// matches), else 0.
int CurrentSourceItem(int32_t value, const std::vector<SourceEntry>& rows);
// The y a From or To value is stored as: value x 100 in 64 bits, limited to
// the line's y range and never the "unchanged" marker 0x80000000.
int32_t ScaleY(int32_t value, int32_t minY, int32_t maxY);

struct CurrentOutputView {
    bool shown = false;
    int range = 0;   // 0: "0-20mA", 1: "4-20mA"
    int source = 0;  // chooser item
    int format = 9900;
    std::string unit;
    BoundEditView fixed;
    BoundEditView from;
    BoundEditView to;
    BoundEditView filter;
    std::string output;  // mA, 3 decimals
    std::string actual;  // in the source's format
    SlotStatusColour colour = SlotStatusColour::kNormal;
    bool loadWarning = false;
    bool fixedShown = false;  // fixed value caption and edit
    bool scaleShown = false;  // From, To, filter, output, actual value, unit
};

struct CurrentOutputsView {
    std::vector<std::string> sourceItems;  // the fixed-value item, then the labels
    std::array<CurrentOutputView, kCurrentOutputs> outputs;
    uint64_t revision = 0;
};

class CurrentOutputsPage {
  public:
    explicit CurrentOutputsPage(shell::Shell& shell);

    shell::PageHooks Hooks();
    void Enter();
    void ShowSettings();
    // The live values of both outputs.
    void Cycle();
    void Clear();

    // User actions; `output` is 0 or 1.
    void RangeChosen(int output, int item);
    void SourceChosen(int output, int item);
    void FixedTyped(int output, const std::string& text);
    void FixedEnter(int output);
    void FixedEscape(int output);
    void FilterTyped(int output, const std::string& text);
    void FilterEnter(int output);
    void FilterEscape(int output);
    // `to` false: From (y of point 0), true: To (y of point 1).
    void ScaleTyped(int output, bool to, const std::string& text);
    void ScaleEnter(int output, bool to);
    void ScaleEscape(int output, bool to);

    const CurrentOutputsView& View() const { return view_; }
    uint64_t Revision() const { return view_.revision; }
    const std::vector<SourceEntry>& SourceRows() const { return rows_; }

  private:
    bool LinkOpen() const;
    void Changed() { ++view_.revision; }
    CurrentOutputView* Output(int output);
    // Shows From (which 0), To (1) or both (-1) as the device holds them;
    // the y of the one shown as read, when one was asked for and read.
    std::optional<int32_t> ShowScale(int output, int which = -1);

    shell::Shell& shell_;
    BoundEdits edits_;
    int32_t mode_ = 0;
    // This page's own source rows.
    std::vector<SourceEntry> rows_;
    CurrentOutputsView view_;
};

}  // namespace mzt::pages
