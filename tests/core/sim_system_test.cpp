// System and status of the simulated controller: identity, the start-up
// sequence in virtual time, restart, factory default and the nickname.
#include <gtest/gtest.h>

#include <vector>

#include "sim/SimSystem.h"
#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

// Offsets in the status record.
constexpr size_t kErrorAt = 0;
constexpr size_t kStateAt = 4;
constexpr size_t kLampAt = 8;
constexpr size_t kOperatingAt = 9;
constexpr size_t kUpAt = 13;
constexpr size_t kStatusSize = 53;

class SimStartupTest : public SimLinkFixture {
  protected:
    SimStartupTest() : SimLinkFixture(false) {}

    Bytes Status() {
        odi.SetConnected(true);
        const Bytes s = Tx(0xC0, 0x005C);
        EXPECT_EQ(s.size(), Result() == link::kOdiOk ? kStatusSize : 0u);
        return s;
    }
    // System states seen while polling every 50 ms until state 6 or 2 s.
    std::vector<int> StatesUntilRunning() {
        std::vector<int> seen;
        for (int i = 0; i < 40; ++i) {
            const Bytes s = Status();
            if (!s.empty()) {
                seen.push_back(static_cast<int16_t>(Le(s, kStateAt, 2)));
                if (seen.back() == 6) {
                    break;
                }
            }
            Clock().AdvanceMs(50);
        }
        return seen;
    }
};

TEST_F(SimStartupTest, PowerOnIsSilentThenTheStateRisesToSix) {
    EXPECT_EQ(Tx(0x00, 0x0000), "");
    EXPECT_EQ(Result(), link::kOdiIncomplete);
    EXPECT_EQ(Now(), 500u);  // the time-out, in virtual time

    Simulator fresh;  // power-on at 0 again, polled from the end of the silence
    SimTransport& t = fresh.Transport();
    link::Odi link(&t);
    link.OdiInit(500);
    ASSERT_TRUE(link.OdiOpen(kSimBridgeSerial));
    fresh.Virtual()->AdvanceMs(SimController::kBootSilentMs);
    std::vector<int> states;
    std::vector<int> lamps;
    while (states.empty() || (states.back() < 6 && fresh.Clock().NowMs() < 2000)) {
        link.SetConnected(true);
        const Bytes s = link.OdiTransact(0xC0, 0x005C, {});
        ASSERT_EQ(s.size(), kStatusSize);
        EXPECT_EQ(Le(s, kErrorAt, 2), 0xFFFFu);  // healthy: -1
        states.push_back(static_cast<int16_t>(Le(s, kStateAt, 2)));
        lamps.push_back(static_cast<int8_t>(s[kLampAt]));
        fresh.Virtual()->AdvanceMs(SimController::kStartupStepMs);
    }
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(lamps, (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));  // yellow, then green
    EXPECT_EQ(fresh.Clock().NowMs(),
              SimController::kBootSilentMs + 7 * SimController::kStartupStepMs);
}

TEST_F(SimStartupTest, StatusRecordMatchesTheTable) {
    Clock().AdvanceMs(61500);
    const Bytes s = Status();
    ASSERT_EQ(s.size(), kStatusSize);
    // error -1, word 1, system state 6, word 3, lamp green
    EXPECT_EQ(s.substr(0, 9), Hex("FFFF"
                                  "0000"
                                  "0600"
                                  "0000"
                                  "01"));
    EXPECT_EQ(Le(s, kUpAt, 4), 61u);
    EXPECT_EQ(Le(s, kOperatingAt, 4), Device().System().status.operatingTimeS + 61);
    // Module states: I/O cards (4th), fieldbus (10th), SD card,
    // sub-module, DGRT, limitators and multiplexer present.
    EXPECT_EQ(s.substr(31), Hex("000000020000000000020000"
                                "000200"
                                "00020202000200"));
}

