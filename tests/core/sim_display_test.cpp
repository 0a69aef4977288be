// The simulated controller's LCD: its font drawn into the frame, the main
// screen's title and lines, and the small menu worked with the remote keys.
#include <gtest/gtest.h>

#include <string>

#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

class SimDisplayTest : public SimLinkFixture {
  protected:
    SimDisplay& Lcd() { return Device().Display(); }
    void Keys(uint8_t mask) { Tx(0xC0, 0x00C1, Bytes(1, static_cast<char>(mask))); }
    // Press and let go.
    void Tap(int key) {
        Keys(static_cast<uint8_t>(1u << key));
        Keys(0);
    }
    bool Changed() { return Tx(0x09, 0x0012) == Hex("01"); }
    int32_t& Param(uint16_t number) { return Device().Parameters().Find(number)->value; }
};

TEST(SimDisplayFont, GlyphsAreDrawnAsColumnsAtBothScales) {
    struct Case {
        std::string text;
        int scale;
        size_t page, x;
        uint8_t bits;
    };
    const Case cases[] = {
        {"-", 1, 0, 0, 0x08},  {"-", 1, 0, 4, 0x08}, {"-", 1, 0, 5, 0x00},
        {"1", 1, 0, 2, 0x7F},  {"1", 1, 0, 1, 0x42}, {"l", 1, 0, 0, 0x7F},  // drawn as "L"
        {"-", 2, 0, 0, 0xC0},  {"-", 2, 1, 0, 0x00}, {"-", 2, 0, 9, 0xC0},
        {"-", 2, 0, 10, 0x00}, {"1", 2, 1, 4, 0x3F}, {"1", 2, 0, 5, 0xFF},
    };
    for (const Case& c : cases) {
        Bytes frame(SimDisplay::kPages * SimDisplay::kWidth, '\0');
        SimDrawText(frame, 0, 0, c.text, c.scale);
        EXPECT_EQ(static_cast<uint8_t>(frame[c.page * SimDisplay::kWidth + c.x]), c.bits)
            << c.text << " x" << c.scale << " page " << c.page << " column " << c.x;
    }
    EXPECT_EQ(SimTextWidth("AB"), 11u);
    EXPECT_EQ(SimTextWidth("AB", 2), 22u);
    // Text past the right edge is cut, not wrapped.
    Bytes frame(SimDisplay::kPages * SimDisplay::kWidth, '\0');
    SimDrawText(frame, 0, 125, "88");
    EXPECT_EQ(frame.size(), SimDisplay::kPages * SimDisplay::kWidth);
    EXPECT_EQ(frame[SimDisplay::kWidth], '\0');
}

TEST_F(SimDisplayTest, MainScreenShowsTheLabelAndBothLines) {
    const uint64_t now = Now();
    EXPECT_EQ(Lcd().TitleText(now), "Pump 7");
    const uint32_t freqA = Device().Cards().Signal(SimCards::kFreqA, now);
    EXPECT_EQ(Lcd().LineText(0, now), std::to_string(freqA) + " Hz A");
    const uint32_t rpmA = Device().Cards().Signal(SimCards::kRpmA, now);
    EXPECT_EQ(Lcd().LineText(1, now), std::to_string(rpmA) + " RPM A");

    // A line with one decimal, and an inactive line.
    Param(6081) = 0x121;
    EXPECT_EQ(Lcd().LineText(0, now),
              std::to_string(freqA / 10) + "." + std::to_string(freqA % 10) + " Hz A");
    Param(6090) = 0x401A0060;
    EXPECT_EQ(Lcd().LineText(1, now), "");

    // The quadrature modes name the direction of rotation.
    Param(6070) = 2;
    const bool right = Device().Cards().TurnsRight(now);
    EXPECT_EQ(Lcd().TitleText(now), right ? "Right" : "Left");
}

TEST_F(SimDisplayTest, TheMenuFollowsTheRemoteKeys) {
    Changed();
    ASSERT_EQ(Lcd().screen, SimDisplay::Screen::kMain);
    Tap(SimDisplay::kKeyEnter);
    EXPECT_EQ(Lcd().screen, SimDisplay::Screen::kMenu);
    EXPECT_TRUE(Changed());
    EXPECT_FALSE(Changed());  // told once

    Tap(SimDisplay::kKeyDec);  // to BRIGHTNESS
    EXPECT_EQ(Lcd().menuItem, 1u);
    Tap(SimDisplay::kKeyOk);
    EXPECT_EQ(Lcd().screen, SimDisplay::Screen::kEdit);
    Tap(SimDisplay::kKeyInc);
    EXPECT_EQ(Param(3021), 85);
    for (int i = 0; i < 5; ++i) {
        Tap(SimDisplay::kKeyInc);
    }
    EXPECT_EQ(Param(3021), 100);  // held at the parameter's maximum
    Tap(SimDisplay::kKeyEnter);
    EXPECT_EQ(Lcd().screen, SimDisplay::Screen::kMenu);

    // Holding ESC and then pressing INC acts on INC alone; ESC went first.
    Keys(0x01);
    EXPECT_EQ(Lcd().screen, SimDisplay::Screen::kMain);
    Keys(0x03);
    EXPECT_EQ(Lcd().screen, SimDisplay::Screen::kMain);
    EXPECT_EQ(Lcd().keysHeld, 0x03);
    Keys(0x02);
    Keys(0x00);
    EXPECT_EQ(Lcd().keysHeld, 0x00);
    EXPECT_EQ(Param(3021), 100);
}

TEST_F(SimDisplayTest, TheHeldPictureIsWhatThePagesCarry) {
    Tx(0x09, 0x0080, Word(0));
    const Bytes held = Lcd().Frame(Now());
    Tap(SimDisplay::kKeyEnter);  // the screen changes meanwhile
    Bytes read;
    for (uint16_t page = 0; page < SimDisplay::kPages; ++page) {
        read += Tx(0x09, 0x0082, Word(0) + Word(page) + Word(128));
    }
    Tx(0x09, 0x0080, Word(1));
    EXPECT_EQ(read, held);
    EXPECT_NE(read, Lcd().Frame(Now()));
}

}  // namespace
}  // namespace mzt::sim::testing
