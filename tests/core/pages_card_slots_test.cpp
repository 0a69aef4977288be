// The card slots page: texts of slot records decoded from byte fixtures
// written from the record table, and the page over the simulated
// controller (chosen slots, short answers shown as nothing).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/Catalog.h"
#include "link/Payload.h"
#include "pages/CardSlotsPage.h"
#include "shell/PageTable.h"
#include "sim/SimCards.h"

#include "shell_rig.h"

using namespace mzt;
using pages::CardSlotTexts;

namespace {

// One slot record, 63 bytes, fields in wire order.
struct Fixture {
    // Every field starts at zero, so a case sets only what it checks. The widths must match what
    // Bytes() writes: 13 two-byte, 13 one-byte and 6 four-byte fields make the 63 bytes that
    // TextsOf expects.
    uint16_t valu = 0, filt = 0, conv = 0, oVal = 0;
    uint8_t oValOk = 0;
    uint16_t chrIdx = 0, pt1t = 0;
    uint32_t pt1l = 0;
    uint8_t stat = 0, idExp = 0, idFnd = 0, idCal = 0, calOk = 0;
    uint32_t fixVal = 0;
    uint16_t offset = 0;
    uint32_t appVal = 0;
    uint8_t appStat = 0;
    uint16_t phsIdx = 0;
    uint8_t mayMiss = 0, calReq = 0, errors = 0;
    uint32_t altVal = 0;
    uint8_t altStat = 0, cardType = 0;
    uint16_t diagBits = 0, cardSerial = 0, calibrationSerial = 0;
    uint32_t limitLo = 0, limitHi = 0;
    uint16_t raw2 = 0, fwVers = 0;
    uint8_t last = 0;

    // Builds the record little-endian. u16 sends the low byte first and u32 the low half first, so
    // 0x1234 goes out as 0x34 then 0x12. Only the low 8, 16 or 32 bits of each argument reach the
    // bytes.
    link::Bytes Bytes() const {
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
        // The built-in comma operator runs these calls left to right, so the order written here is
        // the byte order of the record, and moving a call moves its field.
        u16(valu), u16(filt), u16(conv), u16(oVal), u8(oValOk), u16(chrIdx), u16(pt1t);
        u32(pt1l), u8(stat), u8(idExp), u8(idFnd), u8(idCal), u8(calOk), u32(fixVal);
        u16(offset), u32(appVal), u8(appStat), u16(phsIdx), u8(mayMiss), u8(calReq);
        u8(errors), u32(altVal), u8(altStat), u8(cardType), u16(diagBits), u16(cardSerial);
        u16(calibrationSerial), u32(limitLo), u32(limitHi), u16(raw2), u16(fwVers), u8(last);
        return b;
    }
};

// EXPECT rather than ASSERT lets the function go on after a wrong size or a partial decode, so the
// texts are still returned and compared.
CardSlotTexts TextsOf(const Fixture& f) {
    const link::Bytes bytes = f.Bytes();
    EXPECT_EQ(bytes.size(), 63u);
    const link::Decoded<link::CARD_DATA> d = link::Decode<link::CARD_DATA>(bytes);
    EXPECT_TRUE(d.whole);
    return pages::CardSlotTextsOf(d.value);
}

}  // namespace

// Each expected text shows one formatting rule. valu and raw2 are padded to five places around a
// slash, and idExp is put in parentheses before idFnd. The three calibration fields show as
// True/False and two hex digits, and fwVers 0x0103 shows as X01.03 before both serials in four hex
// digits.
TEST(PagesCardSlots, TextsOfARecord) {
    Fixture f;
    f.valu = 1234;
    f.raw2 = 7;
    f.filt = 25;
    f.conv = 12000;
    f.oVal = 300;
    f.oValOk = 1;
    f.chrIdx = 9;
    f.phsIdx = 4808;
    f.pt1t = 100;
    // With all bits set this reads back as 4294967295, so pt1l is shown unsigned. appVal and
    // limitLo below come back negative, so they are shown signed.
    f.pt1l = 0xFFFFFFFF;
    f.stat = 0x0B;
    f.idExp = 0xA2;
    f.idFnd = 0x05;
    f.calReq = 1;
    f.calOk = 0;
    f.idCal = 0x2A;
    f.mayMiss = 1;
    f.fixVal = 500;
    f.offset = 4000;
    f.appStat = 0x06;
    // The cast stores the two's complement bit pattern, and the expected "-250" shows that the
    // page reads this field as a signed 32-bit value.
    f.appVal = static_cast<uint32_t>(-250);
    f.altStat = 0x10;
    f.altVal = 77;
    f.limitLo = static_cast<uint32_t>(-1000);
    f.limitHi = 20000;
    f.errors = 3;
    f.diagBits = 0x4001;
    f.fwVers = 0x0103;
    f.cardSerial = 0x1234;
    f.calibrationSerial = 0xABCD;
    f.cardType = 0x20;
    f.last = 0x5C;
    const CardSlotTexts t = TextsOf(f);
    EXPECT_EQ(t[pages::kSlotCardType], "20");
    EXPECT_EQ(t[pages::kSlotId], "(0xA2) 0x05");
    EXPECT_EQ(t[pages::kSlotCalib], "True/False/2A");
    EXPECT_EQ(t[pages::kSlotMayMiss], "True");
    EXPECT_EQ(t[pages::kSlotFixVal], "500");
    EXPECT_EQ(t[pages::kSlotOffset], "4000");
    EXPECT_EQ(t[pages::kSlotCharLines], "4808/   9");
    EXPECT_EQ(t[pages::kSlotPt1T], " 100");
    EXPECT_EQ(t[pages::kSlotPt1L], "4294967295");
    EXPECT_EQ(t[pages::kSlotValu], " 1234/    7");
    EXPECT_EQ(t[pages::kSlotFilt], "  25");
    EXPECT_EQ(t[pages::kSlotConv], "12000");
    EXPECT_EQ(t[pages::kSlotOVal], "True/300");
    EXPECT_EQ(t[pages::kSlotStat], "0B");
    EXPECT_EQ(t[pages::kSlotAppVal], "0x06/-250");
    EXPECT_EQ(t[pages::kSlotAltVal], "0x10/77");
    EXPECT_EQ(t[pages::kSlotAppLimits], "-1000/20000");
    EXPECT_EQ(t[pages::kSlotErrors], "3");
    EXPECT_EQ(t[pages::kSlotDiagBits], "0x4001");
    EXPECT_EQ(t[pages::kSlotSerial], "X01.03/1234/ABCD");
    EXPECT_EQ(t[pages::kSlotConfig], "0x5C");
}

