// The frequency inputs page over the simulated controller: groups by
// operating mode, the source choosers' writes, bound edits, live values,
// and the group colours from the slot status bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Sound.h"
#include "pages/FreqInputsPage.h"
#include "shell/PageTable.h"
#include "sim/SimCards.h"
#include "sim/SimParameters.h"

#include "shell_rig.h"

using namespace mzt;
using pages::FreqInputsPage;

namespace {

// The page is a default member initializer, so it is built after the ShellRig base and can take
// *shell.
struct FreqRig : shelltest::ShellRig {
    FreqInputsPage page{*shell};

    // The mode (parameter 6070) and the hooks are set before Start, and Enter runs only once the
    // link is up, so the page's first reads see the chosen mode.
    explicit FreqRig(int32_t mode) : ShellRig(1, true) {
        device.Parameters().Find(6070)->value = mode;
        shell->SetPageHooks(shell::kPageFreqInputs, page.Hooks());
        shell->Start();
        TickUntilConnected(3);
        page.Enter();
    }
    const pages::FreqInputsView& V() const { return page.View(); }
    // Counts parameter writes (command 0x50, sub 0x0002) to one parameter number in the
    // simulator's log; calling ClearLog before an action keeps earlier writes out of the count.
    size_t ParmWrites(uint16_t code) const {
        size_t n = 0;
        for (const sim::SimLogEntry& e : device.Log()) {
            n += e.cmd == 0x50 && e.sub == 0x0002 && e.Value("index") == code ? 1 : 0;
        }
        return n;
    }
};

}  // namespace

TEST(PagesFreqInputs, GroupsFollowTheOperatingMode) {
    struct Case {
        int32_t mode;
        bool a, b, quad, tracks;
    };
    // Mode 0 shows input A only, mode 1 shows A and B, mode 2 the quadrature group, and mode 3 the
    // quadrature group with its track fields. Each case builds its own rig because the mode is set
    // before connecting.
    const Case cases[] = {
        {0, true, false, false, false},
        {1, true, true, false, false},
        {2, false, false, true, false},
        {3, false, false, true, true},
    };
    for (const Case& c : cases) {
        FreqRig rig(c.mode);
        EXPECT_EQ(rig.V().groupA, c.a) << c.mode;
        EXPECT_EQ(rig.V().groupB, c.b) << c.mode;
        EXPECT_EQ(rig.V().groupQuad, c.quad) << c.mode;
        EXPECT_EQ(rig.V().trackFields, c.tracks) << c.mode;
    }
}

TEST(PagesFreqInputs, SourceChooserWritesTheFixedValueParameter) {
    FreqRig rig(1);
    // The simulator starts with both inputs measuring (-1).
    EXPECT_EQ(rig.V().source[0], pages::kFreqSourceMeasured);
    EXPECT_FALSE(rig.V().fixedShown[0]);
    EXPECT_EQ(rig.V().sourceItems, (std::vector<std::string>{"Fixed value", "Measuring input"}));

    rig.device.ClearLog();
    // Choosing a source writes the fixed-value parameter of that input, 3600 for input 0 and 3601
    // for input 1. A fixed value writes 0, and its edit then shows "0"; measuring writes -1.
    rig.page.SourceChosen(0, pages::kFreqSourceFixed);
    EXPECT_EQ(rig.ParmWrites(3600), 1u);
    EXPECT_EQ(rig.device.Parameters().Value(3600), 0);
    EXPECT_EQ(rig.V().source[0], pages::kFreqSourceFixed);
    EXPECT_TRUE(rig.V().fixedShown[0]);
    EXPECT_EQ(rig.V().edits[pages::kFreqFixedA].text, "0");

    rig.device.ClearLog();
    rig.page.SourceChosen(0, pages::kFreqSourceMeasured);
    EXPECT_EQ(rig.ParmWrites(3600), 1u);
    EXPECT_EQ(rig.device.Parameters().Value(3600), -1);
    EXPECT_FALSE(rig.V().fixedShown[0]);

    rig.device.ClearLog();
    rig.page.SourceChosen(1, pages::kFreqSourceFixed);
    EXPECT_EQ(rig.ParmWrites(3601), 1u);
    EXPECT_EQ(rig.ParmWrites(3600), 0u);
    EXPECT_TRUE(rig.V().fixedShown[1]);
}

TEST(PagesFreqInputs, GateTimeIsReadWithOneDecimal) {
    FreqRig rig(2);
    // Gate time uses code 6062 with one decimal, so the stored 10 shows "1.0" and the typed "2,5"
    // is stored as 25.
    EXPECT_EQ(rig.V().edits[pages::kFreqGateTime].text, "1.0");
    rig.page.EditTyped(pages::kFreqGateTime, "2,5");
    EXPECT_TRUE(rig.V().edits[pages::kFreqGateTime].changed);
    rig.page.EditEnter(pages::kFreqGateTime);
    EXPECT_EQ(rig.device.Parameters().Value(6062), 25);
    EXPECT_EQ(rig.V().edits[pages::kFreqGateTime].text, "2.5");
    EXPECT_FALSE(rig.V().edits[pages::kFreqGateTime].changed);
    rig.page.EditTyped(pages::kFreqPolesA, "7");
    // Escape drops the typed "7": the edit shows the device value again and nothing is written.
    rig.page.EditEscape(pages::kFreqPolesA);
    EXPECT_EQ(rig.V().edits[pages::kFreqPolesA].text, "2");
    EXPECT_EQ(rig.device.Parameters().Value(6050), 2);
}

