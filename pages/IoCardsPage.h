// The I/O cards page (logical page 9): one panel per card slot with the
// card's identity and health, its terminals coloured by function, its live
// values, and three clickable fields: the fixed value, the live-zero offset
// and the application limits.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "link/Catalog.h"
#include "shell/Colours.h"
#include "shell/Shell.h"

namespace mzt::pages {

inline constexpr int kIoCardSlots = 16;
inline constexpr uint16_t kIoFixedValueParameter = 3600;  // + slot
inline constexpr uint16_t kIoOffsetParameter = 3750;      // + slot
inline constexpr uint16_t kIoLimitLine = 4800;            // + slot
inline constexpr uint16_t kIoDiagBlock = 3;
inline constexpr char kIoLimitCaption[] = "Input limit value";
// Background of a panel's plain value fields.
inline constexpr shell::Colour kIoFieldBackground = 0xFFFFFF;

struct IoCardTerminal {
    std::string text;  // two digits; empty for an output's B
    bool visible = true;
    shell::Colour colour = 0x808080;
    int x = 0;
    int width = 0;

    bool operator==(const IoCardTerminal&) const = default;
};

struct IoCardPanel {
    bool enabled = false;
    std::array<IoCardTerminal, 3> terminals;
    std::string id;
    shell::Colour idBackground = shell::kRgbSilver;
    std::string idHint;  // shown only when not empty
    std::string raw, conv, state, offset, appVal, range;
    shell::Colour panelBackground = shell::kColourButtonFace;
    shell::Colour convBackground = shell::kRgbSilver;
    bool offsetEnabled = false;
    bool checkEnabled = false;
    shell::Colour checkText = shell::kColourWindowText;
    std::string checkCaption = "Check";

    bool operator==(const IoCardPanel&) const = default;
};

// The card type that decides colours and texts: the byte found, or the one
// expected when diagnostic bit 2 is set and the byte found is 0 or 255.
uint32_t IoCardEffectiveType(const link::CARD_DATA& card);
// "0x" found byte, then " [" expected "]" when they differ.
std::string IoCardIdText(const link::CARD_DATA& card);
struct IoCardStatus {
    shell::Colour background = shell::kRgbSilver;
    std::string text;
};
IoCardStatus IoCardStatusOf(uint32_t diagBits);
// The status text, then "S/N: 0x...." on its own line for a card with a
// serial number.
std::string IoCardHint(const link::CARD_DATA& card);
// A limit in decimal with three, six or nine trailing zeros written as
// "K", "M" or "G": 4000 "4K", 20000000 "20M", 1200 stays "1200".
std::string IoShortNumber(int64_t value);
// "DIAG:" and the block: its first byte, then each 16-bit word.
std::string IoDiagText(const link::Bytes& block);

// Sets up the whole panel of `slot` from its record (an empty record
// disables it).
void IoCardSetUp(int slot, const link::CARD_DATA& card, bool connected, IoCardPanel& panel);
// The live fields (panel colour, raw, conv, state, aplVal), only while the
// panel is enabled.
void IoCardLive(int slot, const link::CARD_DATA& card, IoCardPanel& panel);

struct IoCardsView {
    std::array<IoCardPanel, kIoCardSlots> panels;
    std::string diag;
    uint64_t revision = 0;
};

struct IoCardsServices {
    // The input dialog: caption, prompt, text; true on OK with the typed text.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& text)>
        input;
};

class IoCardsPage {
  public:
    IoCardsPage(shell::Shell& shell, IoCardsServices services);

    shell::PageHooks Hooks();
    // Page enter: every panel set up from its slot's record.
    void Enter();
    // Every tick: the diagnostic block and the live fields of all slots.
    void Refresh();
    // Disconnected: every panel set up from an empty record.
    void Clear();

    // Clicks on a panel's fields.
    void ConvClicked(int slot);
    void OffsetClicked(int slot);
    void RangeClicked(int slot);

    const IoCardsView& View() const { return view_; }
    uint64_t Revision() const { return view_.revision; }

  private:
    bool LinkUp() const;
    bool Connected() const;
    void SetUp(int slot, const link::CARD_DATA& card);
    // After a click: the slot's panel set up again.
    void RefreshSlot(int slot);
    // Asks for one limit; false when cancelled or refused (`refused` then
    // tells which, and a note says why). A value beyond minimum..maximum
    // is limited to it, with a note.
    bool AskLimit(int slot, const char* which, int32_t current, int32_t minimum, int32_t maximum,
                  int32_t& value, bool& refused);
    void Changed() { ++view_.revision; }

    shell::Shell& shell_;
    IoCardsServices services_;
    IoCardsView view_;
};

}  // namespace mzt::pages
