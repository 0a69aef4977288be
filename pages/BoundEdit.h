// A one-line edit bound to a device parameter, as the frequency input and
// current output pages use them. The parameter number is also the edit's
// value format code. Typing marks the edit as changed (red); Enter writes
// the typed value and shows what the device holds; Escape shows that again.
#pragma once

#include <cstdint>
#include <string>

#include "shell/Shell.h"

namespace mzt::pages {

struct BoundEditView {
    std::string text;
    bool changed = false;  // typed but not sent

    bool operator==(const BoundEditView&) const = default;
};

// Group background of a slot status byte: bit 0 red, else bit 1 orange,
// else bit 2 yellow, else the normal face colour (nullopt).
enum class SlotStatusColour { kNormal, kRed, kOrange, kYellow };
SlotStatusColour StatusColourOf(uint32_t appStat);
// The colour value, red in the lowest byte (0x0000FF red, 0x0080FF orange,
// 0x00FFFF yellow); 0 for the normal colour.
uint32_t StatusColourValue(SlotStatusColour colour);

class BoundEdits {
  public:
    explicit BoundEdits(shell::Shell& shell) : shell_(shell) {}

    // Shows the value the device holds, formatted by the parameter's format.
    void Show(uint16_t number, BoundEditView& edit);
    void Typed(BoundEditView& edit, const std::string& text);
    // Writes the typed text, read in the parameter's format, then shows the
    // value read back. An empty text, text that is no number of the format
    // and a value outside the page's range [minimum, maximum] or below the
    // parameter's minimum are refused: nothing is sent, the failure sound
    // plays and the note names the form and range. Above the parameter's
    // maximum its minimum goes out, with a note saying so.
    void Enter(uint16_t number, BoundEditView& edit, int64_t minimum = INT32_MIN,
               int64_t maximum = INT32_MAX);
    void Escape(uint16_t number, BoundEditView& edit) { Show(number, edit); }

  private:
    shell::Shell& shell_;
};

}  // namespace mzt::pages
