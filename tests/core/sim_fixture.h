// Shared fixture of the simulator tests: the real transaction engine over
// the in-process transport, in virtual time.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "link/Odi.h"
#include "link/Payload.h"
#include "sim/SimCards.h"
#include "sim/SimController.h"
#include "sim/SimDisplay.h"
#include "sim/SimErrors.h"
#include "sim/SimIntegrators.h"
#include "sim/SimLimitators.h"
#include "sim/SimMultiplexer.h"
#include "sim/SimNet.h"
#include "sim/SimParameters.h"
#include "sim/SimSdCard.h"
#include "sim/SimSystem.h"
#include "sim/SimTransport.h"
#include "tests/support/Frames.h"

namespace mzt::sim::testing {

using link::Bytes;

using mzt::test::Hex;
using mzt::test::Le;

// Base for the simulator tests: a virtual-time Simulator and a link::Odi bound to its transport,
// already opened and marked connected, so each test starts with a link the engine can use at once.
class SimLinkFixture : public ::testing::Test {
  protected:
    // Starts at virtual time 0 (the device just powered on); `settle` lets
    // the start-up sequence finish first.
    explicit SimLinkFixture(bool settle = true) : odi(&sim.Transport()) {
        if (settle) {
            // Without this step the first transaction falls into the silent boot phase and comes
            // back incomplete, as the start-up tests show.
            sim.Virtual()->AdvanceMs(1000);
        }
        // Odi then measures its time-outs on the simulator's clock, so waiting for an answer moves
        // virtual time instead of real time.
        odi.SetTickSource([this] { return static_cast<uint32_t>(sim.Clock().NowMs()); });
        // 500 is the read time-out in ms; a probe during the silent phase ends with Now() at 500.
        odi.OdiInit(500);
        EXPECT_TRUE(odi.OdiOpen(kSimBridgeSerial));
        odi.SetConnected(true);
    }

    // Returns the answer payload; a refused or unanswered request returns an empty payload, and
    // Result() tells which of the two it was.
    Bytes Tx(uint8_t cmd, uint16_t sub, const Bytes& payload = {}) {
        return odi.OdiTransact(cmd, sub, payload);
    }
    int Result() const { return odi.OdiLastResult(); }
    uint64_t Now() { return sim.Clock().NowMs(); }
    VirtualClock& Clock() { return *sim.Virtual(); }
    SimController& Device() { return sim.Device(); }
    SimTransport& Transport() { return sim.Transport(); }
    SimFaults& Faults() { return sim.Transport().Faults(); }

    // Encodes with the link's payload writers, so expected values come out in the same byte order
    // as the answers they are compared with.
    static Bytes Word(uint32_t v) {
        Bytes b;
        link::PlPutWord(b, v);
        return b;
    }
    static Bytes Long(uint32_t v) {
        Bytes b;
        link::PlPutLong(b, v);
        return b;
    }

    // Declared before odi, so it is built first; odi's initialiser takes its transport.
    Simulator sim{Simulator::Time::kVirtual};
    link::Odi odi;
};

}  // namespace mzt::sim::testing
