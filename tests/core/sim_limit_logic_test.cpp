// The simulated controller's limit logic: conditions with hysteresis, the
// ramp counter and its alarm, and the relays the multiplexer drives.
#include <gtest/gtest.h>

#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

TEST(SimLimitCondition, FourFunctionsWithHysteresis) {
    // A = 100, hA = 10, B = 200, hB = 20. `before` is the state held so far.
    struct Case {
        int8_t typ;
        int32_t value;
        bool before;
        bool expected;
    };
    const Case cases[] = {
        {1, 100, false, true},   // overrange: on at A
        {1, 95, true, true},     // ... held inside the hysteresis
        {1, 95, false, false},   // ... not switched on there
        {1, 89, true, false},    // ... off below A - hA
        {2, 100, false, true},   // underrange: on at A
        {2, 105, true, true},    // held up to A + hA
        {2, 111, true, false},   // off above
        {3, 150, false, true},   // band: on inside A..B
        {3, 215, true, true},    // held up to B + hB
        {3, 221, true, false},   // off above
        {3, 89, true, false},    // off below A - hA
        {4, 150, false, false},  // notch: off inside
        {4, 99, false, true},    // on below A
        {4, 205, false, true},   // on above B
        {4, 105, true, true},    // held inside A .. A + hA
        {4, 150, true, false},   // off well inside
        {0, 1000, true, false},  // off type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.typ} << " " << c.value << " " << c.before);
        SimLimitator l;
        l.typ = c.typ;
        l.limitA = 100;
        l.hystA = 10;
        l.limitB = 200;
        l.hystB = 20;
        l.condition = c.before;
        EXPECT_EQ(LimitCondition(l, c.value), c.expected);
    }
}

class SimLimitLogicTest : public SimLinkFixture {};

TEST_F(SimLimitLogicTest, RampRaisesTheAlarmAtItsMaximumAndDropsItAtZero) {
    SimLimitators& l = Device().Limitators();
    SimLimitator& c = l.channels[5];
    c.typ = 1;
    c.src = 0x401A0030;  // frequency A in Hz, about 1500
    c.limitA = 100;
    c.inc = 30;
    c.dec = 20;
    c.max = 90;
    l.Evaluate(Now());
    // 30 per 100 ms: 30, 60, 90 = max after three steps.
    Clock().AdvanceMs(100);
    l.Evaluate(Now());
    EXPECT_FALSE(c.alarm);
    EXPECT_GT(c.value, 1000);
    Clock().AdvanceMs(100);
    l.Evaluate(Now());
    EXPECT_EQ(c.count, 90);
    EXPECT_TRUE(c.alarm);
    const Bytes block = Tx(0xC0, 0x005A, Word(18));
    ASSERT_EQ(block.size(), 17u);
    EXPECT_EQ(static_cast<uint8_t>(block[6]) & 0x80, 0x80);  // byte n + 1
    EXPECT_EQ(static_cast<uint8_t>(block[5]) & 0x80, 0);
    const Bytes list = Tx(0x12, 0x0000, Word(5));
    EXPECT_EQ(static_cast<uint8_t>(list[9 + 49]), 0xC1);  // diagnosis: alarm and condition

    // The condition goes: the counter falls by 20 a step, the alarm stays
    // until it reaches 0.
    c.limitA = 100000;
    Clock().AdvanceMs(100);
    l.Evaluate(Now());
    EXPECT_EQ(c.count, 70);
    EXPECT_TRUE(c.alarm);
    Clock().AdvanceMs(400);
    l.Evaluate(Now());
    EXPECT_EQ(c.count, 0);
    EXPECT_FALSE(c.alarm);
    EXPECT_EQ(static_cast<uint8_t>(Tx(0xC0, 0x005A, Word(18))[6]) & 0x80, 0);
}

TEST_F(SimLimitLogicTest, MultiplexerChannelsDriveTheirRelaysAndTheRelayRecord) {
    SimLimitators& l = Device().Limitators();
    for (SimLimitator& c : l.channels) {
        c.typ = 0;
    }
    // Channel 3 (GW4, relay 7) trips; channel 1 (relay 5) does not.
    l.channels[3] = SimLimitator{};
    l.channels[3].typ = 1;
    l.channels[3].src = 0x401A0031;
    l.channels[3].limitA = 10;
    l.channels[1].typ = 1;
    l.channels[1].src = 0x401A0031;
    l.channels[1].limitA = 100000;
    l.Evaluate(Now());
    Clock().AdvanceMs(2000);
    const Bytes relays = Tx(0x0F, 0x0000);
    ASSERT_GE(relays.size(), 22u);
    // Header words after the enabled flag: word1, word2 (bit 7 = relay 7),
    // the relay state mask.
    EXPECT_EQ(relays.substr(10, 2), Word(0x80));
    EXPECT_EQ(relays.substr(12, 2), Word(0x80));
    // The multiplexer list reports channel 3 active.
    const Bytes mux = Tx(0x14, 0x0000, Word(3));
    EXPECT_EQ(static_cast<uint8_t>(mux[5]), 1);
    // Switching the multiplexer channel off lets the relay fall.
    Device().Multiplexer().channels[3].typ = 0;
    EXPECT_EQ(Device().Multiplexer().RelayStates(Now()), 0);
}

}  // namespace
}  // namespace mzt::sim::testing