TEST_F(SimStartupTest, ResetAndFactoryDefaultRunTheStartUpAgain) {
    Clock().AdvanceMs(10000);
    ASSERT_EQ(StatesUntilRunning().back(), 6);
    SimParameters& p = Device().Parameters();
    Tx(0x50, 0x0002, Word(3020) + Word(1) + Long(10));
    Tx(0x50, 0x0002, Word(6100) + Word(1) + Long(5));
    ASSERT_EQ(p.Value(3020), 10);

    // Restart: the device acknowledges, then goes quiet and starts again.
    EXPECT_EQ(Tx(0x0A, 0x0002), "");
    EXPECT_EQ(Result(), link::kOdiOk);
    Tx(0x0A, 0x0003);
    EXPECT_EQ(Result(), link::kOdiOk);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Result(), link::kOdiIncomplete);
    const std::vector<int> afterReset = StatesUntilRunning();
    ASSERT_FALSE(afterReset.empty());
    EXPECT_LT(afterReset.front(), 6);  // still starting after the failed poll
    EXPECT_EQ(afterReset.back(), 6);
    EXPECT_EQ(p.Value(3020), 10);  // a restart keeps the parameters

    // Factory default takes long: it needs the raised header tries.
    const uint64_t before = Now();
    odi.OdiSetHeaderTries(50);
    Tx(0x0A, 0x0006);
    EXPECT_EQ(Result(), link::kOdiOk);
    EXPECT_GE(Now() - before, 1500u);
    EXPECT_EQ(p.Value(3020), 32);
    EXPECT_EQ(p.Value(6100), 5);  // unsinkable
    // It restarts after the answer and starts up again.
    const std::vector<int> afterDefault = StatesUntilRunning();
    ASSERT_FALSE(afterDefault.empty());
    EXPECT_LT(afterDefault.front(), 6);
    EXPECT_EQ(afterDefault.back(), 6);
    const Bytes s = Status();
    ASSERT_EQ(s.size(), kStatusSize);
    EXPECT_LT(Le(s, kUpAt, 4), 2u);  // up time restarted with the device
}

class SimSystemTest : public SimLinkFixture {};

TEST_F(SimSystemTest, SysReadMatchesTheRecordTable) {
    const Bytes r = Tx(0x06, 0x0000);
    // words 0, 1, long 2, word 3, board revision 6, option bits low/high,
    // model 7710, hardware id 0x80080203, words 10 and 11.
    EXPECT_EQ(r.substr(0, 30), Hex("0100"
                                   "0000"
                                   "00000000"
                                   "0000"
                                   "0600"
                                   "3F010000"
                                   "03000000"
                                   "1E1E"
                                   "03020880"
                                   "0000"
                                   "0000"));
    EXPECT_EQ(r.substr(30), Bytes("\x13V2.41.07 2026-03-18\x07"
                                  "BL 1.12\x00\x00\x00\x07KMC7710"
                                  "\x07"
                                  "0004711\x07"
                                  "DemoRig\x00",
                                  56));
}

TEST_F(SimSystemTest, NicknameChanges) {
    Bytes name;
    link::PlPutText(name, "Pump 7");
    Tx(0x06, 0x0002, name);
    EXPECT_EQ(Result(), link::kOdiOk);
    EXPECT_EQ(Device().LastLogged(0x06, 0x0002)->Text("nickname"), "Pump 7");
    const Bytes r = Tx(0x06, 0x0000);
    EXPECT_EQ(r.substr(r.size() - 8), Bytes("\x06Pump 7\x00", 8));

    Bytes tooLong;
    link::PlPutText(tooLong, std::string(33, 'x'));
    Tx(0x06, 0x0002, tooLong);
    EXPECT_EQ(Result(), link::kOdiRefused);
    EXPECT_EQ(Device().System().identity.nickname, "Pump 7");
}

