// The display page over the simulated controller: the LCD copy's pixels and
// colours, what entering reads (and that it writes nothing), the source
// choosers' writes, the labels, contrast and brightness, and the remote keys
// with their release when the page is left or the link was lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/DisplayPage.h"
#include "shell/PageTable.h"
#include "sim/SimDisplay.h"
#include "sim/SimParameters.h"
#include "tests/support/Frames.h"

#include "shell_rig.h"

using namespace mzt;
using mzt::test::Hex;
using pages::DisplayPage;

namespace {

int RowOf(const std::vector<pages::SourceEntry>& rows, const std::string& label) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].label == label) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

struct DisplayRig : shelltest::ShellRig {
    DisplayPage page{*shell};

    explicit DisplayRig(int32_t mode = 1) : ShellRig(1, true) {
        device.Parameters().Find(6070)->value = mode;
        shell->SetPageHooks(shell::kPageDisplay, page.Hooks());
        shell->Start();
        TickUntilConnected(3);
        device.ClearLog();
    }
    int32_t& Param(uint16_t number) { return device.Parameters().Find(number)->value; }
    // Requests of cmd/sub in the order sent, as payloads.
    std::vector<link::Bytes> Sent(uint8_t cmd, uint16_t sub) const {
        std::vector<link::Bytes> out;
        for (const sim::SimLogEntry& e : device.Log()) {
            if (e.cmd == cmd && e.sub == sub) {
                out.push_back(e.payload);
            }
        }
        return out;
    }
    // Parameter writes in order: number and value.
    std::vector<std::pair<int64_t, int64_t>> ParameterWrites() const {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const sim::SimLogEntry& e : device.Log()) {
            if (e.cmd == 0x50 && e.sub == 0x0002) {
                out.emplace_back(e.Find("index")->value, e.Find("value")->value);
            }
        }
        return out;
    }
};

}  // namespace

TEST(PagesDisplayLcd, ScreenPixelsFromAFrameBuffer) {
    // All dark but LCD pixel (0, 0) (page 0, column 0, bit 0) and pixel
    // (3, 15) (page 1, column 3, bit 7).
    std::string frame(pages::kLcdFrameSize, '\xFF');
    frame[0] = '\xFE';
    frame[128 + 3] = '\x7F';
    struct Case {
        int sx, sy;
        bool inverted;
        uint32_t colour;
    };
    const Case cases[] = {
        {0, 0, false, 0x00FF00},
        {1, 0, false, 0x00FF00},
        {0, 1, false, 0x00FF00},
        {1, 1, false, 0x00BF00},  // the lower right pixel of a block at 75 %
        {2, 0, false, 0x008000},
        {0, 2, false, 0x008000},
        {6, 30, false, 0x00FF00},
        {7, 31, false, 0x00BF00},
        {6, 28, false, 0x008000},
        {255, 127, false, 0x008000},
        // A negative brightness: dark pixels on light green.
        {0, 0, true, 0x008000},
        {1, 1, true, 0x006000},
        {2, 0, true, 0x00FF00},
        {7, 31, true, 0x006000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pages::LcdScreenColour(frame, c.inverted, c.sx, c.sy), c.colour)
            << c.sx << "," << c.sy << (c.inverted ? " inverted" : "");
    }
    const std::vector<uint32_t> screen = pages::LcdScreen(frame, false);
    ASSERT_EQ(screen.size(), 256u * 128u);
    EXPECT_EQ(screen[0], 0x00FF00u);
    EXPECT_EQ(screen[31 * 256 + 7], 0x00BF00u);
    EXPECT_EQ(screen[31 * 256 + 9], 0x008000u);
    // Where a frame has no byte, the pixel is dark.
    EXPECT_EQ(pages::LcdScreenColour(std::string(10, '\0'), false, 40, 0), 0x008000u);
    EXPECT_EQ(pages::LcdScreenColour(std::string(10, '\0'), false, 18, 0), 0x00FF00u);
}

