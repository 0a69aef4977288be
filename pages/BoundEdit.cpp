/*
 * Ties one-line edits to device parameters through a ParameterAccess built from the shell for each
 * call. Show reads and formats the value, and Typed marks the edit as changed. Enter writes the
 * typed text and then calls Show, so the edit ends on the device's value with changed cleared.
 * Also maps slot status bits to background colours.
 */
#include "pages/BoundEdit.h"

#include "common/Sound.h"
#include "link/ParameterAccess.h"
#include "link/Signals.h"

namespace mzt::pages {

namespace {

ParameterAccess AccessFor(shell::Shell& shell) {
    return ParameterAccess(
        shell.Odi(), shell.UserLevel(), [&shell](int sound) { shell.PlaySound(sound); },
        [&shell](const std::string& line) { shell.LogLine(line); });
}

}  // namespace

// The bits are tested from lowest to highest, so the lowest set bit wins. For example, appStat
// 0x06 gives orange, not yellow.
SlotStatusColour StatusColourOf(uint32_t appStat) {
    if ((appStat & 0x01) != 0) {
        return SlotStatusColour::kRed;
    }
    if ((appStat & 0x02) != 0) {
        return SlotStatusColour::kOrange;
    }
    if ((appStat & 0x04) != 0) {
        return SlotStatusColour::kYellow;
    }
    return SlotStatusColour::kNormal;
}

uint32_t StatusColourValue(SlotStatusColour colour) {
    switch (colour) {
        case SlotStatusColour::kRed:
            return 0x0000FF;
        case SlotStatusColour::kOrange:
            return 0x0080FF;
        case SlotStatusColour::kYellow:
            return 0x00FFFF;
        case SlotStatusColour::kNormal:
            break;
    }
    return 0;
}

void BoundEdits::Show(uint16_t number, BoundEditView& edit) {
    ParameterAccess access = AccessFor(shell_);
    const link::Reply<link::PARM_DATA> p = access.ReadParameter(number);
    // A failed or short read shows nothing rather than a 0 the device never sent.
    edit.text = p.Ok() ? FormatValue(number, p.value) : std::string();
    edit.changed = false;
}

void BoundEdits::Typed(BoundEditView& edit, const std::string& text) {
    edit.text = text;
    edit.changed = true;
}

void BoundEdits::Enter(uint16_t number, BoundEditView& edit, int64_t minimum, int64_t maximum) {
    common::NumberField field = ValueField(number);
    field.minimum = minimum;
    field.maximum = maximum;
    const TypedWrite written = AccessFor(shell_).WriteTypedParameter(number, edit.text, field);
    if (!written.note.empty()) {
        shell_.ShowNote(written.note);
    }
    // The read-back runs whether the write was refused or not, so refused text never stays in the
    // edit.
    Show(number, edit);
}

}  // namespace mzt::pages
