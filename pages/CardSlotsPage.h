// The card slots page (logical page 13): the slot record of three chosen
// slots side by side, every field as text, read again on every refresh.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/Catalog.h"
#include "shell/Shell.h"

namespace mzt::pages {

inline constexpr int kCardSlotCount = 16;
inline constexpr int kCardSlotColumns = 3;

// The texts of one slot record, in the order the page lists them.
enum CardSlotText : int {
    kSlotCardType,
    kSlotId,
    kSlotCalib,
    kSlotMayMiss,
    kSlotFixVal,
    kSlotOffset,
    kSlotCharLines,
    kSlotPt1T,
    kSlotPt1L,
    kSlotValu,
    kSlotFilt,
    kSlotConv,
    kSlotOVal,
    kSlotStat,
    kSlotAppVal,
    kSlotAltVal,
    kSlotAppLimits,
    kSlotErrors,
    kSlotDiagBits,
    kSlotSerial,
    kSlotConfig,
    kSlotTextCount
};
using CardSlotTexts = std::array<std::string, kSlotTextCount>;

// The caption beside each text ("_cardType", "_ID exp/found", ...).
const std::array<std::string_view, kSlotTextCount>& CardSlotCaptions();
// "SLOT #0 (IN 0)" .. "SLOT #7 (IN 7)", "SLOT #8 (OUT 0)" .. "SLOT #15 (OUT 7)".
std::vector<std::string> CardSlotItems();
// Every text of a record.
CardSlotTexts CardSlotTextsOf(const link::CARD_DATA& card);
// The slot a chooser reads: its selection limited to 0..15 (none reads 0).
int CardSlotOfSelection(int selection);

struct CardSlotColumn {
    int selected = 0;
    bool read = false;  // the texts come from a whole record
    CardSlotTexts texts;
};

struct CardSlotsView {
    std::array<CardSlotColumn, kCardSlotColumns> columns;
    uint64_t revision = 0;
};

class CardSlotsPage {
  public:
    explicit CardSlotsPage(shell::Shell& shell);

    shell::PageHooks Hooks();
    // Reads the record of each column's slot.
    void Cycle();
    void Clear();
    // A slot chosen in a column's chooser; the column reads it at once.
    void SlotChosen(int column, int item);

    const CardSlotsView& View() const { return view_; }
    uint64_t Revision() const { return view_.revision; }

  private:
    void ReadColumn(CardSlotColumn& column);

    shell::Shell& shell_;
    CardSlotsView view_;
};

}  // namespace mzt::pages