TEST(PagesFreqInputs, LiveValuesAndTrackStates) {
    FreqRig rig(3);
    rig.device.Parameters().Find(3600)->value = 1000;  // A held at 1000 Hz
    rig.device.Parameters().Find(3601)->value = 500;
    rig.page.Cycle();
    const auto& live = rig.V().live;
    // Which of the first two live cells holds A's 1000 Hz depends on the simulated turning
    // direction at this moment, so the test asks the cards first.
    const bool right = rig.device.Cards().TurnsRight(rig.clock.NowMs());
    EXPECT_EQ(live[0], right ? "1000.0" : "0.0");
    EXPECT_EQ(live[1], right ? "0.0" : "1000.0");
    EXPECT_EQ(live[2], "1000");
    EXPECT_EQ(live[3], "500");
    EXPECT_EQ(live[4], "30000");  // 1000 Hz x 60 / 2 poles
    // 15000 is 500 Hz x 60 / 2 poles, computed the same way as for A.
    EXPECT_EQ(live[5], "15000");
    EXPECT_EQ(rig.V().tracksOk, "Yes");
    EXPECT_EQ(rig.V().directionKnown, "Yes");

    rig.device.Parameters().Find(3601)->value = 0;  // no pulses on track B
    rig.page.Cycle();
    EXPECT_EQ(rig.V().tracksOk, "No");

    // With the live read cut short, every live cell is emptied instead of keeping its old value.
    rig.wire.Faults().CutShort(0xC0, 0x00A3);
    rig.page.Cycle();
    for (const std::string& v : rig.V().live) {
        EXPECT_EQ(v, "");
    }
}

TEST(PagesFreqInputs, GroupColoursFromTheSlotStatus) {
    struct Case {
        uint8_t a, b;
        pages::SlotStatusColour colourA, colourB, quad;
    };
    using C = pages::SlotStatusColour;
    // In these cases the quadrature colour is the worse of A and B: orange or yellow wins over
    // normal, and red wins over yellow. 0x10 alone leaves A normal.
    const Case cases[] = {
        {0x06, 0x00, C::kOrange, C::kNormal, C::kOrange},
        {0x10, 0x00, C::kNormal, C::kNormal, C::kNormal},
        {0x04, 0x01, C::kYellow, C::kRed, C::kRed},
        {0x00, 0x04, C::kNormal, C::kYellow, C::kYellow},
    };
    FreqRig rig(1);
    for (const Case& c : cases) {
        // The rig is shared across cases, so slot 0's error count is zeroed each time to give
        // every case the same start.
        rig.device.Cards().slots[0].errors = 0;
        rig.device.Cards().slots[0].appStat = c.a;
        rig.device.Cards().slots[1].appStat = c.b;
        rig.page.Cycle();
        EXPECT_EQ(rig.V().colourA, c.colourA) << int{c.a};
        EXPECT_EQ(rig.V().colourB, c.colourB) << int{c.b};
        EXPECT_EQ(rig.V().colourQuad, c.quad) << int{c.a} << "|" << int{c.b};
    }
}

TEST(PagesFreqInputs, TypedTextThatIsNoValueWritesNothingInAnyEdit) {
    for (int edit = 0; edit < pages::kFreqEditCount; ++edit) {
        // "4294967297" is 2^32 + 1, beyond 32 bits; "12x" and "1-2" carry junk, and "" is empty.
        // Each edit and text pair gets a fresh rig in mode 3.
        for (const char* text : {"4294967297", "12x", "", "1-2"}) {
            SCOPED_TRACE(::testing::Message() << "edit " << edit << " \"" << text << "\"");
            FreqRig rig(3);
            const uint16_t number = pages::FreqEditParameter(edit);
            const int32_t before = rig.device.Parameters().Value(number);
            rig.device.ClearLog();
            // Sounds are cleared so the check below sees only the refusal sound from this Enter.
            rig.services.sounds.clear();
            rig.page.EditTyped(edit, text);
            rig.page.EditEnter(edit);
            EXPECT_EQ(rig.ParmWrites(number), 0u);
            EXPECT_EQ(rig.device.Parameters().Value(number), before);
            EXPECT_EQ(rig.services.sounds, std::vector<int>{common::SND_GLUCK});
            // A refused text also puts a note on the shell and leaves the edit unmarked.
            EXPECT_FALSE(rig.shell->View().note.empty());
            EXPECT_FALSE(rig.V().edits[static_cast<size_t>(edit)].changed);
        }
    }
}