TEST(PagesDisplaySources, RowsAndLabelFieldsByMode) {
    // The rotation directions never show on a line; the moves do.
    const std::vector<pages::SourceEntry> quad = pages::DisplaySources(2);
    std::vector<std::string> labels;
    for (const auto& r : quad) {
        labels.push_back(r.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Inactive", "Rotation", "Move cw", "Move ccw"}));
    struct Case {
        int32_t mode;
        bool active;
        std::array<bool, 4> shown;
    };
    const Case cases[] = {
        {0, true, {true, false, false, false}},   {1, true, {true, false, false, false}},
        {2, true, {false, true, true, true}},     {3, true, {false, true, true, true}},
        {2, false, {false, false, false, false}}, {1, false, {false, false, false, false}},
        {7, true, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pages::DisplayLabelsShown(c.mode, c.active), c.shown) << c.mode << c.active;
    }
    EXPECT_FALSE(pages::DisplayLineActive(0x401A0060));
    EXPECT_FALSE(pages::DisplayLineActive(0xC01A0060));
    EXPECT_TRUE(pages::DisplayLineActive(0x401A0030));
}

TEST(PagesDisplay, EnterReadsThePictureWithHoldAndWritesNothing) {
    DisplayRig rig(1);
    rig.page.Enter();
    const auto& v = rig.page.View();
    EXPECT_EQ(rig.Logged(0x50, 0x0002), 0u);
    EXPECT_EQ(rig.Logged(0xC0, 0x00E3), 0u);
    EXPECT_EQ(rig.Logged(0xC0, 0x00C1), 0u);
    EXPECT_EQ(rig.Sent(0x09, 0x0080), (std::vector<link::Bytes>{Hex("00 00"), Hex("01 00")}));
    EXPECT_EQ(rig.Logged(0x09, 0x0082), 8u);
    // The hold comes before the first page and is let go after the last.
    const auto& log = rig.device.Log();
    size_t hold = 0, release = 0, firstPage = 0, lastPage = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].cmd == 0x09 && log[i].sub == 0x0080) {
            (hold == 0 ? hold : release) = i + 1;
        }
        if (log[i].cmd == 0x09 && log[i].sub == 0x0082) {
            firstPage = firstPage == 0 ? i + 1 : firstPage;
            lastPage = i + 1;
        }
    }
    EXPECT_LT(hold, firstPage);
    EXPECT_GT(release, lastPage);
    EXPECT_EQ(v.frame, rig.device.Display().Frame(rig.clock.NowMs()));
    EXPECT_EQ(v.activity, 0x808080u);

    // The device's settings: FreqA and RpmA, the labels, both sliders.
    const int freqA = RowOf(rig.page.SourceRows(), "FreqA");
    const int rpmA = RowOf(rig.page.SourceRows(), "RpmA");
    EXPECT_EQ(v.lines[0].source, freqA);
    EXPECT_EQ(v.lines[1].source, rpmA);
    EXPECT_EQ(v.lines[0].unit, "Hz");
    EXPECT_EQ(v.lines[1].unit, "rpm");
    EXPECT_TRUE(v.lines[0].shown);
    EXPECT_EQ(v.labels[0].text, "Pump 7");
    EXPECT_EQ(v.labelShown, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_TRUE(v.contrast.known);
    EXPECT_EQ(v.contrast.text, "(32)");
    EXPECT_EQ(v.contrast.position, 63 + 0 - 32);
    EXPECT_FALSE(v.inverted);
}