// The second device type answers with its own identity and channel counts,
// in the frames a PC reads (the count is the first word of the list answers).
TEST_F(SimSystemTest, AnotherModelAnswersWithItsIdentityAndChannels) {
    const SimModel* small = FindSimModel("KMC7705");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(FindSimModel("kmc7705"), nullptr);
    // The default identity is the first model's.
    EXPECT_EQ(FindSimModel(Device().System().identity.deviceType), &kSimModels[0]);
    EXPECT_EQ(Device().System().identity.serialNumber, kSimModels[0].serialNumber);
    EXPECT_EQ(Le(Tx(0x12, 0x0000, Hex("0000")), 0, 2), 16u);

    UseSimModel(Device(), *small);
    const Bytes r = Tx(0x06, 0x0000);
    EXPECT_EQ(Le(r, 20, 2), 7705u);
    EXPECT_EQ(Le(r, 22, 4), 0x80080105u);
    EXPECT_NE(r.find(Bytes("\x07KMC7705\x07"
                           "0003307",
                           16)),
              Bytes::npos);
    EXPECT_EQ(Le(Tx(0x12, 0x0000, Hex("0000")), 0, 2), 8u);
    EXPECT_EQ(Le(Tx(0x14, 0x0000, Hex("0000")), 0, 2), 8u);
}

TEST_F(SimSystemTest, StatusFollowsAnActiveError) {
    ASSERT_TRUE(Device().Errors().Raise(2010));
    Bytes s = Tx(0xC0, 0x005C);
    EXPECT_EQ(Le(s, kErrorAt, 2), 2010u);
    EXPECT_EQ(static_cast<int8_t>(s[kLampAt]), -1);  // red
    EXPECT_EQ(Tx(0x52, 0x0003), Word(2));            // position of 2010 changed
    EXPECT_EQ(Tx(0x52, 0x0003), Word(0xFFFF));
    Device().Errors().Clear(2010);
    s = Tx(0xC0, 0x005C);
    EXPECT_EQ(Le(s, kErrorAt, 2), 0xFFFFu);
}

}  // namespace
}  // namespace mzt::sim::testing

namespace mzt::sim::testing {
namespace {

TEST(SimClockTest, SharedVirtualClockDrivesDeviceAndTimeOuts) {
    VirtualClock clock(5000);
    Simulator sim(clock);
    EXPECT_EQ(sim.Virtual(), nullptr);
    link::Odi odi(&sim.Transport());
    odi.OdiInit(250);
    ASSERT_TRUE(odi.OdiOpen(kSimBridgeSerial));
    odi.SetConnected(true);
    // Powered on at 5000: still silent, and the time-out moves the shared clock.
    odi.OdiTransact(0x00, 0x0000, {});
    EXPECT_EQ(odi.OdiLastResult(), link::kOdiIncomplete);
    EXPECT_EQ(clock.NowMs(), 5250u);
    odi.SetConnected(true);
    EXPECT_EQ(odi.OdiTransact(0x00, 0x0000, {}), Hex("0100"));
}

}  // namespace
}  // namespace mzt::sim::testing

namespace mzt::sim::testing {
namespace {

TEST(SimRealTimeTest, RealClockSimulatorAnswersAfterItsBootPhase) {
    Simulator sim(Simulator::Time::kReal);
    EXPECT_EQ(sim.Virtual(), nullptr);
    sim.Transport().SetWireModel({0, 2});  // real 2 ms turnaround
    link::Odi odi(&sim.Transport());
    odi.OdiInit(500);
    ASSERT_TRUE(odi.OdiOpen(kSimBridgeSerial));
    sim.Clock().SleepMs(SimController::kBootSilentMs);
    odi.SetConnected(true);
    EXPECT_EQ(odi.OdiTransact(0x00, 0x0000, {}), Hex("0100"));
    EXPECT_EQ(odi.OdiLastResult(), link::kOdiOk);
}

}  // namespace
}  // namespace mzt::sim::testing
