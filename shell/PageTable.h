// The logical pages of the main window, which tabs exist for which device,
// and the tab states (colours) taken from the device's module states.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/Colours.h"
#include "shell/Settings.h"
#include "shell/StatusView.h"

namespace mzt::shell {

enum PageNumber : int {
    kPageSystem = 0,          // TS_RDV0
    kPageDisplay = 1,         // TS_RDV4
    kPageFreqInputs = 2,      // TS_RDV1
    kPageCurrentOutputs = 3,  // TS_RDV3
    kPageGw1 = 4,             // TS_RDV2A .. TS_RDV2D are 4..7
    kPageGw4 = 7,
    kPageWelcome = 8,    // TS_RDV5
    kPageIoCards = 9,    // TS_IOCards
    kPageParm = 10,      // TS_Parm
    kPageErrors = 11,    // TS_Errors
    kPageFBus = 12,      // TS_FBus
    kPageCardSlot = 13,  // TS_CardSlot
    kPageCSub = 14,      // TS_CSub
    kPageSdCard = 15,    // TS_SDCard
    kPageDgrt = 16,      // TS_Dgrt
    kPageLmts = 17,      // TS_Lmts
    kPageLMux = 18,      // TS_LMux
};

// Which hooks a page has.
struct PageInfo {
    int page;
    std::string_view tab;
    bool hasEnter;
    bool hasLeave;
    bool hasRefreshAll;
    bool hasCycle;
};
const std::array<PageInfo, kPageCount>& PageTable();
// The tab name of a page ("TS_RDV0" ...); empty for a number outside 0..18.
std::string_view PageTabName(int page);
// The order in which the page refresh runs the cycle hooks of visible pages.
inline constexpr std::array<int, kPageCount> kRefreshOrder = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                                              0, 2,  4,  5,  6,  7,  3,  1,  8};

// Tab states 0..4 and their fill colours.
enum TabState : int {
    kTabNormal = 0,
    kTabRed = 1,
    kTabOrange = 2,
    kTabSilver = 3,
    kTabGreen = 4,
};
// 0 button face, 1 red, 2 orange, 3 silver, 4 green, any other yellow.
Colour TabStateColour(int state);

// Module state byte to tab state: 3 when (b & 0x82) == 0x82, else 1 when
// (b & 0x03) == 0x03, else 2 when (b & 0x12) == 0x12, else 0.
int TabStateOfModule(uint8_t b);
// Slot status word to module state byte.
uint8_t ModuleByteOfSlot(uint16_t w);
// The tab state of two slots together (the bytes or-ed).
int SlotPairTabState(uint16_t first, uint16_t second);
// The errors tab: red from error code 2000 on, else normal.
int ErrorsTabState(int32_t errorCode);

// Whether the slot status words are to be read (I/O card state bit 0 or 4).
bool NeedsSlotWords(uint8_t ioCardState);
// The 16 slot status words of block 3 (first byte skipped; short = zeros).
std::array<uint16_t, 16> SlotWordsOfBlock(std::string_view block3);
// The four limit value tabs from block 18: green when bit 7 of the byte at
// offset 1..4 is set, else normal (a short block counts as zeros).
std::array<int, 4> LimitTabStates(std::string_view block18);

// The tab states that one status refresh sets, by page; pages it does not
// touch stay nullopt. `slotWords` is read only when NeedsSlotWords holds.
using TabStates = std::array<std::optional<int>, kPageCount>;
TabStates StatusTabStates(const StatusView& status, const std::array<uint16_t, 16>& slotWords,
                          std::string_view block18);

// Which tabs exist. `expert` is the expert mode check box.
struct TabVisibility {
    std::array<bool, kPageCount> shown{};
    bool ethernetPanels = false;  // of the communication sub-module page
};
TabVisibility TabsForDevice(int modelNumber, uint32_t hardwareId, const StatusView& status,
                            bool connected, bool expert, int userLevel);

// The pages the screenshot tour shows of a connected device: every tab of
// the expert mode at user level 1 or more, and the integrators page when the
// device carries integrators (state bit 1), although it has no tab.
TabVisibility TourTabs(int modelNumber, uint32_t hardwareId, const StatusView& status);

// What it takes to see the tab of `page` on a connected device, as a word
// for a file name: "" (nothing), "expert" (the expert mode), "expert-level1"
// (also user level 1 or more), "no-tab" (no setting shows it).
std::string_view PageNeeds(int page, int modelNumber, uint32_t hardwareId,
                           const StatusView& status);

}  // namespace mzt::shell
