// The frequency inputs page (logical page 2): inputs A and B, or both
// together as the quadrature input, as the operating mode says; live
// frequencies and speeds, the inputs' parameters and sources.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pages/BoundEdit.h"
#include "shell/Shell.h"

namespace mzt::pages {

// The bound parameters of the page, in the order of FreqInputsView::edits.
enum FreqEdit : int {
    kFreqPolesA,     // 6050
    kFreqPolesB,     // 6051
    kFreqFixedA,     // 3600
    kFreqFixedB,     // 3601
    kFreqMinimum,    // 6060
    kFreqQuadPoles,  // 6061
    kFreqGateTime,   // 6062
    kFreqEditCount
};
uint16_t FreqEditParameter(int edit);

// Signals read on every refresh, in this order.
inline constexpr std::array<uint32_t, 6> kFreqSignals = {0x401A0077, 0x401A0078, 0x401A0030,
                                                         0x401A0031, 0x401A0032, 0x401A0033};
// Source chooser items.
inline constexpr int kFreqSourceFixed = 0;
inline constexpr int kFreqSourceMeasured = 1;

struct FreqInputsView {
    int32_t mode = 0;
    bool groupA = false;
    bool groupB = false;
    bool groupQuad = false;
    bool trackFields = false;  // "Both tracks OK" and "Direction known" (mode 3)
    std::array<BoundEditView, kFreqEditCount> edits;
    std::vector<std::string> sourceItems;  // "Fixed value", "Measuring input"
    std::array<int, 2> source{};           // chooser item of A and B
    std::array<bool, 2> fixedShown{};      // fixed value edit and caption of A and B
    // Live values: right, left (1 decimal), frequency A, B, revolutions A, B.
    std::array<std::string, 6> live;
    std::string tracksOk;
    std::string directionKnown;
    SlotStatusColour colourA = SlotStatusColour::kNormal;
    SlotStatusColour colourB = SlotStatusColour::kNormal;
    SlotStatusColour colourQuad = SlotStatusColour::kNormal;
    uint64_t revision = 0;
};

class FreqInputsPage {
  public:
    explicit FreqInputsPage(shell::Shell& shell);

    shell::PageHooks Hooks();
    void Enter();
    void ShowParameters();
    void Cycle();
    void Clear();

    // `input` 0 is A, 1 is B.
    void SourceChosen(int input, int item);
    void EditTyped(int edit, const std::string& text);
    void EditEnter(int edit);
    void EditEscape(int edit);

    const FreqInputsView& View() const { return view_; }
    uint64_t Revision() const { return view_.revision; }

  private:
    bool LinkOpen() const;
    void Changed() { ++view_.revision; }

    shell::Shell& shell_;
    BoundEdits edits_;
    FreqInputsView view_;
};

}  // namespace mzt::pages
