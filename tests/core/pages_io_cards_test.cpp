// The I/O cards page: panel texts and colours from slot records decoded
// from byte fixtures, and the clicks on the simulated controller (offset,
// fixed value, limits) with what they send and the sound they end with.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "common/Format.h"
#include "common/Sound.h"
#include "link/Catalog.h"
#include "pages/IoCardsPage.h"
#include "shell/PageTable.h"
#include "sim/SimParameters.h"

#include "shell_rig.h"

// The simulator's `slots` member is no keyword here; SimCards comes last
// like in the widget tests.
#include "sim/SimCards.h"
#include "tests/support/SimWrites.h"

using namespace mzt;
using pages::IoCardPanel;

namespace {

// The fields of a slot record this page reads; the rest stay 0.
struct Card {
    // Each field has the width it takes on the wire; the signed ones go out as their 32-bit two's
    // complement.
    uint16_t valu = 0, filt = 0, conv = 0;
    uint8_t stat = 0, idExp = 0, idFnd = 0;
    int32_t fixVal = 0;
    uint16_t offset = 0;
    int32_t appVal = 0;
    uint8_t cardType = 0;
    uint16_t diagBits = 0, cardSerial = 0;
    int32_t limitLo = 0, limitHi = 0;
    uint16_t raw2 = 0;

    // 63 bytes in wire order.
    link::CARD_DATA Decoded() const {
        link::Bytes b;
        auto u8 = [&b](uint32_t v) { b.push_back(static_cast<char>(v & 0xFF)); };
        auto u16 = [&](uint32_t v) {
            u8(v);
            u8(v >> 8);
        };
        auto u32 = [&](uint32_t v) {
            u16(v);
            u16(v >> 16);
        };
        // Built-in comma operators run left to right, so the bytes come out in the order written:
        // valu at offset 0, filt 2, conv 4, stat 17, idExp 18, idFnd 19, fixVal 22, offset 26,
        // appVal 28, cardType 43, diagBits 44, cardSerial 46, limitLo 50, limitHi 54 and raw2 58.
        // The zeros fill the bytes between.
        u16(valu), u16(filt), u16(conv), u16(0), u8(0), u16(0), u16(0), u32(0);
        u8(stat), u8(idExp), u8(idFnd), u8(0), u8(0), u32(static_cast<uint32_t>(fixVal));
        u16(offset), u32(static_cast<uint32_t>(appVal)), u8(0), u16(0), u8(0), u8(0), u8(0);
        u32(0), u8(0), u8(cardType), u16(diagBits), u16(cardSerial), u16(0);
        u32(static_cast<uint32_t>(limitLo)), u32(static_cast<uint32_t>(limitHi)), u16(raw2);
        u16(0), u8(0);
        // A wrong layout in this builder fails here rather than later as a wrong panel text.
        EXPECT_EQ(b.size(), 63u);
        const link::Decoded<link::CARD_DATA> d = link::Decode<link::CARD_DATA>(b);
        EXPECT_TRUE(d.whole);
        return d.value;
    }
};

Card Of(uint8_t type) {
    Card c;
    // Expected and found identity agree, so the card counts as the one fitted.
    c.idExp = type;
    c.idFnd = type;
    return c;
}

IoCardPanel PanelOf(int slot, const Card& c, bool connected = true) {
    IoCardPanel p;
    // Set-up fills a fresh panel from one slot record, with the connected flag passed straight
    // through.
    pages::IoCardSetUp(slot, c.Decoded(), connected, p);
    return p;
}

}  // namespace