TEST(PagesDisplay, ChoosingASourceWritesCodeFormatAndUnit) {
    struct Case {
        const char* label;
        int line;
        std::vector<std::pair<int64_t, int64_t>> writes;
    };
    const Case cases[] = {
        {"FreqA", 0, {{6080, 0x401A0030}, {6081, 0x100}, {6082, 0x487AA6}}},
        {"Inactive", 0, {{6080, 0x401A0060}, {6081, 0}, {6082, 0xFEFEFE}}},
        {"Freq_(A/B)", 1, {{6090, 0x401A0055}, {6091, 0x103}, {6092, 0x202020}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DisplayRig rig(1);
        rig.Param(6080) = 0x401A0032;  // start from another source
        rig.page.Enter();
        rig.device.ClearLog();
        const int item = RowOf(rig.page.SourceRows(), c.label);
        ASSERT_GE(item, 0);
        rig.page.SourceChosen(c.line, item);
        EXPECT_EQ(rig.ParameterWrites(), c.writes);
        EXPECT_EQ(rig.page.View().lines[static_cast<size_t>(c.line)].source, item);
        EXPECT_EQ(rig.page.View().lines[static_cast<size_t>(c.line)].shown, item != 0);
    }
}

TEST(PagesDisplay, QuadratureModeShowsTheAliases) {
    DisplayRig rig(2);
    rig.Param(6080) = 0x401A0040;  // Rotation
    rig.Param(6090) = 0x401A0060;
    rig.page.Enter();
    const auto& v = rig.page.View();
    EXPECT_EQ(v.labelShown, (std::array<bool, 4>{false, true, true, true}));
    EXPECT_TRUE(v.lines[0].shown);
    EXPECT_FALSE(v.lines[1].shown);
    EXPECT_EQ(v.lines[0].format, 9901);

    rig.page.SourceChosen(0, RowOf(rig.page.SourceRows(), "Inactive"));
    EXPECT_EQ(rig.page.View().labelShown, (std::array<bool, 4>{false, false, false, false}));
}

TEST(PagesDisplay, LabelsAreWrittenTenWideAndReadBack) {
    DisplayRig rig(1);
    rig.page.Enter();
    rig.device.ClearLog();
    rig.page.LabelTyped(0, "ABC");
    EXPECT_TRUE(rig.page.View().labels[0].changed);
    rig.page.LabelEnter(0);
    EXPECT_EQ(rig.Sent(0xC0, 0x00E3), (std::vector<link::Bytes>{Hex("00 00") + "ABC       "}));
    EXPECT_EQ(rig.page.View().labels[0].text, "ABC");
    EXPECT_FALSE(rig.page.View().labels[0].changed);
    EXPECT_EQ(rig.device.Display().labels[0], "ABC       ");
    EXPECT_EQ(rig.LastSound(), shell::kSndDida);
    // A text beyond ten characters goes cut; the device holds the cut text.
    rig.page.LabelTyped(1, "Anticlockwise");
    rig.page.LabelEnter(1);
    EXPECT_EQ(rig.page.View().labels[1].text, "Anticlockw");
    EXPECT_EQ(rig.LastSound(), shell::kSndDida);
    // A device that keeps its old text is no success.
    rig.wire.Faults().Refuse(0xC0, 0x00E3);
    rig.page.LabelTyped(2, "Halt");
    rig.page.LabelEnter(2);
    EXPECT_EQ(rig.page.View().labels[2].text, "Stop");
    EXPECT_EQ(rig.LastSound(), shell::kSndGluck);

    // Escape shows the device's text again and sends nothing.
    rig.page.LabelTyped(3, "Rechts-Lauf");
    rig.page.LabelEscape(3);
    EXPECT_EQ(rig.page.View().labels[3].text, "Right");
    EXPECT_FALSE(rig.page.View().labels[3].changed);
    EXPECT_EQ(rig.Logged(0xC0, 0x00E3), 3u);
}

TEST(PagesDisplay, ContrastAndBrightnessSliders) {
    DisplayRig rig(1);
    rig.page.Enter();
    rig.device.ClearLog();
    rig.page.SetContrast(32);  // what the device holds: nothing to send
    EXPECT_EQ(rig.Logged(0x50, 0x0002), 0u);
    rig.page.ContrastMoved(3);  // near the top: a high contrast
    EXPECT_EQ(rig.ParameterWrites(), (std::vector<std::pair<int64_t, int64_t>>{{3020, 60}}));
    EXPECT_EQ(rig.Param(3020), 60);
    EXPECT_EQ(rig.page.View().contrast.text, "(60)");
    EXPECT_EQ(rig.page.View().contrast.position, 3);
    rig.page.SetContrast(500);  // limited to the range
    EXPECT_EQ(rig.Param(3020), 63);
    EXPECT_EQ(rig.page.View().contrast.position, 0);

    rig.page.SetBrightness(-40);
    EXPECT_EQ(rig.Param(3021), -40);
    EXPECT_TRUE(rig.page.View().inverted);
    EXPECT_EQ(rig.page.View().brightness.position, 100 + -100 - -40);
    rig.page.BrightnessMoved(-100);  // the top end: the largest value
    EXPECT_EQ(rig.Param(3021), 100);
    EXPECT_FALSE(rig.page.View().inverted);
}

TEST(PagesDisplay, RemoteKeysAreHeldAndReleased) {
    DisplayRig rig(1);
    rig.shell->ShowPage(shell::kPageDisplay, true);
    ASSERT_EQ(rig.Logged(0x09, 0x0082), 8u);  // entered
    rig.page.KeyDown(0);                      // ESC
    rig.page.KeyDown(1);                      // INC
    rig.page.KeyDown(1);                      // already held: nothing new
    EXPECT_EQ(rig.device.Display().keysHeld, 0x03);
    rig.page.KeyUp(0);
    EXPECT_EQ(rig.Sent(0xC0, 0x00C1), (std::vector<link::Bytes>{Hex("01"), Hex("03"), Hex("02")}));
    // The device shows the held key on its indicator.
    rig.page.Cycle();
    EXPECT_EQ(rig.page.View().keyState & 0x02, 0x02);

    // Leaving the page lets go of INC.
    rig.shell->ShowPage(shell::kPageSystem, true);
    EXPECT_EQ(rig.Sent(0xC0, 0x00C1).back(), Hex("00"));
    EXPECT_EQ(rig.device.Display().keysHeld, 0);
    EXPECT_EQ(rig.page.View().remoteKeys, 0);
    // Nothing is held, so nothing more goes out.
    const size_t sent = rig.Logged(0xC0, 0x00C1);
    rig.page.ReleaseKeys();
    EXPECT_EQ(rig.Logged(0xC0, 0x00C1), sent);
}

TEST(PagesDisplay, AKeyHeldWhenTheLinkWentDownIsReleasedOnceItIsBack) {
    DisplayRig rig(1);
    rig.page.Enter();
    rig.page.KeyDown(2);
    ASSERT_EQ(rig.device.Display().keysHeld, 0x04);
    rig.wire.Faults().silent = true;
    rig.page.KeyUp(2);  // lost
    EXPECT_FALSE(rig.odi.Connected());
    rig.page.Clear();
    EXPECT_EQ(rig.device.Display().keysHeld, 0x04);
    rig.wire.Faults().silent = false;
    rig.odi.SetConnected(true);
    rig.device.ClearLog();
    rig.page.Cycle();
    EXPECT_EQ(rig.Sent(0xC0, 0x00C1), (std::vector<link::Bytes>{Hex("00")}));
    EXPECT_EQ(rig.device.Display().keysHeld, 0);
}

TEST(PagesDisplay, RefreshShowsValuesAndReadsAChangedPictureWithoutHold) {
    DisplayRig rig(1);
    rig.page.Enter();
    rig.device.ClearLog();
    rig.clock.AdvanceMs(1500);
    rig.page.Cycle();
    const auto& v = rig.page.View();
    EXPECT_FALSE(v.lines[0].value.empty());
    EXPECT_EQ(rig.Logged(0x50, 0x0001), 2u);  // both sources read anew
    EXPECT_EQ(rig.Logged(0xC0, 0x00A3), 1u);
    EXPECT_EQ(rig.Logged(0x09, 0x0012), 1u);
    EXPECT_EQ(rig.Logged(0x09, 0x0080), 0u);
    EXPECT_EQ(rig.Logged(0xC0, 0x00C0), 1u);
    EXPECT_EQ(v.frame, rig.device.Display().Frame(rig.clock.NowMs()));
    // A frame that did not change is not read again.
    rig.device.ClearLog();
    rig.page.Cycle();
    EXPECT_EQ(rig.Logged(0x09, 0x0082), 0u);
}

TEST(PagesDisplay, AShortLcdPageAnswerIsPadded) {
    DisplayRig rig(1);
    rig.wire.Faults().CutShort(0x09, 0x0082);
    rig.page.Enter();
    const std::string& frame = rig.page.View().frame;
    ASSERT_EQ(frame.size(), 1024u);
    const link::Bytes whole = rig.device.Display().Frame(rig.clock.NowMs());
    for (size_t page = 0; page < 8; ++page) {
        EXPECT_EQ(frame.substr(page * 128, 127), whole.substr(page * 128, 127));
        EXPECT_EQ(frame[page * 128 + 127], '\0');
    }
}

TEST(PagesDisplay, ARefusedPageKeepsTheLastPicture) {
    DisplayRig rig(1);
    rig.page.Enter();
    const std::string before = rig.page.View().frame;
    ASSERT_EQ(before.size(), 1024u);
    rig.clock.AdvanceMs(3000);  // the uptime on the LCD moves on
    rig.wire.Faults().Refuse(0x09, 0x0082);
    rig.page.Cycle();
    ASSERT_GE(rig.Logged(0x09, 0x0082), 1u);
    EXPECT_EQ(rig.page.View().frame, before);  // never a blank or half picture
    EXPECT_EQ(rig.page.View().activity, 0x808080u);

    // Entering clears the copy; the hold is let go even though the read failed.
    rig.device.ClearLog();
    rig.page.Enter();
    EXPECT_TRUE(rig.page.View().frame.empty());
    EXPECT_EQ(rig.Sent(0x09, 0x0080), (std::vector<link::Bytes>{Hex("00 00"), Hex("01 00")}));
}
