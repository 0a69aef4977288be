/*
 * Checks the shell's page table and the pure functions that turn device status into tab colours
 * and into tab visibility. Status bytes pass through ModuleByteOfSlot, SlotPairTabState and
 * TabStateOfModule to a tab state, and TabStateColour maps that state to a colour. StatusTabStates
 * combines these for all pages from a StatusView, sixteen slot words decoded by SlotWordsOfBlock,
 * and a limit block read by LimitTabStates. TabsForDevice, TourTabs and PageNeeds decide which
 * tabs a device shows from its model, hardware id, module bytes, connection, expert mode and user
 * level. Every test is table-driven and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "shell/PageTable.h"

namespace mzt::shell {
namespace {

TEST(ShellPageTable, PagesTabsAndHooks) {
    // Entry p is the tab name expected for page p. The list is in page-number order, not refresh
    // order.
    const std::array<const char*, kPageCount> tabs = {
        "TS_RDV0",  "TS_RDV4",   "TS_RDV1",    "TS_RDV3", "TS_RDV2A",  "TS_RDV2B", "TS_RDV2C",
        "TS_RDV2D", "TS_RDV5",   "TS_IOCards", "TS_Parm", "TS_Errors", "TS_FBus",  "TS_CardSlot",
        "TS_CSub",  "TS_SDCard", "TS_Dgrt",    "TS_Lmts", "TS_LMux"};
    // Each table entry sits at the index of its own page, so PageTable()[p] works as a lookup by
    // page number.
    for (int p = 0; p < kPageCount; ++p) {
        EXPECT_EQ(PageTable()[static_cast<size_t>(p)].page, p);
        EXPECT_EQ(PageTabName(p), tabs[static_cast<size_t>(p)]);
    }
    // Page numbers out of range on either side give an empty name rather than failing; 19 is one
    // past the last page.
    EXPECT_EQ(PageTabName(-1), "");
    EXPECT_EQ(PageTabName(19), "");

    // Only pages 10, 12, 14, 15 and 17 may have a leave hook, so the whole set is compared at once
    // rather than page by page.
    std::set<int> leave;
    for (const PageInfo& info : PageTable()) {
        if (info.hasLeave) {
            leave.insert(info.page);
        }
        // Each of these hook flags is set on all pages but one: enter is missing only on the
        // card-slot page, refresh-all only on the parameter page, and cycle only on the welcome
        // page.
        EXPECT_EQ(info.hasEnter, info.page != kPageCardSlot) << info.page;
        EXPECT_EQ(info.hasRefreshAll, info.page != kPageParm) << info.page;
        EXPECT_EQ(info.hasCycle, info.page != kPageWelcome) << info.page;
    }
    EXPECT_EQ(leave, (std::set<int>{10, 12, 14, 15, 17}));

    // The refresh order names every page once.
    std::set<int> order(kRefreshOrder.begin(), kRefreshOrder.end());
    // With the set's size equal to the page count and its ends at 0 and 18, the set holds exactly
    // the pages 0 to 18.
    EXPECT_EQ(order.size(), static_cast<size_t>(kPageCount));
    EXPECT_EQ(*order.begin(), 0);
    EXPECT_EQ(*order.rbegin(), 18);
}

// The cases show the rule. Bit 1 must be set for any colour. With bit 1 set, bit 7 gives silver
// over everything else, otherwise bit 0 gives red, otherwise bit 4 gives orange. Without bit 1
// (0x80, 0x10, 0x01, 0x00) the tab stays normal, and so does 0x02 alone.
TEST(ShellTabState, ModuleByteToState) {
    const std::vector<std::pair<uint8_t, int>> cases = {
        {0x83, kTabSilver}, {0x82, kTabSilver}, {0xFF, kTabSilver}, {0x03, kTabRed},
        {0x13, kTabRed},    {0x12, kTabOrange}, {0x02, kTabNormal}, {0x00, kTabNormal},
        {0x80, kTabNormal}, {0x10, kTabNormal}, {0x01, kTabNormal}, {0x93, kTabSilver},
    };
    for (const auto& [b, state] : cases) {
        EXPECT_EQ(TabStateOfModule(b), state) << std::hex << int{b};
    }
}

// The result always has bit 1 set, so an installed slot counts as present. Word bit 0 or bit 10
// sets bit 0, and bit 11 or bit 12 sets bit 4. 0xE3FE shows that every other bit of the word is
// ignored.
TEST(ShellTabState, SlotWordToModuleByte) {
    const std::vector<std::pair<uint16_t, uint8_t>> cases = {
        {0x0000, 0x02},                                                  // present, fine
        {0x0001, 0x03},                                                  // bit 0 carried
        {0x0400, 0x03},                                                  // bit 10: fault
        {0x0800, 0x12},                                                  // bit 11 gives bit 4
        {0x1000, 0x12},                                                  // bit 12 shifted to bit 4
        {0x1801, 0x13}, {0x0C00, 0x13}, {0x1400, 0x13}, {0xE3FE, 0x02},  // other bits do not count
    };
    for (const auto& [w, b] : cases) {
        EXPECT_EQ(ModuleByteOfSlot(w), b) << std::hex << w;
    }
}

// Both module bytes are or-ed before TabStateOfModule. So a slot alone gives the state of its own
// byte: 0x0001 becomes 0x03, and 0x02 | 0x03 is red.
TEST(ShellTabState, SlotPairsCombineBeforeTheState) {
    EXPECT_EQ(SlotPairTabState(0x0000, 0x0000), kTabNormal);
    EXPECT_EQ(SlotPairTabState(0x0000, 0x0001), kTabRed);
    EXPECT_EQ(SlotPairTabState(0x1000, 0x0000), kTabOrange);
    // Orange in one slot and a fault in the other: red wins via the or-ed byte.
    EXPECT_EQ(SlotPairTabState(0x1000, 0x0400), kTabRed);
}

// States 0 to 4 map to fixed colour values, with state 0 mapped to the system button-face colour.
// State 5 and state -1 both give 0x00FFFF, so that negative state does not fall back to button
// face.
TEST(ShellTabState, Colours) {
    EXPECT_EQ(TabStateColour(0), kColourButtonFace);
    EXPECT_EQ(TabStateColour(1), 0x0000FFu);
    EXPECT_EQ(TabStateColour(2), 0x0080FFu);
    EXPECT_EQ(TabStateColour(3), 0xC0C0C0u);
    EXPECT_EQ(TabStateColour(4), 0x00FF00u);
    EXPECT_EQ(TabStateColour(5), 0x00FFFFu);
    EXPECT_EQ(TabStateColour(-1), 0x00FFFFu);
    EXPECT_TRUE(IsSystemColour(kColourButtonFace));
}

// The limit 2000 is inclusive, and a negative code counts as no error.
TEST(ShellTabState, ErrorsTabTurnsRedFromCode2000) {
    EXPECT_EQ(ErrorsTabState(1999), kTabNormal);
    EXPECT_EQ(ErrorsTabState(2000), kTabRed);
    EXPECT_EQ(ErrorsTabState(12000), kTabRed);
    EXPECT_EQ(ErrorsTabState(-1), kTabNormal);
}

TEST(ShellTabState, BlocksThreeAndEighteen) {
    std::string block3(33, '\0');
    block3[0] = '\x55';  // skipped
    block3[1] = '\x01';
    block3[2] = '\x10';  // slot 0 = 0x1001
    block3[31] = '\x34';
    block3[32] = '\x12';  // slot 15 = 0x1234
    // The first byte is skipped, and sixteen little-endian 16-bit words are read from bytes 1 to
    // 32, which is why the block is 33 bytes long. For example, bytes 0x01 and 0x10 give 0x1001.
    const auto words = SlotWordsOfBlock(block3);
    EXPECT_EQ(words[0], 0x1001);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[15], 0x1234);
    // A short block: what is missing reads as zero; a half word too.
    const auto shortWords = SlotWordsOfBlock(std::string("\x00\x02\x00\x07", 4));
    EXPECT_EQ(shortWords[0], 0x0002);
    EXPECT_EQ(shortWords[1], 0);

    // The first byte is skipped here too, then bit 7 of each of the next four bytes decides: 0x80
    // and 0xC0 give green, while 0x7F and 0x00 give normal.
    EXPECT_EQ(LimitTabStates(std::string("\xFF\x80\x7F\x00\xC0", 5)),
              (std::array<int, 4>{kTabGreen, kTabNormal, kTabNormal, kTabGreen}));
    // Only one byte follows the skipped one, so the three missing limits read as normal.
    EXPECT_EQ(LimitTabStates(std::string("\x00\x80", 2)),
              (std::array<int, 4>{kTabGreen, kTabNormal, kTabNormal, kTabNormal}));
    // An empty block gives an all-zero array.
    EXPECT_EQ(LimitTabStates(""), (std::array<int, 4>{}));
}

TEST(ShellTabState, StatusRefreshSetsTheModuleTabs) {
    StatusView st;
    st.errorCode = 2100;
    st.ioCardState = 0x03;       // red, needs the slot words
    st.fieldbusState = 0x12;     // orange
    st.commSubState = 0x83;      // silver, also the system tab
    st.sdCardState = 0x02;       // normal
    st.dgrtState = 0x13;         // red
    st.limitatorState = 0x82;    // silver
    st.multiplexerState = 0x12;  // orange
    std::array<uint16_t, 16> slots{};
    // Slot 1's 0x1000 becomes module byte 0x12, which is orange, and slot 8's 0x0400 becomes 0x03,
    // which is red. These two slots feed pages 2 and 3.
    slots[1] = 0x1000;  // frequency inputs orange
    slots[8] = 0x0400;  // current outputs red
    // After the skipped first byte, 0x80, 0x00, 0x80 and 0x00 make pages 4 to 7 green, normal,
    // green and normal.
    const std::string block18("\x00\x80\x00\x80\x00", 5);

    // Only pages with a source get a state, so pages 1, 8, 10 and 13 stay empty. The communication
    // sub-module byte colours both page 0 and page 14, and error code 2100 turns page 11 red.
    TabStates t = StatusTabStates(st, slots, block18);
    const std::array<std::optional<int>, kPageCount> expected = {
        kTabSilver,                                       // 0 system (communication sub-module)
        std::nullopt,                                     // 1
        kTabOrange,   kTabRed,                            // 2 frequency inputs, 3 current outputs
        kTabGreen,    kTabNormal, kTabGreen, kTabNormal,  // 4..7
        std::nullopt,                                     // 8
        kTabRed,                                          // 9 I/O cards
        std::nullopt,                                     // 10
        kTabRed,                                          // 11 errors
        kTabOrange,                                       // 12 fieldbus
        std::nullopt,                                     // 13
        kTabSilver,                                       // 14 communication sub-module
        kTabNormal,                                       // 15 SD card
        kTabRed,                                          // 16 DGRT
        kTabSilver,                                       // 17 limitators
        kTabOrange,                                       // 18 multiplexer
    };
    EXPECT_EQ(t, expected);

    // Without bit 0 or 4 of the I/O card state the slot tabs are cleared.
    st.ioCardState = 0x02;
    // When the I/O card byte does not call for slot words, the slot pages are set to normal rather
    // than left empty.
    t = StatusTabStates(st, slots, block18);
    EXPECT_EQ(t[kPageFreqInputs], kTabNormal);
    EXPECT_EQ(t[kPageCurrentOutputs], kTabNormal);
    // Slot words are wanted only for bit 0 or bit 4, so a caller can skip reading the slot block
    // otherwise.
    EXPECT_FALSE(NeedsSlotWords(0x02));
    EXPECT_TRUE(NeedsSlotWords(0x01));
    EXPECT_TRUE(NeedsSlotWords(0x10));
}

// One row of the visibility table: the inputs to TabsForDevice, a moduleBits value copied into
// every module field, and the expected shown pages and ethernet-panel flag.
struct TabsCase {
    const char* name;
    int model;
    uint32_t hardwareId;
    uint8_t moduleBits;  // given to every module state
    bool connected;
    bool expert;
    int userLevel;
    std::set<int> shown;
    bool ethernet;
};

// Model 7710 with a hardware id whose high half is 0x8008 shows pages 0 to 7, whatever the low
// half is. A present module byte (0x02) adds page 12 without expert mode. Expert mode adds pages
// 9, 10, 13, 14, 15, 17 and 18, and page 11 also needs level 1. Page 16 appears in no row.
TEST(ShellTabsForDevice, WhichTabsExist) {
    const std::set<int> rdv = {0, 1, 2, 3, 4, 5, 6, 7};
    // Both sets are taken by value, so the shared rdv set is copied and never changed by a row.
    auto with = [](std::set<int> a, std::set<int> b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    const std::vector<TabsCase> cases = {
        {"no device", 0, 0, 0, false, false, 0, {}, false},
        {"no device, expert", 0, 0, 0x06, false, true, 1, {}, false},
        {"RDV device", 7710, 0x80080001, 0, true, false, 0, rdv, false},
        {"other hardware high half", 7710, 0x80070001, 0, true, false, 0, {}, false},
        {"other model", 7711, 0x80080001, 0, true, false, 0, {}, false},
        {"ordinary installation with fieldbus", 7710, 0x80080000, 0x02, true, false, 0,
         with(rdv, {12}), false},
        {"expert, level 0", 7710, 0x80080000, 0x02, true, true, 0,
         with(rdv, {9, 10, 12, 13, 14, 15, 17, 18}), false},
        {"expert, level 1: errors tab", 7710, 0x80080000, 0x02, true, true, 1,
         with(rdv, {9, 10, 11, 12, 13, 14, 15, 17, 18}), false},
        {"expert, modules absent", 7710, 0x80080000, 0x04, true, true, 1,
         with(rdv, {9, 10, 11, 13}), true},
        {"expert, ethernet panels",
         5,
         0,
         0x06,
         true,
         true,
         1,
         {9, 10, 11, 12, 13, 14, 15, 17, 18},
         true},
        {"expert, disconnected keeps the model tabs",
         5,
         0,
         0x06,
         false,
         true,
         3,
         {12, 13, 17, 18},
         false},
    };
    for (const TabsCase& c : cases) {
        SCOPED_TRACE(c.name);
        StatusView st;
        // The chained assignment gives all seven module bytes one value, so a row here cannot
        // single out a module.
        st.fieldbusState = st.commSubState = st.sdCardState = st.limitatorState =
            st.multiplexerState = st.dgrtState = st.ioCardState = c.moduleBits;
        TabVisibility v =
            TabsForDevice(c.model, c.hardwareId, st, c.connected, c.expert, c.userLevel);
        std::set<int> shown;
        // The shown flags become a set of page numbers, so that each row compares as a whole.
        for (int p = 0; p < kPageCount; ++p) {
            if (v.shown[static_cast<size_t>(p)]) {
                shown.insert(p);
            }
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(v.ethernetPanels, c.ethernet);
    }
}

// Model 1 with hardware id 0 has no device pages. In expert mode at level 0, each of these five
// fields set to 0x02 on its own must show its own tab and none of the other four.
TEST(ShellTabsForDevice, EachModuleBitShowsOnlyItsTab) {
    struct Case {
        // A pointer to member lets one loop set a different StatusView field for each case.
        uint8_t StatusView::*field;
        int page;
    };
    const std::vector<Case> cases = {
        {&StatusView::fieldbusState, kPageFBus},    {&StatusView::commSubState, kPageCSub},
        {&StatusView::sdCardState, kPageSdCard},    {&StatusView::limitatorState, kPageLmts},
        {&StatusView::multiplexerState, kPageLMux},
    };
    for (const Case& c : cases) {
        StatusView st;
        st.*(c.field) = 0x02;
        TabVisibility v = TabsForDevice(1, 0, st, true, true, 0);
        for (const Case& other : cases) {
            EXPECT_EQ(v.shown[static_cast<size_t>(other.page)], other.page == c.page)
                << "bit of page " << c.page << ", tab " << other.page;
        }
    }
}

// TourTabs lists the pages a device has, without regard to expert mode or user level. PageNeeds
// names what showing the tab also takes: nothing, expert mode, expert mode at level 1, or "no-tab"
// when no setting shows it.
TEST(ShellTourTabs, EveryPageTheDeviceHasAndWhatItTakesToSeeIt) {
    // An RDV device with every module present, and one without integrators.
    StatusView all;
    all.fieldbusState = all.commSubState = all.sdCardState = all.limitatorState =
        all.multiplexerState = all.dgrtState = all.ioCardState = 0x02;
    StatusView noIntegrators = all;
    // Clearing only the DGRT byte shows that its page is toured only with that module present,
    // while its tab stays "no-tab" even then.
    noIntegrators.dgrtState = 0;
    struct Case {
        int page;
        bool toured;               // with every module present
        bool touredNoIntegrators;  // without integrators
        std::string_view needs;
    };
    const std::vector<Case> cases = {
        {kPageSystem, true, true, ""},
        {kPageDisplay, true, true, ""},
        {kPageGw4, true, true, ""},
        {kPageWelcome, false, false, "no-tab"},
        {kPageIoCards, true, true, "expert"},
        {kPageParm, true, true, "expert"},
        {kPageErrors, true, true, "expert-level1"},
        {kPageFBus, true, true, ""},
        {kPageCardSlot, true, true, "expert"},
        {kPageCSub, true, true, "expert"},
        {kPageSdCard, true, true, "expert"},
        {kPageDgrt, true, false, "no-tab"},
        {kPageLmts, true, true, "expert"},
        {kPageLMux, true, true, "expert"},
    };
    const TabVisibility tour = TourTabs(7710, 0x80080000, all);
    const TabVisibility tourNoIntegrators = TourTabs(7710, 0x80080000, noIntegrators);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(tour.shown[static_cast<size_t>(c.page)], c.toured);
        EXPECT_EQ(tourNoIntegrators.shown[static_cast<size_t>(c.page)], c.touredNoIntegrators);
        EXPECT_EQ(PageNeeds(c.page, 7710, 0x80080000, all), c.needs);
    }
    // A tab that no setting shows on this device.
    EXPECT_EQ(PageNeeds(kPageFBus, 7710, 0x80080000, StatusView{}), "no-tab");
    // A page number out of range also gives "no-tab" rather than failing.
    EXPECT_EQ(PageNeeds(-1, 7710, 0x80080000, all), "no-tab");
}

}  // namespace
}  // namespace mzt::shell
