// Each fault switch of the simulator's transport against the real engine.
#include <gtest/gtest.h>

#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

class SimFaultsTest : public SimLinkFixture {
  protected:
    // A probe; the result code and the virtual time it took.
    std::pair<int, uint64_t> Probe() {
        odi.SetConnected(true);
        const uint64_t start = Now();
        Tx(0x00, 0x0000);
        return {Result(), Now() - start};
    }
};

TEST_F(SimFaultsTest, HealthyLinkCostsNoTime) {
    const auto [result, took] = Probe();
    EXPECT_EQ(result, link::kOdiOk);
    EXPECT_EQ(took, 0u);
}

TEST_F(SimFaultsTest, SilenceFailsAfterOneTimeOutOfVirtualTime) {
    Faults().silent = true;
    const auto [result, took] = Probe();
    EXPECT_EQ(result, link::kOdiIncomplete);
    // One header try: one read time-out.
    EXPECT_EQ(took, 500u);
    EXPECT_FALSE(odi.Connected());
    Faults().silent = false;
    EXPECT_EQ(Probe().first, link::kOdiOk);
}

TEST_F(SimFaultsTest, CorruptedAnswersFailWithTheEngineCodes) {
    struct Case {
        const char* name;
        bool SimFaults::*fault;
        int result;
    };
    const Case cases[] = {
        {"checksum", &SimFaults::corruptChecksum, link::kOdiIncomplete},
        {"length field", &SimFaults::wrongLength, link::kOdiBadLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faults().*c.fault = true;
        EXPECT_EQ(Probe().first, c.result);
        EXPECT_FALSE(odi.Connected());
        Faults().*c.fault = false;
        // The link recovers once the fault is off (a late tail is purged).
        EXPECT_EQ(Probe().first, link::kOdiOk);
    }
}

TEST_F(SimFaultsTest, RefusalOfAGivenCommand) {
    Faults().Refuse(0x50, 0x0001);
    odi.SetConnected(true);
    EXPECT_EQ(Tx(0x50, 0x0001, Word(0)), "");
    EXPECT_EQ(Result(), link::kOdiRefused);
    EXPECT_TRUE(odi.Connected());
    EXPECT_EQ(Device().Log().back().outcome, SimOutcome::kFaultRefused);
    // Other sub-commands of the group still answer.
    EXPECT_EQ(Tx(0x50, 0x0000),
              Word(static_cast<uint32_t>(Device().Parameters().parameters.size())));
    // A refusal of the whole group.
    Faults().Refuse(0xC0);
    Tx(0xC0, 0x005C);
    EXPECT_EQ(Result(), link::kOdiRefused);
}

TEST_F(SimFaultsTest, InterimFramesThenTheAnswer) {
    Faults().interimFrames = 3;
    EXPECT_EQ(Tx(0x00, 0x0000), Hex("0100"));
    EXPECT_EQ(Result(), link::kOdiOk);
    EXPECT_EQ(Transport().PendingBytes(), 0u);
}

TEST_F(SimFaultsTest, InterimFramesThenSilence) {
    Faults().interimFrames = 2;
    Faults().interimThenSilence = true;
    const uint64_t start = Now();
    EXPECT_EQ(Tx(0x00, 0x0000), "");
    EXPECT_EQ(Result(), link::kOdiOk);
    EXPECT_TRUE(odi.Connected());
    // Two interim frames, then one read that times out.
    EXPECT_EQ(Now() - start, 500u);
}

TEST_F(SimFaultsTest, PiecesAndLateDelivery) {
    struct Case {
        const char* name;
        size_t pieceSize;
        uint32_t pieceGapMs;
        uint32_t lateMs;
        int headerTries;
        int result;
        uint64_t took;
    };
    const Case cases[] = {
        // 8-byte answer in pieces of 3, 3 and 2: the body read waits for both gaps.
        {"pieces within the time-out", 3, 200, 0, 0, link::kOdiOk, 400},
        {"piece gap beyond the time-out", 3, 600, 0, 0, link::kOdiIncomplete, 500},
        {"late within the time-out", 0, 0, 450, 0, link::kOdiOk, 450},
        {"late beyond one header try", 0, 0, 700, 0, link::kOdiIncomplete, 500},
        {"late with three header tries", 0, 0, 1200, 3, link::kOdiOk, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faults().pieceSize = c.pieceSize;
        Faults().pieceGapMs = c.pieceGapMs;
        Faults().lateMs = c.lateMs;
        odi.OdiSetHeaderTries(c.headerTries);
        const auto [result, took] = Probe();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(took, c.took);
        Faults() = SimFaults{};
        Clock().AdvanceMs(2000);  // let stragglers arrive; the next request purges them
    }
}

TEST_F(SimFaultsTest, UnplugAndReplug) {
    Transport().Unplug();
    EXPECT_FALSE(odi.OdiIsResponsive());
    uint32_t waiting = 0;
    EXPECT_NE(Transport().QueueStatus(waiting), link::kStatusOk);
    EXPECT_EQ(odi.GetFTDeviceCount(), 0u);
    EXPECT_EQ(Probe().first, link::kOdiIncomplete);

    Transport().Replug();
    ASSERT_EQ(odi.GetFTDeviceCount(), 1u);
    EXPECT_EQ(odi.GetFTDeviceDescription(0), "Kestrane Controller SIM");
    EXPECT_EQ(odi.GetFTDeviceSerialNo(0), "SIM00001");
    // The old handle stays dead until the device is opened again.
    EXPECT_FALSE(odi.OdiIsResponsive());
    odi.OdiClose();
    odi.OdiInit(500);
    ASSERT_TRUE(odi.OdiOpen("SIM00001"));
    EXPECT_TRUE(odi.OdiIsResponsive());
    EXPECT_EQ(Probe().first, link::kOdiOk);
}

TEST_F(SimFaultsTest, ListAnswersCappedAtKChannels) {
    // A limitator channel is 83 bytes on the wire (32-byte label), the header 9;
    // a multiplexer channel 48 bytes, the header 5.
    struct Case {
        const char* name;
        uint8_t cmd;
        size_t header;
        size_t channel;
    };
    const Case cases[] = {{"limitators", 0x12, 9, 83}, {"multiplexer", 0x14, 5, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faults().maxListChannels = 0;
        EXPECT_EQ(Tx(c.cmd, 0x0000, Word(0)).size(), c.header + 16 * c.channel);
        Faults().maxListChannels = 3;
        const Bytes first = Tx(c.cmd, 0x0000, Word(0));
        EXPECT_EQ(first.size(), c.header + 3 * c.channel);
        EXPECT_EQ(first.substr(0, 2), Word(16));  // the count still says 16
        EXPECT_EQ(Tx(c.cmd, 0x0000, Word(14)).size(), c.header + 2 * c.channel);
        EXPECT_EQ(Tx(c.cmd, 0x0000, Word(16)).size(), c.header);
    }
}

TEST_F(SimFaultsTest, LinkDropsAfterNTransactions) {
    Faults().linkDropAfter = 2;
    EXPECT_EQ(Probe().first, link::kOdiOk);
    EXPECT_EQ(Probe().first, link::kOdiOk);
    EXPECT_EQ(Probe().first, link::kOdiIncomplete);
    EXPECT_EQ(Probe().first, link::kOdiIncomplete);
    EXPECT_EQ(Transport().Answered(), 2u);
    // The bridge is still there; only the device went quiet.
    EXPECT_TRUE(odi.OdiIsResponsive());
}

TEST_F(SimFaultsTest, WireModelCostsTransmissionAndTurnaround) {
    // 1000 bytes per second: the 8-byte request and the 8-byte answer take
    // 8 ms each, plus 5 ms turnaround.
    Transport().SetWireModel({1000, 5});
    const auto [result, took] = Probe();
    EXPECT_EQ(result, link::kOdiOk);
    EXPECT_EQ(took, 21u);
}

}  // namespace
}  // namespace mzt::sim::testing
