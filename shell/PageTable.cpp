/*
 * Describes the main window's pages and works out tab colours and tab visibility from the device's
 * status. One constant table gives each page's tab name and hooks, indexed by page number. Module
 * state bytes and slot words are mapped to tab states, and StatusTabStates fills in only the pages
 * a status refresh covers. TabsForDevice decides which tabs exist; TourTabs and PageNeeds call it
 * with fixed settings to answer other questions.
 */
#include "shell/PageTable.h"

namespace mzt::shell {

// Each entry's index equals its page number, which PageTabName relies on. Page 8 has no cycle
// hook, page 13 no enter hook, and page 10 no refresh-all hook.
const std::array<PageInfo, kPageCount>& PageTable() {
    // page, tab, enter, leave, refresh-all, cycle
    static constexpr std::array<PageInfo, kPageCount> kPages = {{
        {0, "TS_RDV0", true, false, true, true},  {1, "TS_RDV4", true, false, true, true},
        {2, "TS_RDV1", true, false, true, true},  {3, "TS_RDV3", true, false, true, true},
        {4, "TS_RDV2A", true, false, true, true}, {5, "TS_RDV2B", true, false, true, true},
        {6, "TS_RDV2C", true, false, true, true}, {7, "TS_RDV2D", true, false, true, true},
        {8, "TS_RDV5", true, false, true, false}, {9, "TS_IOCards", true, false, true, true},
        {10, "TS_Parm", true, true, false, true}, {11, "TS_Errors", true, false, true, true},
        {12, "TS_FBus", true, true, true, true},  {13, "TS_CardSlot", false, false, true, true},
        {14, "TS_CSub", true, true, true, true},  {15, "TS_SDCard", true, true, true, true},
        {16, "TS_Dgrt", true, false, true, true}, {17, "TS_Lmts", true, true, true, true},
        {18, "TS_LMux", true, false, true, true},
    }};
    return kPages;
}

std::string_view PageTabName(int page) {
    if (page < 0 || page >= kPageCount) {
        return {};
    }
    return PageTable()[static_cast<size_t>(page)].tab;
}

Colour TabStateColour(int state) {
    switch (state) {
        case kTabNormal:
            return kColourButtonFace;
        case kTabRed:
            return Rgb(255, 0, 0);
        case kTabOrange:
            return Rgb(255, 128, 0);
        case kTabSilver:
            return Rgb(192, 192, 192);
        case kTabGreen:
            return Rgb(0, 255, 0);
        default:
            // Any value outside 0..4 falls through to yellow.
            return Rgb(255, 255, 0);
    }
}

// The order of the tests decides overlaps. 0x83 passes both the silver and the red test and is
// silver. 0x13 is red, because 0x13 & 0x82 is only 0x02. 0x12 is orange, and 0x02 is normal.
int TabStateOfModule(uint8_t b) {
    if ((b & 0x82) == 0x82) {
        return kTabSilver;
    }
    if ((b & 0x03) == 0x03) {
        return kTabRed;
    }
    if ((b & 0x12) == 0x12) {
        return kTabOrange;
    }
    return kTabNormal;
}

uint8_t ModuleByteOfSlot(uint16_t w) {
    // Bit 4 of the result is set from bit 11 of the word, or else from bit 12. Bit 1 is always
    // set, and bit 7 never is, so a slot can never give silver.
    uint8_t t = (w & 0x800) ? 0x10 : static_cast<uint8_t>((w >> 8) & 0x10);
    if (w & 0x400) {
        return static_cast<uint8_t>(t | 3);
    }
    // Worked values: 0x0000 gives 0x02 (normal), 0x0001 gives 0x03 (red), 0x0800 gives 0x12
    // (orange), and 0x0400 gives 0x03 (red) whatever bit 0 is.
    return static_cast<uint8_t>(t | (w & 1) | 2);
}

int SlotPairTabState(uint16_t first, uint16_t second) {
    // OR-ing the two bytes lets the worse slot win: 0x02 and 0x12 give 0x12 (orange), and a red
    // slot with an orange one gives 0x13, which is red because red is tested first.
    return TabStateOfModule(
        static_cast<uint8_t>(ModuleByteOfSlot(first) | ModuleByteOfSlot(second)));
}

int ErrorsTabState(int32_t errorCode) {
    return errorCode >= 2000 ? kTabRed : kTabNormal;
}

bool NeedsSlotWords(uint8_t ioCardState) {
    // True when bit 0 or bit 4 of the I/O card state is set.
    return (ioCardState & 0x11) != 0;
}

std::array<uint16_t, 16> SlotWordsOfBlock(std::string_view block3) {
    std::array<uint16_t, 16> words{};
    for (size_t i = 0; i < words.size(); ++i) {
        // Word i is little-endian, from bytes 1+2i (low) and 2+2i (high). A block shorter than 33
        // bytes leaves the later words 0, and a half-present word is also 0.
        size_t at = 1 + 2 * i;
        if (at + 1 < block3.size()) {
            words[i] = static_cast<uint16_t>(static_cast<uint8_t>(block3[at]) |
                                             (static_cast<uint8_t>(block3[at + 1]) << 8));
        }
    }
    return words;
}

std::array<int, 4> LimitTabStates(std::string_view block18) {
    std::array<int, 4> states{};
    for (size_t i = 0; i < states.size(); ++i) {
        size_t at = i + 1;
        // Limit tab i looks at the byte at offset i+1, so byte 0 of the block is never read.
        bool set = at < block18.size() && (static_cast<uint8_t>(block18[at]) & 0x80) != 0;
        states[i] = set ? kTabGreen : kTabNormal;
    }
    return states;
}

// Pages 1, 8, 10 and 13 are never set here and stay nullopt. The system page takes its state from
// the communication sub-module byte.
TabStates StatusTabStates(const StatusView& st, const std::array<uint16_t, 16>& slotWords,
                          std::string_view block18) {
    TabStates out;
    out[kPageIoCards] = TabStateOfModule(st.ioCardState);
    out[kPageErrors] = ErrorsTabState(st.errorCode);
    out[kPageFBus] = TabStateOfModule(st.fieldbusState);
    out[kPageCSub] = TabStateOfModule(st.commSubState);
    out[kPageSdCard] = TabStateOfModule(st.sdCardState);
    out[kPageDgrt] = TabStateOfModule(st.dgrtState);
    out[kPageLmts] = TabStateOfModule(st.limitatorState);
    out[kPageLMux] = TabStateOfModule(st.multiplexerState);
    out[kPageSystem] = TabStateOfModule(st.commSubState);
    if (NeedsSlotWords(st.ioCardState)) {
        // Slot words 0 and 1 colour the frequency inputs, and slot words 8 and 9 colour the
        // current outputs.
        out[kPageFreqInputs] = SlotPairTabState(slotWords[0], slotWords[1]);
        out[kPageCurrentOutputs] = SlotPairTabState(slotWords[8], slotWords[9]);
    } else {
        out[kPageFreqInputs] = kTabNormal;
        out[kPageCurrentOutputs] = kTabNormal;
    }
    const std::array<int, 4> limits = LimitTabStates(block18);
    for (int i = 0; i < 4; ++i) {
        out[static_cast<size_t>(kPageGw1 + i)] = limits[static_cast<size_t>(i)];
    }
    return out;
}

TabVisibility TabsForDevice(int modelNumber, uint32_t hardwareId, const StatusView& st,
                            bool connected, bool expert, int userLevel) {
    // Most module tabs also need bit 1 of that module's state byte.
    auto bit1 = [](uint8_t b) { return (b & 0x02) != 0; };
    const bool model = modelNumber >= 1;
    // Pages 0..7 exist only for model 7710 whose hardware id has 0x8008 in its upper 16 bits.
    const bool rdv = modelNumber == 7710 && (hardwareId >> 16) == 0x8008;

    TabVisibility v;
    auto& s = v.shown;
    s[kPageIoCards] = connected && expert;
    s[kPageParm] = connected && expert;
    s[kPageErrors] = connected && expert && userLevel >= 1;
    s[kPageCardSlot] = model && expert;
    // The fieldbus and card slot tabs only need a model number of 1 or more, not a connection.
    s[kPageFBus] = model && bit1(st.fieldbusState);
    s[kPageCSub] = connected && expert && bit1(st.commSubState);
    s[kPageSdCard] = connected && expert && bit1(st.sdCardState);
    s[kPageLmts] = model && expert && bit1(st.limitatorState);
    s[kPageLMux] = model && expert && bit1(st.multiplexerState);
    // The integrators and welcome tabs are always hidden here.
    s[kPageDgrt] = false;
    s[kPageWelcome] = false;
    for (int p : {0, 1, 2, 3, 4, 5, 6, 7}) {  // the RDV tabs
        s[static_cast<size_t>(p)] = rdv;
    }
    // Ethernet panels need bit 2 of the communication sub-module state.
    v.ethernetPanels = connected && expert && (st.commSubState & 0x04) != 0;
    return v;
}

TabVisibility TourTabs(int modelNumber, uint32_t hardwareId, const StatusView& st) {
    TabVisibility v = TabsForDevice(modelNumber, hardwareId, st, true, true, 1);
    // The integrators page joins the tour from bit 1 of its state byte, which TabsForDevice never
    // shows.
    v.shown[kPageDgrt] = (st.dgrtState & 0x02) != 0;
    return v;
}

std::string_view PageNeeds(int page, int modelNumber, uint32_t hardwareId,
                           const StatusView& status) {
    if (page < 0 || page >= kPageCount) {
        return "no-tab";
    }
    const auto at = static_cast<size_t>(page);
    // The settings are probed from least to most: not expert at level 0, then expert at level 0,
    // then expert at level 1. Errors needs level 1 and gives "expert-level1", a fieldbus with bit
    // 1 gives "", and page 16 gives "no-tab".
    if (TabsForDevice(modelNumber, hardwareId, status, true, false, 0).shown[at]) {
        return "";
    }
    if (TabsForDevice(modelNumber, hardwareId, status, true, true, 0).shown[at]) {
        return "expert";
    }
    if (TabsForDevice(modelNumber, hardwareId, status, true, true, 1).shown[at]) {
        return "expert-level1";
    }
    return "no-tab";
}

}  // namespace mzt::shell
