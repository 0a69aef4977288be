// The connect of the connection manager, step by step against the simulator
// in virtual time: probe, system data, the wait for the start-up to finish,
// and the status refresh with its block reads.
#include <gtest/gtest.h>

#include <vector>

#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

constexpr size_t kIoStateAt = 31 + 3;  // 4th module state byte

class SimConnectTest : public SimLinkFixture {
  protected:
    SimConnectTest() : SimLinkFixture(false) {}
};

TEST_F(SimConnectTest, ConnectWaitsForTheStartUpAndReadsTheStatusBlocks) {
    // The bridge is listed as a controller.
    ASSERT_EQ(odi.GetFTDeviceCount(), 1u);
    EXPECT_NE(odi.GetFTDeviceDescription(0).find("Kestrane Controller"), std::string::npos);

    // The first tick after the boot phase probes; a tick probes until the
    // device answers.
    Clock().AdvanceMs(SimController::kBootSilentMs);
    int probes = 0;
    for (;;) {
        ++probes;
        odi.SetConnected(true);
        const Bytes answer = Tx(0x00, 0x0000);
        if (Result() == link::kOdiOk && Le(answer, 0, 2) > 0) {
            break;
        }
        ASSERT_LT(Now(), 5000u);
        Clock().AdvanceMs(100);
    }
    EXPECT_EQ(probes, 1);

    // Connect: 100 ms pause, system data; the model and hardware id open the
    // device pages (7710, high half 0x8008).
    odi.OdiPurge();
    Clock().AdvanceMs(100);
    const Bytes sys = Tx(0x06, 0x0000);
    ASSERT_GE(sys.size(), 30u);
    EXPECT_EQ(Le(sys, 20, 2), 7710u);
    EXPECT_EQ(Le(sys, 22, 4) >> 16, 0x8008u);
    EXPECT_EQ(Le(sys, 10, 2), 6u);  // board revision: two temperatures

    // Wait while the system state is 5 or less and the error code 1104 or
    // less, at most 1000 ms.
    odi.OdiResetStatistics();
    const uint64_t first = Now();
    std::vector<int> states;
    Bytes status;
    do {
        status = Tx(0xC0, 0x005C);
        ASSERT_EQ(Result(), link::kOdiOk);
        states.push_back(static_cast<int16_t>(Le(status, 4, 2)));
        Clock().AdvanceMs(20);
    } while (states.back() <= 5 && static_cast<int16_t>(Le(status, 0, 2)) <= 1104 &&
             Now() - first < 1000);
    EXPECT_EQ(states.back(), 6);
    EXPECT_GT(states.size(), 1u);  // the wait really waited
    EXPECT_LT(states.front(), 6);

    // Status refresh: healthy I/O cards (present, no fault or warning bit).
    EXPECT_EQ(static_cast<uint8_t>(status[kIoStateAt]), 0x02);
    // A faulty card in slot 0 shows in its slot status word (block 3).
    Device().Cards().slots[0].errors = 1;
    const Bytes block3 = Tx(0xC0, 0x005A, Word(3));
    ASSERT_EQ(block3.size(), 1u + 16 * 2);
    EXPECT_EQ(Le(block3, 1, 2) & 0x0001, 1u);  // slot 0: card fault
    EXPECT_EQ(Le(block3, 1 + 2 * 2, 2), 0u);   // slot 2 is empty
    EXPECT_GE(Tx(0xC0, 0x005A, Word(18)).size(), 17u);
    EXPECT_EQ(Tx(0xC0, 0x0024).size(), 4u);  // PIN states
    EXPECT_TRUE(odi.Connected());
}

TEST_F(SimConnectTest, ErrorBoxSourcesAnswer) {
    Clock().AdvanceMs(1000);
    struct Case {
        const char* name;
        int code;
        uint8_t cmd;
        uint16_t sub;
    };
    const Case cases[] = {{"text error", 1104, 0x52, 0x0004}, {"table error", 2010, 0x52, 0x0001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.code < 2000) {
            Device().Errors().textError = c.code;
        } else {
            Device().Errors().textError = -1;
            ASSERT_TRUE(Device().Errors().Raise(static_cast<uint16_t>(c.code)));
        }
        const Bytes status = Tx(0xC0, 0x005C);
        EXPECT_EQ(static_cast<int16_t>(Le(status, 0, 2)), c.code);
        const Bytes detail = Tx(c.cmd, c.sub, Word(static_cast<uint32_t>(c.code)));
        EXPECT_EQ(Result(), link::kOdiOk);
        EXPECT_GT(detail.size(), 1u);
    }
}

}  // namespace
}  // namespace mzt::sim::testing