TEST(PagesIoCards, LiveTextsByCardType) {
    struct Case {
        const char* name;
        int slot;
        Card card;
        const char *raw, *conv, *offset, *appVal, *range;
    };
    auto with = [](uint8_t type, auto change) {
        Card c = Of(type);
        change(c);
        return c;
    };
    // Traced: 160 shows conv 12345 as "12,345mA" and appVal 4500 in thousandths as "4.500", while
    // 208 shows appVal 123 in tenths as "12.3". Offset 4000 reads "4-20 mA" on current cards and
    // 300 reads "?"; the voltage card reads 0 as "0-10 V" and 2000 as "2-10 V". Counter 211 shows
    // filt times ten, and 241 shows filt as it is, with an empty number at 0. On 212, fixVal -1
    // shows raw2 and 0 shows filt times ten.
    const Case cases[] = {
        {"current 4-20", 2,
         with(160,
              [](Card& c) {
                  c.valu = 0x3039, c.conv = 12345, c.offset = 4000, c.appVal = 4500,
                  c.limitHi = 20000;
              }),
         "0x3039", "12,345mA", "4-20 mA", "4.500", "0...20K"},
        {"current odd offset", 2,
         with(162, [](Card& c) { c.conv = 7, c.offset = 300, c.appVal = -1250; }), "0x0000",
         "0,007mA", "?", "-1.250", "0...0"},
        {"voltage 0-10", 4,
         with(163, [](Card& c) { c.conv = 9500, c.limitLo = -4000, c.limitHi = 1200; }), "0x0000",
         "9,500V", "0-10 V", "0.000", "-4K...1200"},
        {"voltage 2-10", 4, with(163, [](Card& c) { c.offset = 2000; }), "0x0000", "0,000V",
         "2-10 V", "0.000", "0...0"},
        {"208", 3, with(208, [](Card& c) { c.appVal = 123, c.offset = 0; }), "0x0000", "0,000mA",
         "0-20 mA", "12.3", "0...0"},
        {"switch open", 10, Of(209), "0x0000", "Open", "-", "-", "---"},
        {"switch closed", 11, with(210, [](Card& c) { c.appVal = 1; }), "0x0000", "Closed", "-",
         "-", "---"},
        {"counter still", 6, Of(211), "0x0000", "0/s", "-", "-", "---"},
        {"counter", 6, with(211, [](Card& c) { c.filt = 12; }), "0x0000", "120/s", "-", "-", "---"},
        {"212 fixed", 6, with(212, [](Card& c) { c.fixVal = -1, c.raw2 = 77, c.filt = 5; }),
         "0x0000", "77/s", "-", "-", "---"},
        {"212 measured", 6, with(212, [](Card& c) { c.fixVal = 0, c.raw2 = 77, c.filt = 5; }),
         "0x0000", "50/s", "-", "-", "---"},
        {"224 even", 4, with(224, [](Card& c) { c.valu = 1234, c.raw2 = 99, c.limitHi = 40000; }),
         "123.4", "99", "-", "-", "0...40K"},
        {"224 odd", 5, with(224, [](Card& c) { c.valu = 1234; }), "12.34", "0", "-", "-", "0...0"},
        {"241", 7, with(241, [](Card& c) { c.filt = 3; }), "0x0000", "3/s", "-", "-", "---"},
        {"241 still", 7, Of(241), "0x0000", "/s", "-", "-", "---"},
        {"243", 15, with(243, [](Card& c) { c.raw2 = 0xBEEF; }), "0x0000", "BEEF", "-", "-", "---"},
        {"unknown", 12, with(170, [](Card& c) { c.valu = 5, c.conv = 5; }), "", "", "", "", "---"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IoCardPanel p = PanelOf(c.slot, c.card);
        EXPECT_EQ(p.raw, c.raw);
        EXPECT_EQ(p.conv, c.conv);
        EXPECT_EQ(p.offset, c.offset);
        EXPECT_EQ(p.appVal, c.appVal);
        EXPECT_EQ(p.range, c.range);
        // Every case except type 170 is a known card and leaves the panel enabled.
        EXPECT_EQ(p.enabled, std::string(c.name) != "unknown");
    }
}

// Every card type of the card type table on an even and an odd input and
// output slot, with a record that moves and one that stands still: terminal
// colours, offset text, the live texts, the limits and the check button.
TEST(PagesIoCards, EveryCardTypeKeepsItsPanel) {
    // Colours are 0x00BBGGRR, so red is 0x0000FF and orange 0x0080FF.
    constexpr uint32_t kGrey = 0x808080, kRed = 0x0000FF, kDarkGreen = 0x008000, kOrange = 0x0080FF,
                       kBlack = 0x000000;
    // Set on terminal B before set-up; the rows that expect it back are the types that leave B
    // alone.
    constexpr uint32_t kBefore = 0x123456;  // terminal B before the set-up
    struct Texts {
        const char *offset, *conv, *appVal, *rawEven, *rawOdd, *state, *range;
    };
    struct Row {
        int type;
        uint32_t aEven, aOdd, b, cEven, cOdd;
        bool enabled, offsetEnabled, check;
        Texts moving, still;
    };
    // Expected texts for the moving record below: conv 12345, appVal 4567 in thousandths, valu
    // 0x1234, the low four bits of stat 0x1B as "%1011", and limits 4000 and 20000000 as
    // "4K...20M".
    const Texts current = {"4-20 mA", "12,345mA", "4.567", "0x1234", "0x1234", "%1011", "4K...20M"};
    const Texts currentStill = {"0-20 mA", "0,000mA", "0.000", "0x0000",
                                "0x0000",  "%0000",   "0...0"};
    const Texts switched = {"-", "Closed", "-", "0x1234", "0x1234", "%1011", "---"};
    const Texts switchedStill = {"-", "Open", "-", "0x0000", "0x0000", "%0000", "---"};
    auto counter = [](const char* moving, const char* still, bool stillPart) {
        return stillPart ? Texts{"-", still, "-", "0x0000", "0x0000", "%0000", "---"}
                         : Texts{"-", moving, "-", "0x1234", "0x1234", "%1011", "---"};
    };
    // Unknown types show no texts and "---" for the range.
    const Texts none = {"", "", "", "", "", "", "---"};
    const Row rows[] = {
        {160, kGrey, kGrey, kRed, kBlack, kBlack, true, true, true, current, currentStill},
        {161, kGrey, kGrey, kRed, kBlack, kBlack, true, true, true, current, currentStill},
        {162, kGrey, kGrey, kRed, kBlack, kBlack, true, true, true, current, currentStill},
        {163,
         kRed,
         kRed,
         kDarkGreen,
         kBlack,
         kBlack,
         true,
         true,
         true,
         {"?", "12,345V", "4.567", "0x1234", "0x1234", "%1011", "4K...20M"},
         {"0-10 V", "0,000V", "0.000", "0x0000", "0x0000", "%0000", "0...0"}},
        {208,
         kRed,
         kRed,
         kBefore,
         kBlack,
         kBlack,
         true,
         true,
         true,
         {"4-20 mA", "12,345mA", "456.7", "0x1234", "0x1234", "%1011", "4K...20M"},
         {"0-20 mA", "0,000mA", "0.0", "0x0000", "0x0000", "%0000", "0...0"}},
        {209, kBlack, kDarkGreen, kBefore, kDarkGreen, kBlack, true, false, false, switched,
         switchedStill},
        {210, kOrange, kOrange, kGrey, kBlack, kBlack, true, false, false, switched, switchedStill},
        {211, kRed, kRed, kOrange, kBlack, kBlack, true, false, false,
         counter("70/s", "0/s", false), counter("70/s", "0/s", true)},
        {212, kRed, kRed, kOrange, kBlack, kBlack, true, false, false,
         counter("70/s", "66/s", false), counter("70/s", "66/s", true)},
        {213, kOrange, kOrange, kGrey, kBlack, kBlack, true, false, false, switched, switchedStill},
        {224,
         kRed,
         kRed,
         kDarkGreen,
         kBlack,
         kBlack,
         true,
         false,
         true,
         {"-", "171", "-", "466.0", "46.60", "%1011", "4K...20M"},
         {"-", "66", "-", "0.0", "0.00", "%0000", "0...0"}},
        {241, kRed, kRed, kOrange, kBlack, kBlack, true, false, false, counter("7/s", "/s", false),
         counter("7/s", "/s", true)},
        {243, kRed, kRed, kOrange, kBlack, kBlack, true, false, false,
         counter("00AB", "0042", false), counter("00AB", "0042", true)},
        {0, kGrey, kGrey, kGrey, kGrey, kGrey, false, false, false, none, none},
        {170, kGrey, kGrey, kGrey, kGrey, kGrey, false, false, false, none, none},
        {225, kGrey, kGrey, kGrey, kGrey, kGrey, false, false, false, none, none},
        {255, kGrey, kGrey, kGrey, kGrey, kGrey, false, false, false, none, none},
    };
    for (const Row& row : rows) {
        // The moving record carries diag bit 0x0100, which the check button needs. The still one
        // has no diag bits, plus fixVal -1 and raw2 0x42, so counters 212 and 243 show 66 and 0042
        // there.
        Card moving = Of(static_cast<uint8_t>(row.type));
        moving.valu = 0x1234, moving.filt = 7, moving.conv = 12345, moving.stat = 0x1B;
        moving.offset = 4000, moving.appVal = 4567, moving.fixVal = 5, moving.raw2 = 0x00AB;
        moving.limitLo = 4000, moving.limitHi = 20000000, moving.diagBits = 0x0100;
        Card still = Of(static_cast<uint8_t>(row.type));
        still.fixVal = -1, still.raw2 = 0x0042;
        // Slots 2 and 10 are even, 5 and 13 odd. Slot 9 is output 1 in the layout test, so 2 and 5
        // are inputs and 10 and 13 outputs.
        for (const int slot : {2, 5, 10, 13}) {
            for (const bool isStill : {false, true}) {
                SCOPED_TRACE("type " + std::to_string(row.type) + " slot " + std::to_string(slot) +
                             (isStill ? " still" : " moving"));
                const bool even = slot % 2 == 0;
                const Texts& t = isStill ? row.still : row.moving;
                IoCardPanel p;
                p.terminals[1].colour = kBefore;
                pages::IoCardSetUp(slot, (isStill ? still : moving).Decoded(), true, p);
                EXPECT_EQ(p.enabled, row.enabled);
                EXPECT_EQ(p.terminals[0].colour, even ? row.aEven : row.aOdd);
                EXPECT_EQ(p.terminals[1].colour, row.b);
                EXPECT_EQ(p.terminals[2].colour, even ? row.cEven : row.cOdd);
                EXPECT_EQ(p.offset, t.offset);
                EXPECT_EQ(p.offsetEnabled, row.offsetEnabled);
                EXPECT_EQ(p.conv, t.conv);
                EXPECT_EQ(p.appVal, t.appVal);
                // Only 224 differs between even and odd slots here: valu 0x1234 = 4660 shows as
                // 466.0 on even slots and 46.60 on odd ones.
                EXPECT_EQ(p.raw, even ? t.rawEven : t.rawOdd);
                EXPECT_EQ(p.state, t.state);
                EXPECT_EQ(p.range, t.range);
                // The check button needs both a card type that has one and diag bit 0x0100, which
                // only the moving record carries.
                EXPECT_EQ(p.checkEnabled, row.check && !isStill);
                // Diag bit 0x0100 alone changes neither background: conv stays silver and the
                // panel stays button face.
                EXPECT_EQ(p.convBackground, shell::kRgbSilver);
                EXPECT_EQ(p.panelBackground, shell::kColourButtonFace);
            }
        }
    }
}

TEST(PagesIoCards, TerminalsLayoutAndColours) {
    const IoCardPanel in = PanelOf(1, Of(160));
    // Input slot 1 has terminals 23, 24 and 25, with B shown and C at x 57. The output below has
    // only 06 and 07, with B hidden and C moved to x 42.
    EXPECT_EQ(in.terminals[0].text, "23");
    EXPECT_EQ(in.terminals[1].text, "24");
    EXPECT_EQ(in.terminals[2].text, "25");
    EXPECT_TRUE(in.terminals[1].visible);
    EXPECT_EQ(in.terminals[0].colour, 0x808080u);
    EXPECT_EQ(in.terminals[1].colour, shell::kRgbRed);
    EXPECT_EQ(in.terminals[2].colour, 0x000000u);
    EXPECT_EQ(in.terminals[2].x, 57);

    const IoCardPanel out = PanelOf(9, Of(209));  // output 1, odd slot
    EXPECT_EQ(out.terminals[0].text, "06");
    EXPECT_EQ(out.terminals[2].text, "07");
    EXPECT_FALSE(out.terminals[1].visible);
    EXPECT_EQ(out.terminals[0].colour, shell::kRgbDarkGreen);
    EXPECT_EQ(out.terminals[2].colour, 0x000000u);
    EXPECT_EQ(out.terminals[2].x, 42);
    // On an even output slot, 209 colours C dark green instead of A, the reverse of the odd slot.
    EXPECT_EQ(PanelOf(10, Of(209)).terminals[0].colour, 0x000000u);
    EXPECT_EQ(PanelOf(10, Of(209)).terminals[2].colour, shell::kRgbDarkGreen);

    Card threeOnOutput = Of(160);
    threeOnOutput.cardType = 16;
    // cardType 16 shows terminal B even on an output slot, and 32 hides it on an input slot, so
    // cardType decides over the slot's side.
    EXPECT_TRUE(PanelOf(8, threeOnOutput).terminals[1].visible);
    Card twoOnInput = Of(160);
    twoOnInput.cardType = 32;
    EXPECT_FALSE(PanelOf(0, twoOnInput).terminals[1].visible);

    // 208 keeps terminal B's colour from before; unknown cards grey all three.
    IoCardPanel p = PanelOf(3, Of(163));
    // Panel 3 first holds a 163 set-up, which colours B dark green; the 208 set-up on the same
    // panel leaves that colour.
    pages::IoCardSetUp(3, Of(208).Decoded(), true, p);
    EXPECT_EQ(p.terminals[1].colour, shell::kRgbDarkGreen);
    // Type 99 is unknown, so all three terminals turn grey and the panel is disabled.
    pages::IoCardSetUp(3, Of(99).Decoded(), true, p);
    for (const auto& t : p.terminals) {
        EXPECT_EQ(t.colour, 0x808080u);
    }
    EXPECT_FALSE(p.enabled);
}

TEST(PagesIoCards, IdentityStatusAndHint) {
    Card c = Of(0);
    c.idExp = 0xA0;
    c.idFnd = 0xA1;
    // Found and expected differ, so the id shows the found type, then the expected one in
    // brackets; enabled follows the found type.
    EXPECT_EQ(PanelOf(2, c).id, "0xA1 [A0]");
    EXPECT_TRUE(PanelOf(2, c).enabled);  // 0xA1 = 161, a known card
    c.idFnd = 0xFF;
    c.diagBits = 0x0004;
    c.offset = 4000;
    const IoCardPanel stood = PanelOf(2, c);
    EXPECT_EQ(stood.id, "0xFF [A0]");
    // Diag bit 0x0004 makes the effective type the expected one, 0xA0, so the offset text is that
    // of a current card even though 0xFF was found. Without the bit, the found 0xFF counts.
    EXPECT_EQ(pages::IoCardEffectiveType(c.Decoded()), 0xA0u);
    EXPECT_EQ(stood.offset, "4-20 mA");
    c.diagBits = 0;
    EXPECT_EQ(pages::IoCardEffectiveType(c.Decoded()), 0xFFu);

    const struct {
        uint16_t bits;
        uint32_t colour;
        const char* text;
    } states[] = {
        {0x0011, 0x808080, "Card type is ok, but there are other errors"},
        {0x0001, 0x0000FF, "Wrong card type"},
        {0x00C2, 0x0080FF, "CARD is obsolete"},
        {0x0086, common::ScaleColour(0x00FF00, 600), "CARD is virtual (OK)"},
        {0x0092, 0x00FF00, "CARD ok"},
        {0x0090, 0xC0C0C0, ""},
    };
    // 0x0092 and 0x0090 differ only in bit 0x02, which turns a silver background with no text into
    // green "CARD ok".
    for (const auto& s : states) {
        const pages::IoCardStatus st = pages::IoCardStatusOf(s.bits);
        EXPECT_EQ(st.background, s.colour) << s.bits;
        EXPECT_EQ(st.text, s.text) << s.bits;
    }
    Card ok = Of(160);
    ok.diagBits = 0x0092;
    EXPECT_EQ(PanelOf(2, ok).idHint, "CARD ok");
    EXPECT_EQ(PanelOf(2, ok).idBackground, shell::kRgbGreen);
    ok.cardSerial = 0x0C1A;
    // The hint is the status text, then a newline and the serial as four hex digits when the
    // serial is nonzero; with no status text, only the serial line remains.
    EXPECT_EQ(PanelOf(2, ok).idHint, "CARD ok\nS/N: 0x0C1A");
    ok.diagBits = 0;
    EXPECT_EQ(PanelOf(2, ok).idHint, "S/N: 0x0C1A");
}

TEST(PagesIoCards, LiveColoursCheckButtonNumbersAndDiagnostics) {
    const struct {
        uint16_t bits;
        uint32_t panel, conv;
    } colours[] = {
        {0x0000, shell::kColourButtonFace, 0xC0C0C0}, {0x0401, shell::kRgbRed, 0xC0C0C0},
        {0x0800, shell::kRgbOrange, 0xC0C0C0},        {0x1000, shell::kRgbYellow, 0xC0C0C0},
        {0x6020, shell::kColourButtonFace, 0x80FF80}, {0x2020, shell::kColourButtonFace, 0xFFFFDF},
        {0x0020, shell::kColourButtonFace, 0xDFFFFF},
    };
    // The panel background follows the higher diag bits (0x0401 red, 0x0800 orange, 0x1000
    // yellow). The conv background follows 0x0020, where adding 0x2000 or 0x6000 changes the tint.
    // With no bits set, both keep their plain colours.
    for (const auto& c : colours) {
        Card card = Of(160);
        card.diagBits = c.bits;
        const IoCardPanel p = PanelOf(2, card);
        EXPECT_EQ(p.panelBackground, c.panel) << c.bits;
        EXPECT_EQ(p.convBackground, c.conv) << c.bits;
    }

    const struct {
        uint8_t type;
        uint16_t bits;
        bool connected, enabled;
        uint32_t text;
    } checks[] = {
        {160, 0x0100, true, true, shell::kRgbRed},
        {224, 0x0100, true, true, shell::kRgbRed},
        {160, 0x0104, true, false, shell::kRgbRed},
        {160, 0x0300, true, false, shell::kRgbDarkGreen},
        {160, 0x0000, true, false, shell::kRgbRed},
        {211, 0x0100, true, false, shell::kRgbRed},
        {160, 0x0100, false, true, shell::kColourWindowText},
    };
    // Bit 0x0100 enables the check for 160 and 224 but not for counter 211, and adding 0x0004 or
    // 0x0200 disables it again, with 0x0200 turning its text dark green. When disconnected, the
    // button stays enabled and its text takes the window-text colour.
    for (const auto& c : checks) {
        Card card = Of(c.type);
        card.diagBits = c.bits;
        const IoCardPanel p = PanelOf(2, card, c.connected);
        EXPECT_EQ(p.checkEnabled, c.enabled) << int(c.type) << " " << c.bits;
        EXPECT_EQ(p.checkText, c.text) << int(c.type) << " " << c.bits;
    }

    const struct {
        int64_t v;
        const char* text;
    } numbers[] = {{0, "0"},          {4000, "4K"},
                   {40000, "40K"},    {1200, "1200"},
                   {20000000, "20M"}, {-5000000, "-5M"},
                   {100000, "100K"},  {3000000000, "3G"},
                   {10, "10"},        {1000000000000, "1000000000000"}};
    // A K, M or G suffix is used only for exact multiples of 1000, 10^6 and 10^9, so 1200 and 10
    // stay in digits; 10^12 is shown in full rather than as 1000G.
    for (const auto& n : numbers) {
        EXPECT_EQ(pages::IoShortNumber(n.v), n.text) << n.v;
    }

    // The first byte shows as two hex digits and each following pair as a little-endian 16-bit
    // word; a lone trailing byte gives 0000, and no bytes give an empty text.
    EXPECT_EQ(pages::IoDiagText(link::Bytes("\x11\x34\x12\x00\x80", 5)), "DIAG:11 1234 8000");
    EXPECT_EQ(pages::IoDiagText(link::Bytes("\x11\x34\x12\x7F", 4)), "DIAG:11 1234 0000");
    EXPECT_EQ(pages::IoDiagText(link::Bytes()), "");
}

// ------------------------------------------------------------ the page

class PagesIoCardsSim : public ::testing::Test {
  protected:
    PagesIoCardsSim() {
        pages::IoCardsServices services;
        // Each dialog is logged as caption|prompt|offered text; an empty queue or the answer
        // "<cancel>" makes the dialog report Cancel.
        services.input = [this](const std::string& caption, const std::string& prompt,
                                std::string& text) {
            asked.push_back(caption + "|" + prompt + "|" + text);
            if (answers.empty()) {
                return false;
            }
            text = answers.front();
            answers.pop_front();
            return text != "<cancel>";
        };
        page = std::make_unique<pages::IoCardsPage>(*rig.shell, services);
        // The page's hooks are registered before the shell starts; the fixture then ticks until
        // the link is up.
        rig.shell->SetPageHooks(shell::kPageIoCards, page->Hooks());
        rig.shell->Start();
        EXPECT_TRUE(rig.TickUntilConnected(3));
    }
    std::vector<std::string> Writes() const { return test::Writes(rig.device.Log()); }
    const IoCardPanel& Panel(int slot) const {
        return page->View().panels.at(static_cast<size_t>(slot));
    }
    int32_t Parameter(uint16_t number) { return rig.device.Parameters().Value(number, -12345); }

    shelltest::ShellRig rig{0, true};
    std::unique_ptr<pages::IoCardsPage> page;
    std::deque<std::string> answers;
    std::vector<std::string> asked;
};

TEST_F(PagesIoCardsSim, ShowingTheSlotsReadsSeventeenTimesPerTickAndWritesNothing) {
    const size_t before = rig.device.Log().size();
    page->Enter();
    // Entering reads each of the 16 slots once. A refresh adds one more read, 17 in all, after
    // which the diag text holds "DIAG:", two hex digits and 16 words of five characters each, 7 +
    // 80 characters.
    EXPECT_EQ(rig.device.Log().size() - before, 16u);
    EXPECT_TRUE(Panel(8).enabled);
    EXPECT_EQ(Panel(8).offset, "4-20 mA");
    EXPECT_EQ(Panel(4).offset, "2-10 V");
    EXPECT_EQ(Panel(2).id, "0xA0");
    EXPECT_EQ(Panel(2).idHint, "CARD ok\nS/N: 0x0C30");
    const std::string conv = Panel(2).conv;

    const size_t entered = rig.device.Log().size();
    page->Refresh();
    EXPECT_EQ(rig.device.Log().size() - entered, 17u);
    EXPECT_EQ(page->View().diag.substr(0, 5), "DIAG:");
    EXPECT_EQ(page->View().diag.size(), 7u + 16u * 5u);
    // Five simulated seconds move the live values, which shows that each refresh rereads them, and
    // no command writes anything.
    rig.clock.AdvanceMs(5000);
    page->Refresh();
    EXPECT_NE(Panel(2).conv, conv);  // live values move
    EXPECT_EQ(Writes(), std::vector<std::string>{});

    // A short answer keeps what a panel shows.
    const IoCardPanel shown = Panel(2);
    // A cut-short reply leaves panel 2 exactly as it was shown, not blanked.
    rig.wire.Faults().CutShort(0xC0, 0x003E);
    rig.clock.AdvanceMs(5000);
    page->Refresh();
    EXPECT_EQ(Panel(2), shown);
}

TEST_F(PagesIoCardsSim, OffsetClickTogglesTheLiveZeroAndSoundsHonestly) {
    page->Enter();
    const struct {
        int slot;
        int32_t written;
        const char* after;
    } clicks[] = {
        {8, 0, "0-20 mA"},     // current card at 4000
        {8, 4000, "4-20 mA"},  // and back
        {4, 0, "0-10 V"},      // the voltage card at 2000
        {4, 2000, "2-10 V"},
    };
    for (const auto& c : clicks) {
        rig.services.sounds.clear();
        page->OffsetClicked(c.slot);
        const sim::SimLogEntry* w = rig.device.LastLogged(0x50, 0x0002);
        ASSERT_NE(w, nullptr);
        // Offsets go out as parameter 3750 plus the slot, toggling between 0 and the card's live
        // zero: 4000 for the current card, 2000 for the voltage card.
        EXPECT_EQ(w->Value("index"), 3750 + c.slot);
        EXPECT_EQ(w->Value("value"), c.written);
        EXPECT_EQ(Panel(c.slot).offset, c.after) << c.slot;
        EXPECT_EQ(rig.LastSound(), common::SND_DIDA);
    }
    rig.wire.Faults().Refuse(0x50, 0x0002);
    // When the write is refused, the failure sound plays and the panel keeps its old offset text.
    page->OffsetClicked(8);
    EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
    EXPECT_EQ(Panel(8).offset, "4-20 mA");
}

TEST_F(PagesIoCardsSim, ConvClickEditsTheFixedValueEmptyMeaningMeasured) {
    page->Enter();
    answers = {"250"};
    page->ConvClicked(3);
    // The fixed value is parameter 3600 plus the slot; an empty answer writes -1, and the shell is
    // no longer busy afterwards.
    EXPECT_EQ(Parameter(3603), 250);
    answers = {""};
    page->ConvClicked(3);
    EXPECT_EQ(Parameter(3603), -1);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(rig.shell->Busy());
}

TEST_F(PagesIoCardsSim, RangeClickAsksBothLimitsAndWritesTheLine) {
    page->Enter();
    answers = {"+500", "15000"};
    page->RangeClicked(2);
    ASSERT_EQ(asked.size(), 2u);
    // MIN is asked before MAX. Only caption and prompt are compared; the offered text after the
    // last '|' is cut off.
    EXPECT_EQ(asked[0].substr(0, asked[0].rfind('|')), "Input limit value|Card slot #02 (MIN)");
    EXPECT_EQ(asked[1].substr(0, asked[1].rfind('|')), "Input limit value|Card slot #02 (MAX)");
    const sim::SimLine* line = rig.device.Parameters().FindLine(4802);
    ASSERT_NE(line, nullptr);
    ASSERT_GE(line->points.size(), 2u);
    EXPECT_EQ(static_cast<int32_t>(line->points[0].second), 500);
    EXPECT_EQ(static_cast<int32_t>(line->points[1].second), 15000);
    EXPECT_EQ(Panel(2).range, "500...15K");
    EXPECT_EQ(rig.LastSound(), common::SND_DIDA);
    EXPECT_TRUE(rig.shell->CycleEnabled());
    EXPECT_FALSE(rig.shell->Busy());

    // A refused answer (the failure sound and a note naming the range) or a
    // cancel: nothing written.
    struct Refusal {
        std::deque<std::string> answers;
        int sound;
        const char* note;  // the note begins so; "" for none
    };
    // The refusal notes must name the line's own range as minY..maxY.
    const std::string range = std::to_string(static_cast<int32_t>(line->minY)) + ".." +
                              std::to_string(static_cast<int32_t>(line->maxY));
    const std::vector<Refusal> refusals = {
        {{"12a"}, common::SND_GLUCK, "MIN: Not a number"},
        {{""}, common::SND_GLUCK, "MIN: Empty, nothing sent"},
        {{"100", "<cancel>"}, common::SND_KEY, ""},
        {{"99999999999"}, common::SND_GLUCK, "MIN: Out of range"},
        {{"100", "4294967297"}, common::SND_GLUCK, "MAX: Out of range"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.answers.back());
        answers = r.answers;
        // Clearing the note first means each check sees only the note from this click; for an
        // empty expected note, rfind gives 0 whatever the note holds.
        rig.shell->ShowNote("");
        // Counting writes of 0x51 sub 2 before and after the click shows that nothing was written.
        const size_t writes = rig.Logged(0x51, 0x0002);
        page->RangeClicked(2);
        EXPECT_EQ(rig.Logged(0x51, 0x0002), writes);
        EXPECT_EQ(rig.LastSound(), r.sound);
        EXPECT_TRUE(rig.shell->CycleEnabled());
        EXPECT_EQ(rig.shell->View().note.rfind(r.note, 0), 0u) << rig.shell->View().note;
        if (*r.note != '\0') {
            EXPECT_NE(rig.shell->View().note.find(range), std::string::npos);
        }
    }
    // A value beyond the line's range is limited to it, and a note says so.
    answers = {"-5", "999999"};
    page->RangeClicked(2);
    EXPECT_EQ(static_cast<int32_t>(line->points[0].second), static_cast<int32_t>(line->minY));
    EXPECT_EQ(static_cast<int32_t>(line->points[1].second), static_cast<int32_t>(line->maxY));
    // The note reports the limited MAX together with the range, the value sent and the value
    // typed.
    EXPECT_EQ(rig.shell->View().note, "MAX limited to " + range + ": sent " +
                                          std::to_string(static_cast<int32_t>(line->maxY)) +
                                          " instead of 999999");
}
