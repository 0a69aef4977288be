// The simulated slots follow the device's settings: fixed values, offsets,
// filter times and the limits or scale lines of each slot; the current
// outputs compute their current from their source; the input signals
// follow the inputs' fixed values.
#include <gtest/gtest.h>

#include "sim/SimCards.h"
#include "sim/SimClock.h"
#include "sim/SimController.h"
#include "sim/SimParameters.h"

using namespace mzt::sim;

namespace {

struct Device {
    VirtualClock clock{50000};
    SimController device{clock};
    SimParameters& P() { return device.Parameters(); }
    SimSlot Slot(size_t n) { return device.Cards().SlotAt(n, clock.NowMs()); }
    uint32_t Signal(uint32_t code) { return device.Cards().Signal(code, clock.NowMs()); }
};

}  // namespace

TEST(SimCards, SlotsFollowTheirParametersAndLines) {
    Device d;
    for (size_t n : {size_t{0}, size_t{1}, size_t{4}, size_t{8}, size_t{9}}) {
        SCOPED_TRACE(n);
        d.P().Find(static_cast<uint16_t>(3750 + n))->value = 2000;
        SimLine& line = *d.P().FindLine(static_cast<uint16_t>(4800 + n));
        line.points = {{0, 123}, {10, 4567}};
        if (n != 8 && n != 9) {
            d.P().Find(static_cast<uint16_t>(3600 + n))->value = 250;
        }
        const SimSlot s = d.Slot(n);
        EXPECT_EQ(s.offset, 2000);
        EXPECT_EQ(s.limitLo, 123u);
        EXPECT_EQ(s.limitHi, 4567u);
        EXPECT_EQ(static_cast<int32_t>(s.fixVal), d.P().Value(static_cast<uint16_t>(3600 + n)));
    }
    d.P().Find(3958)->value = 35;
    EXPECT_EQ(d.Slot(8).pt1t, 35);
}

TEST(SimCards, CurrentOutputFollowsItsSource) {
    struct Case {
        int32_t source;    // parameter 3608
        int32_t fixedA;    // parameter 3600: input A held at this many Hz
        int32_t range;     // parameter 3758
        uint32_t toY;      // y of point 1 of line 4808 (To x 100)
        uint32_t current;  // uA
    };
    const int32_t freqA = static_cast<int32_t>(0x80000000u | SimCards::kFreqA);
    const Case cases[] = {
        {12000, 1000, 4000, 200000, 12000},  // fixed current
        {freqA, 1000, 4000, 200000, 12000},  // half of 0..2000 Hz in 4-20 mA
        {freqA, 1000, 0, 200000, 10000},     // half in 0-20 mA
        {freqA, 3000, 4000, 200000, 20000},  // beyond To: held at full scale
        {freqA, 1000, 4000, 0, 4000},        // From equals To: the live zero
        {static_cast<int32_t>(0x80000000u | SimCards::kOutputB), 1000, 4000, 200000, 4000},
    };
    for (const Case& c : cases) {
        Device d;
        d.P().Find(3608)->value = c.source;
        d.P().Find(3600)->value = c.fixedA;
        d.P().Find(3758)->value = c.range;
        d.P().FindLine(4808)->points = {{0, 0}, {0, c.toY}};
        EXPECT_EQ(d.Slot(8).conv, c.current) << std::hex << c.source << std::dec << " " << c.fixedA;
    }
}

TEST(SimCards, InputSignalsFollowTheFixedValues) {
    Device d;
    d.P().Find(3600)->value = 700;
    d.P().Find(3601)->value = 350;
    d.P().Find(6050)->value = 4;
    EXPECT_EQ(d.Signal(SimCards::kFreqA), 700u);
    EXPECT_EQ(d.Signal(SimCards::kFreqB), 350u);
    EXPECT_EQ(d.Signal(SimCards::kRpmA), 700u * 60 / 4);
    EXPECT_EQ(d.Signal(SimCards::kFreqRight) + d.Signal(SimCards::kFreqLeft), 7000u);
    EXPECT_EQ(d.Slot(0).appVal, 700u);
    EXPECT_EQ(d.Slot(1).appVal, 350u);
}