// The first case shows 0xFFFFFFFF as "Default" and a zero firmware version as "n/a". Values with
// the high bit set, such as 0xFFFFFFFE, stay hex, while 0 is decimal, and pt1l is padded to ten
// places.
TEST(PagesCardSlots, FixedValueFirmwareAndPaddingCases) {
    struct Case {
        uint32_t fixVal;
        uint16_t fwVers;
        uint32_t pt1l;
        const char* fixText;
        const char* serialText;
        const char* pt1lText;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0, 5, "Default", "n/a/0001/0002", "         5"},
        {0x80000000u | 0x401A0030u, 0x0A0B, 0, "0xC01A0030", "X0A.0B/0001/0002", "         0"},
        {0xFFFFFFFE, 0x0100, 123456, "0xFFFFFFFE", "X01.00/0001/0002", "    123456"},
        {0, 0xFFFF, 1, "0", "XFF.FF/0001/0002", "         1"},
    };
    // Each case starts from an all-zero record, which is why the calibration and may-miss texts
    // read False. The fixed serials 1 and 2 show as 0001/0002.
    for (const Case& c : cases) {
        Fixture f;
        f.fixVal = c.fixVal;
        f.fwVers = c.fwVers;
        f.pt1l = c.pt1l;
        f.cardSerial = 1;
        f.calibrationSerial = 2;
        const CardSlotTexts t = TextsOf(f);
        EXPECT_EQ(t[pages::kSlotFixVal], c.fixText) << c.fixVal;
        EXPECT_EQ(t[pages::kSlotSerial], c.serialText) << c.fwVers;
        EXPECT_EQ(t[pages::kSlotPt1L], c.pt1lText) << c.pt1l;
        EXPECT_EQ(t[pages::kSlotCalib], "False/False/00");
        EXPECT_EQ(t[pages::kSlotMayMiss], "False");
    }
}

// Slots 0 to 7 are listed as inputs and slots 8 to 15 as outputs numbered again from 0. A
// selection outside 0..15 is clamped to the nearest end.
TEST(PagesCardSlots, ChooserItemsAndSelection) {
    const std::vector<std::string> items = pages::CardSlotItems();
    ASSERT_EQ(items.size(), 16u);
    EXPECT_EQ(items[0], "SLOT #0 (IN 0)");
    EXPECT_EQ(items[7], "SLOT #7 (IN 7)");
    EXPECT_EQ(items[8], "SLOT #8 (OUT 0)");
    EXPECT_EQ(items[15], "SLOT #15 (OUT 7)");
    EXPECT_EQ(pages::CardSlotOfSelection(-1), 0);  // no selection reads slot 0
    EXPECT_EQ(pages::CardSlotOfSelection(15), 15);
    EXPECT_EQ(pages::CardSlotOfSelection(99), 15);
}

// The hooks are set before Start so the shell has them from its first tick. The serial is planted
// in simulator slot 9 after connecting, and then column 2 is pointed at slot 9. The log entry
// holding slot 9 shows that the read went to the chosen slot.
TEST(PagesCardSlots, PageReadsTheChosenSlotsAndShowsNothingForAShortAnswer) {
    shelltest::ShellRig rig(0, true);
    pages::CardSlotsPage page(*rig.shell);
    rig.shell->SetPageHooks(shell::kPageCardSlot, page.Hooks());
    rig.shell->Start();
    ASSERT_TRUE(rig.TickUntilConnected(3));
    rig.device.Cards().slots[9].cardSerial = 0xBEEF;
    page.SlotChosen(2, 9);
    page.Cycle();
    const auto& col = page.View().columns[2];
    EXPECT_TRUE(col.read);
    EXPECT_EQ(col.selected, 9);
    EXPECT_NE(col.texts[pages::kSlotSerial].find("/BEEF/"), std::string::npos);
    const sim::SimLogEntry* last = rig.device.LastLogged(0xC0, 0x003E);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Value("slot"), 9);

    // The revision is taken before the short answer. The check below then proves that the failed
    // cycle still published a new view, with every column unread and every text emptied.
    const uint64_t before = page.Revision();
    rig.wire.Faults().CutShort(0xC0, 0x003E);
    page.Cycle();
    EXPECT_GT(page.Revision(), before);
    for (const auto& c : page.View().columns) {
        EXPECT_FALSE(c.read);
        for (const std::string& text : c.texts) {
            EXPECT_TRUE(text.empty()) << text;
        }
    }
}
