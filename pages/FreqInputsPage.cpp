/*
 * Drives the frequency inputs page from the device thread. Enter reads the operating mode and
 * resets the live fields, then ShowParameters fills the seven bound edits, the A and B source
 * choosers and the visible groups from that mode. Cycle reads the six signals, both cards' status
 * and the input state into a copy of the view, and swaps the copy in only when something shown
 * differs. Every change raises the view's revision, which tells a widget to redraw. Source choices
 * and edits write to the device; a source choice then shows the parameters again.
 */
#include "pages/FreqInputsPage.h"

#include "common/ThreadRole.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"
#include "link/Signals.h"
#include "shell/Dictionary.h"

namespace mzt::pages {

using namespace mzt::link;

namespace {

// Read on Enter, and its value picks the groups: 0 shows A, 1 shows A and B, above 1 the
// quadrature group, and 3 also the track fields.
constexpr uint16_t kOperatingMode = 6070;
// Input A's fixed-value parameter; input B's is the next number, so SourceChosen writes kFixedA +
// input.
constexpr uint16_t kFixedA = 3600;
// The status bits that colour a group.
constexpr uint32_t kStatusMask = 0x17;

}  // namespace

uint16_t FreqEditParameter(int edit) {
    static constexpr std::array<uint16_t, kFreqEditCount> kParameters = {6050, 6051, 3600, 3601,
                                                                         6060, 6061, 6062};
    // Any index outside 0..kFreqEditCount-1 maps to 0, which the edit handlers treat as no
    // parameter and ignore.
    return edit >= 0 && edit < kFreqEditCount ? kParameters[static_cast<size_t>(edit)] : 0;
}

FreqInputsPage::FreqInputsPage(shell::Shell& shell) : shell_(shell), edits_(shell) {}

shell::PageHooks FreqInputsPage::Hooks() {
    shell::PageHooks hooks;
    hooks.enter = [this] { Enter(); };
    hooks.refreshAll = [this] { Enter(); };
    hooks.cycle = [this] { Cycle(); };
    hooks.clear = [this] { Clear(); };
    return hooks;
}

bool FreqInputsPage::LinkOpen() const {
    return shell_.Odi().Opened() && shell_.Odi().Connected();
}

void FreqInputsPage::Enter() {
    MZT_DEVICE_SIDE();
    if (!LinkOpen()) {
        return;
    }
    const Reply<PARM_DATA> mode = ParmRead(shell_.Odi(), kOperatingMode);
    // A failed read falls back to mode 0, which shows only group A.
    view_.mode = mode.Ok() ? mode.value : 0;
    view_.sourceItems = {shell::DictText(0x00200003, "Fixed value"),
                         shell::DictText(0x00200004, "Measuring input")};
    view_.live = {};
    view_.tracksOk.clear();
    view_.directionKnown.clear();
    view_.trackFields = view_.mode == 3;
    ShowParameters();
}

void FreqInputsPage::ShowParameters() {
    for (int e = 0; e < kFreqEditCount; ++e) {
        // The link is checked before each edit because each Show talks to the device; a drop stops
        // partway and skips the sources, the groups and the revision bump.
        if (!LinkOpen()) {
            return;
        }
        edits_.Show(FreqEditParameter(e), view_.edits[static_cast<size_t>(e)]);
    }
    for (int input = 0; input < 2; ++input) {
        const Reply<CARD_DATA> card = CardInfo(shell_.Odi(), static_cast<uint16_t>(input));
        if (card.Ok()) {
            // A negative fixed value on the card means the input measures. A failed card read
            // keeps the previous chooser item, yet fixedShown is still recomputed from it.
            view_.source[static_cast<size_t>(input)] =
                card.fixVal < 0 ? kFreqSourceMeasured : kFreqSourceFixed;
        }
        view_.fixedShown[static_cast<size_t>(input)] =
            view_.source[static_cast<size_t>(input)] == kFreqSourceFixed;
    }
    view_.groupQuad = view_.mode > 1;
    view_.groupA = view_.mode == 0 || view_.mode == 1;
    view_.groupB = view_.mode == 1;
    Changed();
}

void FreqInputsPage::Cycle() {
    MZT_DEVICE_SIDE();
    if (!LinkOpen() || shell_.StopRequested()) {
        return;
    }
    Odi& odi = shell_.Odi();
    // Works on a copy so the comparison below can tell whether anything shown moved; an unchanged
    // tick leaves the revision alone.
    FreqInputsView next = view_;
    const std::optional<std::vector<uint32_t>> values =
        SignalReadAll(odi, std::vector<uint32_t>(kFreqSignals.begin(), kFreqSignals.end()));
    // The first two signals, right and left, use a different format from the four frequency and
    // revolution values.
    for (size_t i = 0; i < next.live.size(); ++i) {
        // A short answer shows nothing rather than zeros.
        next.live[i] = !values
                           ? std::string()
                           : FormatValue(i < 2 ? 9901 : 9900, static_cast<int32_t>((*values)[i]));
    }
    const Reply<CARD_DATA> a = CardInfo(odi, 0);
    const Reply<CARD_DATA> b = CardInfo(odi, 1);
    const uint32_t statA = a.Ok() ? a.appStat & kStatusMask : 0;
    const uint32_t statB = b.Ok() ? b.appStat & kStatusMask : 0;
    next.colourA = StatusColourOf(statA);
    next.colourB = StatusColourOf(statB);
    // The quadrature group takes the union of both inputs' status bits, so 0x01 from A and 0x04
    // from B give 0x05.
    next.colourQuad = StatusColourOf(statA | statB);
    const Reply<INPUT_STATE> state = InputState(odi);
    // Without an input-state answer, both fields show empty rather than No.
    const auto yesNo = [&state](bool on) {
        if (!state.Ok()) {
            return std::string();
        }
        return on ? shell::DictText(0x00200005, "Yes") : shell::DictText(0x00200006, "No");
    };
    next.tracksOk = yesNo(state.tracksOk);
    next.directionKnown = yesNo(state.directionKnown);
    if (next.live != view_.live || next.colourA != view_.colourA || next.colourB != view_.colourB ||
        next.colourQuad != view_.colourQuad || next.tracksOk != view_.tracksOk ||
        next.directionKnown != view_.directionKnown) {
        view_ = next;
        Changed();
    }
}

void FreqInputsPage::Clear() {
    view_.live = {};
    view_.tracksOk.clear();
    view_.directionKnown.clear();
    view_.colourA = view_.colourB = view_.colourQuad = SlotStatusColour::kNormal;
    Changed();
}

void FreqInputsPage::SourceChosen(int input, int item) {
    if (input < 0 || input > 1 || !LinkOpen()) {
        return;
    }
    ParmWrite(shell_.Odi(), static_cast<uint16_t>(kFixedA + input), shell_.AccessLevel(),
              item == kFreqSourceFixed ? 0 : -1);
    ShowParameters();
}

void FreqInputsPage::EditTyped(int edit, const std::string& text) {
    // Storing typed text needs no link, unlike Enter and Escape, which talk to the device and
    // require it open.
    if (FreqEditParameter(edit) != 0) {
        edits_.Typed(view_.edits[static_cast<size_t>(edit)], text);
        Changed();
    }
}

void FreqInputsPage::EditEnter(int edit) {
    MZT_DEVICE_SIDE();
    if (FreqEditParameter(edit) != 0 && LinkOpen()) {
        edits_.Enter(FreqEditParameter(edit), view_.edits[static_cast<size_t>(edit)]);
        Changed();
    }
}

void FreqInputsPage::EditEscape(int edit) {
    if (FreqEditParameter(edit) != 0 && LinkOpen()) {
        edits_.Escape(FreqEditParameter(edit), view_.edits[static_cast<size_t>(edit)]);
        Changed();
    }
}

}  // namespace mzt::pages
