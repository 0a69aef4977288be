// Every wrapper of the command catalogue once against the simulated
// controller: the records the link decodes must carry the state the device
// holds, and what a wrapper writes must show in the device's state and in
// the next read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/Commands.h"
#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

using namespace mzt::link;

// Fixture for every test below. Through SimLinkFixture it offers the link object odi, the
// simulated Device(), its Clock(), the raw Transport(), the Faults() switches and Result() of the
// last transaction. Each test compares what a wrapper decodes or changes with the simulator's own
// state.
class CatalogSimTest : public SimLinkFixture {
  protected:
    // The last transaction was acknowledged and the link is still up.
    void ExpectAnswered() {
        // Both checks are needed. A transaction can be acknowledged while the link is left down;
        // after CtlReset the next probe finds the device silent and Connected() turns false.
        // Checking only Result() would miss that.
        EXPECT_EQ(Result(), kOdiOk);
        EXPECT_TRUE(odi.Connected());
    }

    // A write wrapper, then what it must have changed.
    struct WriteCase {
        // Passed to SCOPED_TRACE, so a failed expectation names the wrapper it came from.
        const char* wrapper;
        // Calls the wrapper and checks its own return value. The check runs only afterwards, so
        // the check must read state and not send the write again.
        std::function<void()> send;
        std::function<void()> check;
    };
    // Cases run in vector order against one device, so each sees what the earlier ones left. For
    // example, "SysMaintenance off" only means something after "SysMaintenance on", and the OEM
    // PIN case relies on the service PIN case before it.
    void RunWrites(const std::vector<WriteCase>& cases) {
        for (const WriteCase& c : cases) {
            // The trace lives for one loop pass, so it labels only the expectations of this case.
            SCOPED_TRACE(c.wrapper);
            c.send();
            // Checked between send and check so a refused or unanswered write is reported before
            // its check fails for that reason.
            ExpectAnswered();
            c.check();
        }
    }
};

// ---------------------------------------------------------------------------
// System and status

TEST_F(CatalogSimTest, SystemRecordCarriesTheIdentity) {
    // DevProbe answers 1 while the device responds; the reset test shows it answering 0 while the
    // device reboots.
    EXPECT_EQ(DevProbe(odi), 1u);
    // The identity words are compared with what the simulator holds. The revision, option bits,
    // model number and texts are pinned to literals, so a change to the simulator's seeded
    // identity also fails here.
    const SYST_DATA s = SysRead(odi);
    ExpectAnswered();
    const SimIdentity& id = Device().System().identity;
    EXPECT_EQ(s.word0, id.word0);
    EXPECT_EQ(s.word1, id.word1);
    EXPECT_EQ(s.long2, id.long2);
    EXPECT_EQ(s.word3, id.word3);
    EXPECT_EQ(s.boardRevision, 6u);
    EXPECT_EQ(s.optionBits, 0x000000030000013Full);
    EXPECT_EQ(s.modelNumber, 7710u);
    // Only the upper 16 bits are pinned to a literal; the whole value is then compared with the
    // simulator's copy.
    EXPECT_EQ(s.hardwareId >> 16, 0x8008u);
    EXPECT_EQ(s.hardwareId, id.hardwareId);
    EXPECT_EQ(s.word10, id.word10);
    EXPECT_EQ(s.word11, id.word11);
    EXPECT_EQ(s.firmwareVersion, "V2.41.07 2026-03-18");
    EXPECT_EQ(s.text2, "BL 1.12");
    // Unused text fields must decode to empty strings.
    EXPECT_EQ(s.text3, "");
    EXPECT_EQ(s.deviceType, "KMC7710");
    EXPECT_EQ(s.serialNumber, "0004711");
    EXPECT_EQ(s.nickname, "DemoRig");
    EXPECT_EQ(s.text9, "");
}

TEST_F(CatalogSimTest, StatusRecordCarriesTheRunningDevice) {
    // The record then reports 61 s of uptime, not 60, so one second has already passed on the
    // simulated clock before this advance.
    Clock().AdvanceMs(60000);  // up a minute
    const STAT_DATA s = SysStatus(odi);
    ExpectAnswered();
    const SimStatus& st = Device().System().status;
    EXPECT_EQ(s.errorCode, -1);
    EXPECT_EQ(s.systemState, 6);
    EXPECT_EQ(s.lamp, 1);
    EXPECT_EQ(s.upTime, 61u);
    // Operating time is the stored total plus the same 61 s, so the device adds its current uptime
    // to the stored counter.
    EXPECT_EQ(s.operatingTime, st.operatingTimeS + 61);
    EXPECT_EQ(s.loopTime, st.loopMs);
    // t1000 may come out up to 3 ms above the stored value. t10 and temperature0 are only bounded
    // from below, as they may grow while the record is built.
    EXPECT_GE(s.t1000, st.t1000Ms);
    EXPECT_LE(s.t1000, st.t1000Ms + 3u);
    EXPECT_EQ(s.t100, st.t100Ms);
    EXPECT_EQ(s.t50, st.t50Ms);
    EXPECT_GE(s.t10, st.t10Us);
    EXPECT_GE(s.temperature0, st.temperature0);
    EXPECT_EQ(s.temperature1, st.temperature1);
    // Iterates over the decoded array's size, so modules.first must hold at least that many
    // entries.
    for (size_t i = 0; i < s.moduleStates.size(); ++i) {
        EXPECT_EQ(s.moduleStates[i], st.modules.first[i]) << i;
    }
    // Both accessors read from the decoded record; they must report kModulePresent with the
    // simulator's default cards.
    EXPECT_EQ(s.IoCardState(), kModulePresent);
    EXPECT_EQ(s.FieldbusState(), kModulePresent);
    EXPECT_EQ(s.sdCardState, st.modules.sdCard);
    // The seven trailing module fields are gathered in record order and paired with modules.last
    // by index. Reordering either side breaks the pairing.
    const std::array<uint32_t, 7> last = {s.moduleState13, s.csubState, s.dgrtState,    s.lmtsState,
                                          s.moduleState17, s.lmuxState, s.moduleState19};
    for (size_t i = 0; i < last.size(); ++i) {
        EXPECT_EQ(last[i], st.modules.last[i]) << i;
    }

    // An active table error shows with a red lamp.
    ASSERT_TRUE(Device().Errors().Raise(2010));
    const STAT_DATA e = SysStatus(odi);
    EXPECT_EQ(e.errorCode, 2010);
    EXPECT_LT(e.lamp, 0);
}

TEST_F(CatalogSimTest, DiagnosticsRecordCarriesTimingAndTelegramCounts) {
    // One stored parameter write makes the EEPROM write count at least 1, checked below.
    ParmWrite(odi, 3020, 1, 11);  // one parameter store
    // A frame with a spoilt checksum is dropped and counted.
    Bytes bad = OdiBuildFrame(0x77, 0x0001, {});
    bad[bad.size() - 2] = static_cast<char>(bad[bad.size() - 2] ^ 0x01);
    size_t written = 0;
    // Written straight to the transport, past the link's request and answer handling, so nothing
    // waits for a reply. Only the write status is checked.
    ASSERT_EQ(Transport().Write(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), written),
              kStatusOk);
    const DIAG_DATA d = SysDiagText(odi);
    ExpectAnswered();
    const SimStatus& st = Device().System().status;
    EXPECT_EQ(d.t100, st.t100Ms);
    EXPECT_EQ(d.t50, st.t50Ms);
    EXPECT_EQ(d.tLoop, st.loopMs);
    EXPECT_EQ(d.tDiag, 1u);
    EXPECT_EQ(d.nProf, 4u);
    // Four profile values, matching nProf.
    EXPECT_EQ(d.profile, (std::vector<uint32_t>{3, 1, 7, 2}));
    EXPECT_EQ(d.eepError, 0u);
    EXPECT_EQ(d.eepDetected, 1u);
    // Each counter is compared with the simulator and also bounded from below. A counter that
    // never moves, on both sides, would still fail.
    EXPECT_EQ(d.eepWriteCount, Device().Parameters().WriteCount());
    EXPECT_GE(d.eepWriteCount, 1u);
    EXPECT_EQ(d.invalidTgmCount, Device().TelegramStats().invalidCount);
    EXPECT_GE(d.invalidTgmCount, 1u);
    EXPECT_EQ(d.invalidTgmCmd, 0x77u);
    EXPECT_EQ(d.invalidTgmSubCmd, 0x0001u);
}

TEST_F(CatalogSimTest, RelayRecordCarriesTheRelayStates) {
    // Multiplexer channel 0 follows limitator 0 onto relay 2; with its
    // threshold far below frequency A the ramp trips it within a second.
    Device().Limitators().channels[0].limitA = 100;
    // Before the clock advances, relay bit 0x04 is clear; it is read through the same wrapper so
    // the later change is seen on the link too.
    EXPECT_EQ(RelayRead(odi).relayStates & 0x04, 0u);
    Clock().AdvanceMs(1500);
    // Taken from the multiplexer at Now() so the record below is compared with the relay states of
    // the same instant.
    const uint16_t states = Device().Multiplexer().RelayStates(Now());
    ASSERT_EQ(states & 0x04, 0x04);
    const RELY_DATA r = RelayRead(odi);
    ExpectAnswered();
    // byteB, byteA, name and enabled are fixed values of the simulated relay card.
    EXPECT_EQ(r.byteB, 0x08u);
    EXPECT_EQ(r.byteA, 0x01u);
    EXPECT_EQ(r.name, "REL8");
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.relayStates, states);
    EXPECT_EQ(r.overrideMask, 0u);  // no relay overridden
    Device().Cards().relayOverrides = 0x0005;
    const RELY_DATA o = RelayRead(odi);
    EXPECT_EQ(o.overrideMask, 0x0005u);
    EXPECT_EQ(o.relayStates, states);
    // Each group A row starts with its relay number i + 1 and carries -i at index 7, so row 3
    // holds 4 and -3. A sign lost in decoding shows on every row but the first.
    EXPECT_EQ(r.groupACount, 8u);
    for (size_t i = 0; i < RELY_DATA::kGroupA; ++i) {
        EXPECT_EQ(r.groupA[i][0], static_cast<int32_t>(i + 1)) << i;  // relay number
        EXPECT_EQ(r.groupA[i][7], -static_cast<int32_t>(i)) << i;     // signed field
    }
    EXPECT_EQ(r.groupBCount, 4u);
    for (size_t i = 0; i < RELY_DATA::kGroupB; ++i) {
        // Row i of group B is {i, 1000 × (i + 1)}; row 2 must be {2, 3000}.
        EXPECT_EQ(r.groupB[i], (std::array<uint32_t, 2>{static_cast<uint32_t>(i),
                                                        1000 * static_cast<uint32_t>(i + 1)}))
            << i;
    }
    EXPECT_EQ(r.groupCCount, 8u);
    for (size_t i = 0; i < RELY_DATA::kGroupC; ++i) {
        // Group C entry i is 0x0100 + i, so entry 3 is 0x0103.
        EXPECT_EQ(r.groupC[i], 0x0100 + i) << i;
    }
}

TEST_F(CatalogSimTest, SmallSystemReads) {
    // Taken once: the clock does not advance in this test, so the signal values, lamps and
    // fieldbus diagnostics below are all compared at this instant.
    const uint64_t now = Now();
    SimCards& cards = Device().Cards();

    // Simulated memory is a static function of the address, so six bytes from 0x1234 must equal
    // MemoryByte of 0x1234 to 0x1239.
    const Bytes mem = MemRead(odi, 0x1234, 6);
    ExpectAnswered();
    ASSERT_EQ(mem.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(static_cast<uint8_t>(mem[i]), SimSystem::MemoryByte(0x1234 + i)) << i;
    }
    // The single-byte wrapper must agree with the same function.
    EXPECT_EQ(MemReadByte(odi, 0x2F01), SimSystem::MemoryByte(0x2F01));

    const PIN_STATE pins = PinState(odi);
    // No PIN has been set yet; SystemWritesChangeTheDevice sets them and sees these flags turn to
    // 1.
    EXPECT_EQ(pins.service, 0u);
    EXPECT_EQ(pins.oem, 0u);

    const FBUS_ENABLE fb = FBusEnableRead(odi);
    EXPECT_TRUE(fb.enabled);
    // The bytes after the enabled flag. FBusIdentityRead decodes the same answer into flags 3 and
    // module type 69.
    EXPECT_EQ(fb.rest, Hex("0300 4500"));  // flags, module type 69
    const Reply<FBUS_IDENTITY> id = FBusIdentityRead(odi);
    // Fields are only read once Ok() holds, so a failed reply stops the test instead of comparing
    // empty values.
    ASSERT_TRUE(id.Ok());
    EXPECT_TRUE(id.enabled);
    EXPECT_EQ(id.flags, 3u);
    EXPECT_EQ(id.moduleType, 69u);

    const Bytes diag = FBusDiag(odi);
    ExpectAnswered();
    // 16 bytes. The first four carry the time in 20 ms steps, encoded like Long: at 1000 ms they
    // would carry 50.
    EXPECT_EQ(diag.size(), 16u);
    EXPECT_EQ(diag.substr(0, 4), Long(static_cast<uint32_t>(now / 20)));
    EXPECT_EQ(diag.substr(4, 2), Hex("04 01"));  // PROCESS_ACTIVE, enabled

    // Block 9 starts with 0x11 while the fieldbus is enabled; after FBusEnableSet(false) it reads
    // 0x10.
    EXPECT_EQ(BlockRead(odi, 9), Hex("11 00"));  // fieldbus diagnostics: module enabled

    // 0x12345678 is no known signal code. Its slot must answer 0 while the codes after it keep
    // their positions.
    const std::vector<uint32_t> codes = {SimCards::kTemperature0, 0x12345678, SimCards::kFreqA,
                                         SimCards::kTemperature1};
    const std::vector<uint32_t> values = SignalRead(odi, codes);
    ExpectAnswered();
    EXPECT_EQ(values,
              (std::vector<uint32_t>{cards.Signal(codes[0], now), 0, cards.Signal(codes[2], now),
                                     cards.Signal(codes[3], now)}));
    // Pinned to a literal so the simulated temperature cannot drift unnoticed in both places at
    // once.
    EXPECT_EQ(values[0], 412u);

    // The key mask reads the display lamps. It is 0 with no key held, and 0x1F while CtlIdentify
    // makes the lamps blink.
    EXPECT_EQ(KeyMaskRead(odi), Device().Display().Lamps(now));
    EXPECT_EQ(KeyMaskRead(odi), 0x00u);  // no key down

    const INPUT_STATE in = InputState(odi);
    EXPECT_TRUE(in.tracksOk);
    EXPECT_TRUE(in.directionKnown);

    // The wrapper must return the simulator's label with trailing padding removed by PlTrimRight.
    EXPECT_EQ(LabelRead(odi, 0), PlTrimRight(Device().Display().labels[0]));
}

TEST_F(CatalogSimTest, CardRecordCarriesTheSlotState) {
    // Slot 3 gets a record in which every field has a value of its own (the
    // card-found byte, 0, keeps the values still), so that a field taken from
    // the wrong place shows; slot 8 holds a live card.
    SimSlot& own = Device().Cards().slots[3];
    own = SimSlot{};
    // One counter feeds all three lambdas; each call first increments it. u8 yields k, u16 yields
    // 0x0101 × k and u32 yields 0x01010101 × k, so the fifth call, if a u16, gives 0x0505. Every
    // field thus differs from all others.
    uint32_t k = 0;
    auto u8 = [&k] { return static_cast<uint8_t>(++k); };
    auto u16 = [&k] { return static_cast<uint16_t>(0x0101 * ++k); };
    auto u32 = [&k] { return 0x01010101u * ++k; };
    // Comma operators evaluate left to right, so each field gets the next counter value in exactly
    // the written order.
    own.valu = u16(), own.filt = u16(), own.conv = u16(), own.oVal = u16();
    own.oValOk = u8(), own.chrIdx = u16(), own.pt1t = u16(), own.pt1l = u32();
    // The bare ++k skips value 11, the place of idFnd in record order. idFnd stays 0, and later
    // fields keep their numbering.
    own.stat = u8(), own.idExp = u8(), ++k, own.idCal = u8(), own.calOk = u8();
    own.fixVal = u32(), own.offset = u16(), own.appVal = u32(), own.appStat = u8();
    own.phsIdx = u16(), own.mayMiss = u8(), own.calReq = u8(), own.errors = u8();
    own.altVal = u32(), own.altStat = u8(), own.cardType = u8(), own.diagBits = u16();
    own.cardSerial = u16(), own.calibrationSerial = u16(), own.limitLo = u32();
    own.limitHi = u32(), own.raw2 = u16(), own.fwVers = u16(), own.last = u8();
    // 32 values, one per entry of the field list below, including the skipped idFnd.
    ASSERT_EQ(k, 32u);
    // Slot 3 checks the byte layout with distinct values; slot 8 checks a live card whose values
    // come from the simulation.
    for (uint16_t slot : {uint16_t{3}, uint16_t{8}}) {
        SCOPED_TRACE(slot);
        // The expected slot is taken at the same Now() as the read, so a live card's values match.
        const SimSlot s = Device().Cards().SlotAt(slot, Now());
        const CARD_DATA c = CardInfo(odi, slot);
        ExpectAnswered();
        // Narrow fields are widened to 32 bits. Signed fields are cast to uint32_t so their bit
        // patterns are compared with the stored unsigned values.
        const std::vector<std::pair<uint32_t, uint32_t>> fields = {
            {c.valu, s.valu},
            {c.filt, s.filt},
            {c.conv, s.conv},
            {c.oVal, s.oVal},
            {c.oValOk, s.oValOk},
            {c.chrIdx, s.chrIdx},
            {c.pt1.t, s.pt1t},
            {c.pt1.l, s.pt1l},
            {c.stat, s.stat},
            {c.idExp, s.idExp},
            {c.idFnd, s.idFnd},
            {c.idCal, s.idCal},
            {c.calOk, s.calOk},
            {static_cast<uint32_t>(c.fixVal), s.fixVal},
            {c.offset, s.offset},
            {static_cast<uint32_t>(c.appVal), s.appVal},
            {c.appStat, s.appStat},
            {c.phsIdx, s.phsIdx},
            {c.mayMiss, s.mayMiss},
            {c.calReq, s.calReq},
            {c.errors, s.errors},
            {static_cast<uint32_t>(c.altVal), s.altVal},
            {c.altStat, s.altStat},
            {c.cardType, s.cardType},
            {c.diagBits, s.diagBits},
            {c.cardSerial, s.cardSerial},
            {c.calibrationSerial, s.calibrationSerial},
            {static_cast<uint32_t>(c.limitLo), s.limitLo},
            {static_cast<uint32_t>(c.limitHi), s.limitHi},
            {c.raw2, s.raw2},
            {c.fwVers, s.fwVers},
            {c.last, s.last},
        };
        for (size_t i = 0; i < fields.size(); ++i) {
            // The index printed is the position in the list above, which names the mismatched
            // field.
            EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
        }
    }
    // Guards the loop above: slot 8 must not be an empty record compared with an empty record.
    EXPECT_NE(CardInfo(odi, 8).cardType, 0u);  // slot 8 holds a card
}

TEST_F(CatalogSimTest, SystemWritesChangeTheDevice) {
    SimSystem& sys = Device().System();
    // A day count as a double, the form SdcFormatTime takes and SimSystem stores in formatTime.
    const double when = DaysSince1899(2026, 12, 13, 1, 30, 0);
    // The cases build on each other. Maintenance is switched on, then off; the fieldbus is
    // disabled, then enabled again; the service PIN is set before the OEM PIN.
    RunWrites({
        {"SysSetNickName", [&] { EXPECT_TRUE(SysSetNickName(odi, "Pump 7").Ok()); },
         [&] { EXPECT_EQ(SysRead(odi).nickname, "Pump 7"); }},
        {"SysResetTiming", [&] { EXPECT_TRUE(SysResetTiming(odi).Ok()); },
         [&] { EXPECT_EQ(sys.timingResets, 1u); }},
        {"CtlPrepare", [&] { EXPECT_TRUE(CtlPrepare(odi).Ok()); },
         [&] { EXPECT_TRUE(sys.prepared); }},
        {"CtlIdentify", [&] { EXPECT_TRUE(CtlIdentify(odi, 4000).Ok()); },
         [&] {
             // The clock does not move during this test, so the identify deadline is exactly Now()
             // plus the 4000 ms asked for.
             EXPECT_EQ(sys.identifyUntilMs, Now() + 4000);
             EXPECT_EQ(KeyMaskRead(odi), 0x1Fu);  // the lamps blink
         }},
        {"PreRestart", [&] { EXPECT_TRUE(PreRestart(odi).Ok()); },
         [&] { EXPECT_TRUE(sys.preRestart); }},
        {"SysMaintenance on", [&] { EXPECT_TRUE(SysMaintenance(odi, true).Ok()); },
         [&] { EXPECT_TRUE(sys.maintenance); }},
        {"SysMaintenance off", [&] { EXPECT_TRUE(SysMaintenance(odi, false).Ok()); },
         [&] { EXPECT_FALSE(sys.maintenance); }},
        {"PinSet service", [&] { EXPECT_TRUE(PinSet(odi, kPinService, 4711).Ok()); },
         [&] {
             // Only the service PIN is set at this point, so the OEM flag must still be 0.
             const PIN_STATE p = PinState(odi);
             EXPECT_EQ(p.service, 1u);
             EXPECT_EQ(p.oem, 0u);
         }},
        {"PinSet OEM", [&] { EXPECT_TRUE(PinSet(odi, kPinOem, 1234).Ok()); },
         [&] { EXPECT_EQ(PinState(odi).oem, 1u); }},
        {"SdcFormatTime", [&] { EXPECT_TRUE(SdcFormatTime(odi, when).Ok()); },
         [&] { EXPECT_DOUBLE_EQ(sys.formatTime, when); }},
        {"SdcFormatTime now", [&] { EXPECT_TRUE(SdcFormatTime(odi).Ok()); },
         [&] { EXPECT_NEAR(sys.formatTime, LocalDaysSince1899Now(), 1.0 / 24); }},
        {"FBusEnableSet off", [&] { EXPECT_TRUE(FBusEnableSet(odi, false).Ok()); },
         [&] {
             // Disabling shows in three places: the simulator flag, the enable record and the
             // first byte of block 9.
             EXPECT_FALSE(Device().Cards().fieldbusEnabled);
             EXPECT_FALSE(FBusEnableRead(odi).enabled);
             EXPECT_EQ(BlockRead(odi, 9), Hex("10 00"));
         }},
        {"FBusEnableSet on", [&] { EXPECT_TRUE(FBusEnableSet(odi, true).Ok()); },
         [&] { EXPECT_TRUE(FBusEnableRead(odi).enabled); }},
        {"KeyMaskSet", [&] { EXPECT_TRUE(KeyMaskSet(odi, 0x12).Ok()); },
         [&] { EXPECT_EQ(Device().Display().keysHeld, 0x12); }},
        {"LabelWrite", [&] { EXPECT_TRUE(LabelWrite(odi, 3, "Speed").Ok()); },
         [&] { EXPECT_EQ(LabelRead(odi, 3), "Speed"); }},
    });
}

TEST_F(CatalogSimTest, ResetAndFactoryDefaultRestartTheDevice) {
    // ParmWrite returns the value the device holds after the write, here 10.
    ASSERT_EQ(ParmWrite(odi, 3020, 1, 10), 10);
    // The reset is acknowledged before the device goes silent, so ExpectAnswered still passes.
    EXPECT_TRUE(CtlReset(odi).Ok());
    ExpectAnswered();
    // Silent while it boots again.
    EXPECT_EQ(DevProbe(odi), 0u);
    EXPECT_FALSE(odi.Connected());
    // One simulated second is enough for the reboot. The link stays down until SetConnected(true)
    // marks it up again.
    Clock().AdvanceMs(1000);
    odi.SetConnected(true);
    EXPECT_EQ(DevProbe(odi), 1u);
    // 10 survives the reset.
    EXPECT_EQ(ParmRead(odi, 3020).value, 10);  // a restart keeps the parameters

    EXPECT_TRUE(CtlFactoryDefault(odi).Ok());  // takes long: the wrapper raises the header tries
    ExpectAnswered();
    // The device does not answer while it restarts, so the read yields 0 and not the stored value.
    EXPECT_EQ(ParmRead(odi, 3020).value, 0);  // silent while it restarts
    Clock().AdvanceMs(1000);
    odi.SetConnected(true);
    const PARM_DATA p = ParmRead(odi, 3020);
    // After the restart the value equals the parameter's default, 32, so the factory default
    // replaced the 10 written above.
    EXPECT_EQ(p.value, p.defaultValue);
    EXPECT_EQ(p.value, 32);
}

// ---------------------------------------------------------------------------
// Parameters, characteristic lines, errors, events

TEST_F(CatalogSimTest, ParameterRecordsAndWrites) {
    SimParameters& sp = Device().Parameters();
    // The count must equal the number of simulated parameters.
    EXPECT_EQ(ParmCount(odi), sp.parameters.size());

    // Parameter 3815 sits at position 41; range, name and unit are pinned to literals, the rest
    // taken from the simulator.
    const PARM_DATA p = ParmRead(odi, 3815);
    ExpectAnswered();
    const SimParameter& s = *sp.Find(3815);
    EXPECT_EQ(p.code, 3815u);
    EXPECT_EQ(p.position, 41u);
    EXPECT_EQ(p.value, s.value);
    EXPECT_EQ(p.minimum, -720);
    EXPECT_EQ(p.maximum, 840);
    EXPECT_EQ(p.defaultValue, s.defaultValue);
    EXPECT_EQ(p.name, "Clock.UtcDifference");
    EXPECT_EQ(p.description, s.description);
    EXPECT_EQ(p.unit, "min");
    EXPECT_EQ(p.flags, s.flags);
    EXPECT_EQ(p.address, s.address);
    EXPECT_EQ(p.arrayIndex, s.arrayIndex);
    // Whole records are compared with PARM_DATA equality, so every decoded field must match.
    EXPECT_EQ(ParmRead(odi, 41), p);  // by position
    EXPECT_EQ(ParmRead(odi, 3700).flags & kParmFlagProtected, kParmFlagProtected);
    EXPECT_EQ(ParmRead(odi, 6100).flags & kParmFlagUnsinkable, kParmFlagUnsinkable);

    // The written value is echoed, stored in the simulator and read back over the link.
    EXPECT_EQ(ParmWrite(odi, 3815, 1, -120), -120);
    EXPECT_EQ(sp.Value(3815), -120);
    EXPECT_EQ(ParmRead(odi, 3815).value, -120);
    // ParmChanged reports the position of the changed parameter (41) once; the second call finds
    // nothing pending, so reading clears the mark.
    EXPECT_EQ(ParmChanged(odi), 41u);
    EXPECT_EQ(ParmChanged(odi), kNothingChanged);

    int32_t held = 0;
    // Accepted means the device holds what was asked. 60 lies in range. 5000 exceeds the maximum
    // 840 and is clamped, so the call returns false with held 840. The protected 3700 is refused
    // at access level 1 but taken at level 3.
    EXPECT_TRUE(ParmWriteAccepted(odi, 3815, 1, 60, &held));
    EXPECT_EQ(held, 60);
    EXPECT_FALSE(ParmWriteAccepted(odi, 3815, 1, 5000, &held));  // clamped
    EXPECT_EQ(held, 840);
    EXPECT_FALSE(ParmWriteAccepted(odi, 3700, 1, 50, &held));  // protected
    EXPECT_TRUE(ParmWriteAccepted(odi, 3700, 3, 50, &held));
    EXPECT_EQ(sp.Value(3700), 50);
}

TEST_F(CatalogSimTest, CharacteristicLineRecordsAndWrites) {
    SimParameters& sp = Device().Parameters();
    // Sixteen simulated characteristic lines.
    EXPECT_EQ(CharCount(odi), 16u);

    CHAR_DATA line = CharRead(odi, 4800);
    ExpectAnswered();
    const SimLine& s = *sp.FindLine(4800);
    EXPECT_EQ(line.code, 4800u);
    EXPECT_EQ(line.position, 0u);
    EXPECT_EQ(static_cast<uint32_t>(line.maximumX), s.maxX);
    EXPECT_EQ(static_cast<uint32_t>(line.maximumY), s.maxY);
    EXPECT_EQ(static_cast<int32_t>(line.flags), s.flags);
    EXPECT_EQ(line.maximumPoints, s.maxPoints);
    EXPECT_EQ(line.pointsInUse, s.points.size());
    // Two default points; point 1 is {100000, 20000}. CharIsDefault later compares the current
    // points with these.
    EXPECT_EQ(line.defaultPointsCount, 2u);
    EXPECT_EQ(CharPointAt(line.defaultPoints, 1), (CharPoint{100000, 20000}));
    EXPECT_EQ(line.name, s.name);
    EXPECT_EQ(line.description, s.description);
    EXPECT_EQ(line.unit, s.unit);
    EXPECT_EQ(CharRead(odi, 0), line);  // by position
    EXPECT_NE(CharRead(odi, 4815).flags & kCharFlagProtected, 0u);

    // Three points through the whole-table write.
    line.pointsInUse = 3;
    // Six Longs form three (x, y) points: (0, 100), (500, 900) and (1000, 1900), the same points
    // expected in the simulator below.
    line.currentPoints = Long(0) + Long(100) + Long(500) + Long(900) + Long(1000) + Long(1900);
    // The whole decoded record is sent back with three points in use, at access level 1.
    EXPECT_TRUE(CharWrite(odi, line, 1));
    ExpectAnswered();
    EXPECT_EQ(sp.FindLine(4800)->points,
              (std::vector<SimLine::Point>{{0, 100}, {500, 900}, {1000, 1900}}));
    const CHAR_DATA back = CharRead(odi, 4800);
    EXPECT_EQ(back.pointsInUse, 3u);
    EXPECT_EQ(back.currentPoints, line.currentPoints);
    // CharChanged reports position 0, the line just written, then nothing.
    EXPECT_EQ(CharChanged(odi), 0u);
    EXPECT_EQ(CharChanged(odi), kNothingChanged);
    // The protected line refuses the write at access level 1.
    EXPECT_FALSE(CharWrite(odi, 4815, 2, 1, Bytes(16 * 8, '\0')));

    // Restores the default points: two in use, and the record passes CharIsDefault.
    EXPECT_TRUE(CharDefault(odi, 4800).Ok());
    ExpectAnswered();
    const CHAR_DATA restored = CharRead(odi, 4800);
    EXPECT_TRUE(CharIsDefault(restored));
    EXPECT_EQ(restored.pointsInUse, 2u);
}

TEST_F(CatalogSimTest, ErrorRecordsTextsAndEvents) {
    SimErrors& se = Device().Errors();
    // Error table size as in the simulator.
    EXPECT_EQ(ErroCount(odi), se.entries.size());

    // Code 2002 sits at position 1, so it is compared with entries[1]. The count of 3 is pinned to
    // a literal.
    const ERRO_DATA e = ErroRead(odi, 2002);
    ExpectAnswered();
    const SimErrorEntry& s = se.entries[1];
    const std::vector<std::pair<uint32_t, uint32_t>> fields = {
        {e.code, 2002},
        {e.position, 1},
        {e.deltaPlus, s.deltaPlus},
        {e.deltaMinus, s.deltaMinus},
        {e.minimum, s.minimum},
        {e.maximum, s.maximum},
        {e.warning, s.warning},
        {e.value, s.value},
        {e.action, s.action},
        {e.priority, s.priority},
        {e.maximumMemorised, s.maxMemorised},
        {e.count, 3},
        {e.range, s.range},
        {e.warningFlag, s.warningFlag},
        {e.state, s.state},
        {e.trigger, s.trigger},
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
    }
    EXPECT_EQ(e.label, "Overspeed B");
    EXPECT_EQ(e.text2, s.text2);
    EXPECT_EQ(e.text3, s.text3);
    EXPECT_EQ(ErroRead(odi, 1), e);  // by position

    // Raising 2010 marks it changed. ErroChanged answers its position 2 once, then nothing, and
    // its state reads 1.
    ASSERT_TRUE(se.Raise(2010));
    EXPECT_EQ(ErroChanged(odi), 2u);
    EXPECT_EQ(ErroChanged(odi), kNothingChanged);
    EXPECT_EQ(ErroRead(odi, 2010).state, 1u);

    // Known codes give their text. For the unknown 1234 the plain wrapper gives an empty string,
    // while the OrUndefined variant formats the code in hex: 1234 is 0x04D2.
    EXPECT_EQ(ErroText(odi, 1104), "Startup not finished");
    EXPECT_EQ(ErroText(odi, 1234), "");
    EXPECT_EQ(ErroTextOrUndefined(odi, 1234), "-Undefined(0x04D2)-");
    EXPECT_EQ(ErroTextOrUndefined(odi, 1500), "SD card write error");

    // The checkpoint event is stored with type -8, the confirmation key as value1 and 0 as value2.
    EXPECT_TRUE(EventWrite(odi, kCheckpointEventType, kConfirmationKey, 0).Ok());
    ExpectAnswered();
    ASSERT_FALSE(se.events.empty());
    EXPECT_EQ(se.events.back().type, -8);
    EXPECT_EQ(se.events.back().value1, kConfirmationKey);
    EXPECT_EQ(se.events.back().value2, 0u);
    // EventChanged answers the index of the newest event (size - 1) once, then nothing.
    EXPECT_EQ(EventChanged(odi), se.events.size() - 1);
    EXPECT_EQ(EventChanged(odi), kNothingChanged);
}

// ---------------------------------------------------------------------------
// SD card

TEST_F(CatalogSimTest, SdCardInformationAndPartitions) {
    // Block size 512 matches a block shift of 9 (1 << 9). ByteCapacity must equal 512 bytes times
    // 7744512 blocks.
    const SDCI_DATA i = SdcInfo(odi);
    ExpectAnswered();
    EXPECT_EQ(i.Status, 0x0Cu);
    EXPECT_EQ(i.BlockSize, 512u);
    EXPECT_EQ(i.BlockCount, static_cast<uint32_t>(SimSdCard::kBlockCount));
    EXPECT_EQ(i.BlockShift, 9u);
    EXPECT_EQ(i.OCR, 0xC0FF8000u);
    EXPECT_EQ(i.CID.size(), 16u);
    EXPECT_EQ(i.CID.substr(1, 6), "SDSU04");
    EXPECT_EQ(i.CSD.size(), 16u);
    EXPECT_EQ(i.IFC, 0x1AAu);
    EXPECT_TRUE(i.IsV200);
    EXPECT_TRUE(i.IsSDHC);
    EXPECT_TRUE(i.CacheEnabled);
    EXPECT_EQ(i.CacheBlockRequest, 0xFFFFFFFFu);
    EXPECT_EQ(i.ByteCapacity, 512ull * 7744512ull);

    SimSdCard& card = Device().SdCard();
    // Partitions 0 to 2 are each compared with the simulator's layout.
    for (uint16_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const SimPartition& s = card.partitions[n];
        const PartitionState p = SdcRead(odi, n);
        ExpectAnswered();
        EXPECT_EQ(p.stat, s.stat);
        EXPECT_EQ(p.blkSize, 512u);
        EXPECT_EQ(p.cfgBlks, s.cfgBlks);
        EXPECT_EQ(p.cfgEntrySize, s.cfgEntrySize);
        EXPECT_EQ(p.cfgMaxEntries, s.cfgMaxEntries);
        EXPECT_EQ(p.cfgSignalsCnt, s.cfgSignalsCnt);
        EXPECT_EQ(p.signalIdx, s.signalIdx);
        EXPECT_EQ(p.cacheIdx, s.cacheIdx);
        // The partition spans first to first + blocks - 1. Its data area starts after cfgBlks
        // configuration blocks and one more block, so dBlks = blocks - cfgBlks - 1. With first
        // 100, blocks 50 and cfgBlks 2, data runs from 103 to 149: 47 blocks.
        EXPECT_EQ(p.pBlkPtr0, s.first);
        EXPECT_EQ(p.pBlkPtr1, s.first + s.blocks - 1);
        EXPECT_EQ(p.pBlks, s.blocks);
        EXPECT_EQ(p.dBlkPtr0, s.first + s.cfgBlks + 1);
        EXPECT_EQ(p.dBlkPtr1, s.first + s.blocks - 1);
        EXPECT_EQ(p.dBlks, s.blocks - s.cfgBlks - 1);
        EXPECT_EQ(p.recSize, s.recordSize);
    }
    // The event log has wrapped once and is part way through a block; logger
    // A has not wrapped; logger B is empty.
    const PartitionState e = SdcRead(odi, kPartitionELog);
    // A wrapped log has all data blocks used. Its write point is 1234 blocks into the data area,
    // at index 0x60 within that block.
    EXPECT_EQ(e.rolCnt, 1u);
    EXPECT_EQ(e.dBlksUsed, e.dBlks);
    EXPECT_EQ(e.nxtBlk, e.dBlkPtr0 + 1234);
    EXPECT_EQ(e.nxtIdx, 0x60u);
    const PartitionState a = SdcRead(odi, kPartitionDLogA);
    EXPECT_EQ(a.rolCnt, 0u);
    // Unwrapped logger A has used 1200 blocks, and its next block follows directly: dBlkPtr0 +
    // 1200.
    EXPECT_EQ(a.dBlksUsed, 1200u);
    EXPECT_EQ(a.nxtBlk, a.dBlkPtr0 + 1200);
    EXPECT_EQ(a.nxtIdx, 0u);
    EXPECT_EQ(a.cfgSignalsCnt, 4u);
    EXPECT_EQ(SdcRead(odi, kPartitionDLogB).dBlksUsed, 0u);

    // Logger A's search answers its oldest block; the empty logger finds nothing.
    EXPECT_EQ(SdcFind(odi, kPartitionDLogA, 0, 0xFFFFFFFF, 0, 0), a.dBlkPtr0);
    EXPECT_EQ(SdcFind(odi, kPartitionDLogA, a.dBlkPtr0 + 1, a.dBlkPtr0 + 9, 0, 0), 0u);
    EXPECT_EQ(SdcFind(odi, kPartitionDLogB, 0, 0xFFFFFFFF, 0, 0), 0u);

    // Clearing logger A empties the simulator's partitions[1] and its used-block count.
    EXPECT_TRUE(SdcClearPartition(odi, kPartitionDLogA).Ok());
    ExpectAnswered();
    EXPECT_EQ(card.partitions[1].records, 0u);
    EXPECT_EQ(SdcRead(odi, kPartitionDLogA).dBlksUsed, 0u);
}

TEST_F(CatalogSimTest, SdCardBlocksAndHeader) {
    const SDCD_DATA h = SdcHeaderRead(odi);
    ExpectAnswered();
    EXPECT_EQ(h.names,
              (std::array<std::string, 4>{"KESTRANE SDC", "KMC7710", "0004711", "FAT-FREE V3"}));
    EXPECT_EQ(h.field8, Bytes("\x26\x03\x18\x12\x00\x00\x00\x00", 8));
    // Block size, block count, then 3, matching the three partition table entries checked below
    // whose fourth is empty.
    EXPECT_EQ(h.values, (std::array<int32_t, 4>{512, SimSdCard::kBlockCount, 3, 0}));
    // The partition table follows at byte 256: entries of sixteen words, the
    // fourth one empty (end of table).
    const size_t table = SimSdCard::kTableOffset - SDCD_DATA::kRestOffset;
    const SimPartition& elog = Device().SdCard().partitions[0];
    // Le reads four little-endian bytes. Entries are 64 bytes, so entry n starts at table + n ×
    // 64. Within entry 0, word 0 is 1, word 1 the first block, words 4 and 5 the data bounds and
    // word 10 the record size.
    EXPECT_EQ(Le(h.rest, table, 4), 1u);
    EXPECT_EQ(Le(h.rest, table + 4, 4), elog.first);
    EXPECT_EQ(Le(h.rest, table + 16, 4), elog.DataFirst());
    EXPECT_EQ(Le(h.rest, table + 20, 4), elog.DataLast());
    EXPECT_EQ(Le(h.rest, table + 40, 4), elog.recordSize);
    EXPECT_EQ(Le(h.rest, table + 2 * 64 + 4, 4), Device().SdCard().partitions[2].first);
    EXPECT_EQ(Le(h.rest, table + 3 * 64, 4), 0u);

    // Byte i holds (i × 7 + 3) mod 256, e.g. byte 40 holds 27, so a shift or swap of bytes shows.
    Bytes data(512, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7 + 3);
    }
    // 0 means the block was written; the simulator's copy must equal the data.
    EXPECT_EQ(SdcBlockWrite(odi, 5000, data), 0);
    EXPECT_EQ(Device().SdCard().Block(5000), data);
    const SDC_BLOCK b = DecodeSdcBlock(SdcBlockRead(odi, 5000));
    ExpectAnswered();
    EXPECT_EQ(b.lengthCode, 512u);
    EXPECT_EQ(b.data, data);
    EXPECT_EQ(b.answerSize, SDC_BLOCK::kAnswerSize);
    // The check word is the sum of all 512 bytes cut to 16 bits.
    uint32_t sum = 0;
    for (char c : data) {
        sum += static_cast<uint8_t>(c);
    }
    EXPECT_EQ(b.check, sum & 0xFFFF);
    // An erased block (before the first partition).
    EXPECT_EQ(DecodeSdcBlock(SdcBlockRead(odi, 1000)).data, Bytes(512, '\xFF'));
}

TEST_F(CatalogSimTest, SdCardFormatAdaptAndLogger) {
    SimSdCard& card = Device().SdCard();
    // 1 means formatted, 0 unformatted, as the format steps below show.
    EXPECT_EQ(SdcFormatState(odi), 1u);

    const SDC_LOGCFG e0 = SdcLogCfgRead(odi, 0);
    ExpectAnswered();
    EXPECT_EQ(e0.code, card.logger[0].code);
    EXPECT_EQ(e0.track, card.logger[0].track);
    // Logger entry 3 logs temperature0. Mask bits 0 to 3 are set and 4 to 7 clear, matching four
    // configured entries.
    EXPECT_EQ(SdcLogCfgRead(odi, 3).code, SimCards::kTemperature0);
    const Bytes mask = SdcLogCfgMask(odi);
    ExpectAnswered();
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(SdcLogCfgMaskBit(mask, i), i < 4) << i;
    }

    // Entry 9 is written and then all entries are cleared. The logger is started, then stopped;
    // each cache case sets the flag again before its wrapper.
    RunWrites({
        {"SdcLogCfgWrite", [&] { EXPECT_TRUE(SdcLogCfgWrite(odi, 9, SimCards::kOutputB, 3).Ok()); },
         [&] {
             const SDC_LOGCFG e = SdcLogCfgRead(odi, 9);
             EXPECT_EQ(e.code, SimCards::kOutputB);
             EXPECT_EQ(e.track, 3u);
             EXPECT_TRUE(SdcLogCfgMaskBit(SdcLogCfgMask(odi), 9));
         }},
        {"SdcLogCfgClear", [&] { EXPECT_TRUE(SdcLogCfgClear(odi).Ok()); },
         [&] {
             EXPECT_EQ(SdcLogCfgRead(odi, 0).code, 0u);
             EXPECT_EQ(SdcLogCfgMask(odi), Bytes(8, '\0'));
         }},
        {"SdcLogRun", [&] { EXPECT_TRUE(SdcLogRun(odi, true).Ok()); },
         [&] {
             EXPECT_TRUE(card.loggerRunning);
             EXPECT_EQ(SdcLogRunning(odi), 1u);
         }},
        {"SdcLogRun stop", [&] { EXPECT_TRUE(SdcLogRun(odi, false).Ok()); },
         [&] { EXPECT_EQ(SdcLogRunning(odi), 0u); }},
        {"SdcLogCacheReset",
         [&] {
             // Set inside send so the check sees the wrapper, not an earlier case, clear the
             // flags.
             card.cacheFlags = 0x20;
             EXPECT_TRUE(SdcLogCacheReset(odi).Ok());
         },
         [&] { EXPECT_EQ(card.cacheFlags, 0); }},
        {"SdcLogFlush",
         [&] {
             card.cacheFlags = 0x20;
             EXPECT_TRUE(SdcLogFlush(odi).Ok());
         },
         [&] { EXPECT_EQ(card.cacheFlags, 0); }},
    });

    // Format and adapt take long: the caller raises the header tries.
    card.WriteBlock(5000, Bytes(512, '\x55'));
    // Block 5000 now holds 0x55 and the card reads as unformatted.
    card.formatted = false;
    EXPECT_EQ(SdcFormatState(odi), 0u);
    // Raised before each long command. The final SdcFormat call, sent without raising, returns
    // kSdcNoAnswer.
    odi.OdiSetHeaderTries(20);
    // Adapting answers 0 and marks the card formatted again.
    EXPECT_EQ(SdcAdapt(odi), 0);
    EXPECT_EQ(SdcFormatState(odi), 1u);
    odi.OdiSetHeaderTries(20);
    EXPECT_EQ(SdcFormat(odi), 0);
    ExpectAnswered();
    // Formatting erased block 5000 back to 0xFF and emptied logger A.
    EXPECT_EQ(card.Block(5000), Bytes(512, '\xFF'));  // the card was laid out afresh
    EXPECT_EQ(SdcRead(odi, kPartitionDLogA).dBlksUsed, 0u);
    // Without the raised tries the answer does not come in time.
    EXPECT_EQ(SdcFormat(odi), kSdcNoAnswer);
}

// ---------------------------------------------------------------------------
// Communication sub-module and clock

TEST_F(CatalogSimTest, SubModuleTextsClockAndActions) {
    // The info and version texts are both the simulator's version string.
    SimNet& net = Device().Net();
    EXPECT_EQ(NetInfoRead(odi), net.version);
    EXPECT_EQ(NetStateRead(odi), net.stateText);
    EXPECT_EQ(NetVersion(odi), net.version);

    RunWrites({
        {"ClockSet",
         [&] {
             // 2026-12-13 01:30:45, a Sunday; BCD except the weekday.
             EXPECT_TRUE(ClockSet(odi, Hex("45300100131226")).Ok());
         },
         [&] { EXPECT_EQ(net.ClockSeconds(Now()), SimCivilToSeconds(2026, 12, 13, 1, 30, 45)); }},
        {"NetCmd0C",
         [&] {
             // Set before the call so the check sees the wrapper clear it.
             net.configEvent = true;
             EXPECT_TRUE(NetCmd0C(odi).Ok());
         },
         [&] { EXPECT_FALSE(net.configEvent); }},
        {"NetControl", [&] { EXPECT_TRUE(NetControl(odi, 4).Ok()); },
         [&] { EXPECT_EQ(net.actions, (std::vector<uint16_t>{4})); }},
        {"NetCmd1B", [&] { EXPECT_TRUE(NetCmd1B(odi).Ok()); },
         [&] { EXPECT_EQ(net.broadcastsSent, 1u); }},
        {"NetCmd1D", [&] { EXPECT_EQ(NetCmd1D(odi), Long(1) + Word(30303)); }, [] {}},
    });

    // The event list is read with the COM log on, and the switch put back.
    std::vector<std::string> lines;
    // The sink collects every COM log line. NetEventList must switch the log on for its one
    // transaction, producing a Tx and an Rx line, and off again afterwards.
    odi.SetLogSink([&](const std::string& l) { lines.push_back(l); });
    // Two 32-bit events from the simulated sub-module.
    EXPECT_EQ(NetEventList(odi), (std::vector<uint32_t>{0x00010001, 0x00020005}));
    EXPECT_FALSE(odi.ComLog());
    EXPECT_EQ(lines.size(), 2u);  // Tx and Rx

    // The raw answer of the same command: count word 2, then each event in little-endian order, so
    // 0x00010001 appears as 01 00 01 00.
    EXPECT_EQ(RawTransact(odi, kCmdNet, 0x0020), Hex("0200  01000100  05000200"));

    // NVR: write block 2 (code 90), read it back (code 82).
    EXPECT_EQ(NetNvr(odi, 90, Hex("DEADBEEF")), "");
    ExpectAnswered();
    // Block 2 reads back as 33 bytes: a 0 byte, then the four bytes written with code 90.
    const Bytes nvr = NetNvr(odi, 82);
    ASSERT_EQ(nvr.size(), 33u);
    EXPECT_EQ(nvr.substr(0, 5), Hex("00DEADBEEF"));
}

TEST_F(CatalogSimTest, SubModuleStatusBlock) {
    // One hour, two minutes and five seconds after power-on; the module clock
    // started at 2026-03-18 12:00:00, a Wednesday.
    Clock().AdvanceMs(3725000 - Now());
    // Subtracting Now() puts the clock at exactly 3725 s, whatever the fixture started it at. The
    // 3720 s since the connection place it 5 s after power-on.
    EXPECT_EQ(BlockRead(odi, 16), Hex("04 00 00"    // Ethernet part present; no flags
                                      "020B0001"    // status: link, init, network, finder, socket
                                      "8D0E0000"    // 3725 s since power-on
                                      "880E0000"    // 3720 s since the connection
                                      "0000 00 00"  // reserved, clock flags, debug byte
                                      "05021303180326 00"  // 13:02:05, Wednesday, 2026-03-18
                                      "C40B"               // battery 3012 mV
                                      "00 80 03 01 01"));  // errors, calibration, resets, binds
    // The block read must also leave the link answered and up.
    ExpectAnswered();
}

// The simulator's Ethernet configuration record as it starts, field by field.
const Bytes kNetRecord =
    Hex("A5 20"              // plausibility byte, flags: configuration valid, DHCP off
        "5F76 7F00 7B00"     // broadcast port 30303, SMTP block size 127, NTP port 123
        "1127 1227"          // server port 10001, alarm port 10002
        "C0A80001 C0A8000A"  // NTP server 192.168.0.1, IP address 192.168.0.10
        "FFFFFF00 C0A80001"  // subnet mask 255.255.255.0, gateway 192.168.0.1
        "C0A80001 00000000"  // DNS servers 192.168.0.1 and 0.0.0.0
        "C0A8000A FFFFFF00"  // configured IP address and subnet mask
        "C0A80014"           // alarm server 192.168.0.20
        "10 4B45535452414E4537373130 00000000") +  // NetBIOS name: capacity 16, KESTRANE7710
    // SMTP block at 65: sender, receiver, subject, server, user and password,
    // each ended by a NUL (80 bytes), then NULs up to 127 bytes.
    Hex("6B6D6337373130406578616D706C652E636F6D00"   // kmc7710@example.com
        "7365727669636540 6578616D706C652E636F6D00"  // service@example.com
        "4B4D4337373130 20616C61726D00"              // KMC7710 alarm
        "6D61696C2E6578616D706C652E636F6D00"         // mail.example.com
        "6B6D6300 64656D6F00") +                     // kmc, demo
    Bytes(47, '\0') +
    Bytes(58, '\xFF') +   // fill at 192: erased
    Hex("001A2B3C4D5E");  // MAC address 00:1A:2B:3C:4D:5E at 250

TEST_F(CatalogSimTest, EthernetRecordReadWriteAndCommit) {
    SimNet& net = Device().Net();
    // The constant must cover the whole 256-byte record, so every byte is compared.
    ASSERT_EQ(kNetRecord.size(), 256u);
    EXPECT_EQ(NetCfgRead(odi, 0, 256), kNetRecord);
    // Bytes 16 to 19 hold the IP address.
    EXPECT_EQ(NetCfgRead(odi, 16, 4), Hex("C0A8000A"));
    // Offset 36 is the configured IP address. The write changes the working record at once, but
    // the committed copy only on NetCfgCommit.
    EXPECT_TRUE(NetCfgWrite(odi, 36, Hex("0A000005")).Ok());
    ExpectAnswered();
    EXPECT_EQ(NetCfgRead(odi, 36, 4), Hex("0A000005"));
    EXPECT_NE(net.committed.substr(36, 4), Hex("0A000005"));
    EXPECT_TRUE(NetCfgCommit(odi));
    EXPECT_EQ(net.committed, net.record);
    EXPECT_EQ(net.commits, 1u);
    // A record without its plausibility byte is not stored (answer 2).
    EXPECT_TRUE(NetCfgWrite(odi, 0, Hex("00")).Ok());
    // With byte 0 zeroed the commit is refused, the commit count stays 1, and the transaction
    // itself is still answered.
    EXPECT_FALSE(NetCfgCommit(odi));
    ExpectAnswered();
    EXPECT_EQ(net.commits, 1u);
    // Action 3 goes back to the committed record.
    EXPECT_TRUE(NetControl(odi, 3).Ok());
    // The committed record is the start record with the new address at 36. The zeroed plausibility
    // byte was never committed, so action 3 brings A5 back.
    Bytes committed = kNetRecord;
    committed.replace(36, 4, Hex("0A000005"));
    EXPECT_EQ(NetCfgRead(odi, 0, 256), committed);
}

TEST_F(CatalogSimTest, GenericCommandsThroughRawTransact) {
    // The display-changed answer is one byte.
    const Bytes changed = RawTransact(odi, kCmdNet, kNetDisplayChanged);
    ExpectAnswered();
    ASSERT_EQ(changed.size(), 1u);
    // Read mark 0 holds the display. A page read with arguments 0, 7 and 128 returns 128 bytes;
    // read mark 1 releases the hold.
    RawTransact(odi, kCmdNet, kNetLcdReadMark, Word(0));
    ExpectAnswered();
    EXPECT_TRUE(Device().Display().hold);
    EXPECT_EQ(RawTransact(odi, kCmdNet, kNetLcdPage, Word(0) + Word(7) + Word(128)).size(), 128u);
    RawTransact(odi, kCmdNet, kNetLcdReadMark, Word(1));
    EXPECT_FALSE(Device().Display().hold);
    RawTransact(odi, kCmdNet, kNetSmtpTrigger);
    ExpectAnswered();
    // Command 0x00 answers Word(1), as DevProbe does. The unknown command 0x77 is refused, yet the
    // link stays connected.
    EXPECT_EQ(RawTransact(odi, 0x00, 0x0000), Word(1));
    RawTransact(odi, 0x77, 0x0000);
    EXPECT_EQ(Result(), kOdiRefused);
    EXPECT_TRUE(odi.Connected());
}

// ---------------------------------------------------------------------------
// Integrators, limitators, multiplexer

TEST_F(CatalogSimTest, IntegratorTableAndWrites) {
    // One decoded entry per simulated channel, each compared field by field.
    SimIntegrators& si = Device().Integrators();
    const DGRT_DATA d = DgrtRead(odi);
    ExpectAnswered();
    EXPECT_EQ(d.count, SimIntegrators::kChannels);
    EXPECT_TRUE(d.running);
    EXPECT_EQ(d.entrySize, SimIntegrators::kEntrySize);
    for (size_t i = 0; i < SimIntegrators::kChannels; ++i) {
        SCOPED_TRACE(i);
        const SimIntegrator& s = si.channels[i];
        const DGRT_ENTRY& e = d.entries[i];
        EXPECT_EQ(e.typ, s.typ);
        EXPECT_EQ(e.ok, s.ok);
        EXPECT_EQ(e.flag, s.flag);
        // Value() joins valueHigh and the low word into 64 bits. Entry 5 must exceed 32 bits so
        // the high word is exercised.
        EXPECT_EQ(e.Value(), s.value);
        EXPECT_EQ(e.weight, s.weight);
        EXPECT_EQ(static_cast<int32_t>(e.PrmL), s.prmL);
        EXPECT_EQ(static_cast<int32_t>(e.PrmH), s.prmH);
        EXPECT_EQ(static_cast<int32_t>(e.SubC), s.subC);
    }
    EXPECT_GE(d.entries[5].valueHigh, 1u);  // beyond 32 bits
    // Entries past the last channel decode as zero-initialised.
    EXPECT_EQ(d.entries[SimIntegrators::kChannels], DGRT_ENTRY{});

    // DgrtSet(1, 5, 1, 2) gives low word 5, high word 1 and SubC 2: value 0x100000005. DgrtAdd of
    // 10 then gives 0x10000000F.
    RunWrites({
        {"DgrtSet", [&] { EXPECT_TRUE(DgrtSet(odi, 1, 5, 1, 2).Ok()); },
         [&] {
             const DGRT_ENTRY e = DgrtRead(odi).entries[1];
             EXPECT_EQ(e.Value(), 0x100000005ull);
             EXPECT_EQ(e.SubC, 2u);
         }},
        {"DgrtAdd", [&] { EXPECT_TRUE(DgrtAdd(odi, 1, 10).Ok()); },
         [&] { EXPECT_EQ(DgrtRead(odi).entries[1].Value(), 0x10000000Full); }},
        {"DgrtSetWeight", [&] { EXPECT_TRUE(DgrtSetWeight(odi, 2, 77).Ok()); },
         [&] { EXPECT_EQ(DgrtRead(odi).entries[2].weight, 77u); }},
        {"DgrtSetPrm", [&] { EXPECT_TRUE(DgrtSetPrm(odi, 3, 0xFFFFFFFE, 9).Ok()); },
         [&] {
             // 0xFFFFFFFE travels as 32 bits; the simulator's signed prmL holds it as -2.
             const DGRT_ENTRY e = DgrtRead(odi).entries[3];
             EXPECT_EQ(e.PrmL, 0xFFFFFFFEu);
             EXPECT_EQ(e.PrmH, 9u);
             EXPECT_EQ(si.channels[3].prmL, -2);
         }},
        {"DgrtFlush", [&] { EXPECT_TRUE(DgrtFlush(odi).Ok()); },
         [&] { EXPECT_EQ(si.flushes, 1u); }},
        {"DgrtReload", [&] { EXPECT_TRUE(DgrtReload(odi).Ok()); },
         [&] { EXPECT_EQ(si.reloads, 1u); }},
    });
}

TEST_F(CatalogSimTest, LimitatorListAndWrite) {
    SimLimitators& sl = Device().Limitators();
    // The list must decode the same under both settings of maxListChannels, 0 and 3.
    for (size_t perAnswer : {size_t{0}, size_t{3}}) {
        SCOPED_TRACE(perAnswer);
        Faults().maxListChannels = perAnswer;
        const LMTS_DATA d = LmtsRead(odi);
        ExpectAnswered();
        EXPECT_EQ(d.count, 16u);
        EXPECT_EQ(d.secondCount, 4u);  // channels in use
        EXPECT_TRUE(d.running);
        EXPECT_EQ(d.notifications, sl.notifications);
        for (size_t i = 0; i < LMTS_DATA::kMaxChannels; ++i) {
            SCOPED_TRACE(i);
            const SimLimitator& s = sl.channels[i];
            const LMTS_CNL& c = d.channels[i];
            EXPECT_EQ(c.typ, s.typ);
            EXPECT_EQ(c.src, s.src);
            EXPECT_EQ(c.value, s.value);
            EXPECT_EQ(c.limitA, s.limitA);
            EXPECT_EQ(c.hystA, s.hystA);
            // Derived bounds: a0 = limitA - hystA and a1 = limitA; b0 = limitB and b1 = limitB +
            // hystB. With limitA 1000 and hystA 50, a0 is 950.
            EXPECT_EQ(c.a0, s.limitA - s.hystA);
            EXPECT_EQ(c.a1, s.limitA);
            EXPECT_EQ(c.limitB, s.limitB);
            EXPECT_EQ(c.hystB, s.hystB);
            EXPECT_EQ(c.b0, s.limitB);
            EXPECT_EQ(c.b1, s.limitB + s.hystB);
            EXPECT_EQ(c.count, s.count);
            EXPECT_EQ(c.max, s.max);
            EXPECT_EQ(c.inc, s.inc);
            EXPECT_EQ(c.dec, s.dec);
            EXPECT_EQ(c.diagnosis, s.Diagnosis());
            EXPECT_EQ(c.label, s.label);
        }
        EXPECT_EQ(d.channels[0].label, "Overspeed A");
        EXPECT_EQ(d.channels[2].src, 0x401A0032u);  // RpmA of the source list
    }

    // Starts from the default channel so fields not set below keep their default values.
    LMTS_CNL w = LmtsChannelDefault();
    w.typ = 1;
    w.src = SimCards::kFreqB;
    w.limitA = 1000;
    w.hystA = 50;
    w.limitB = 2000;
    w.hystB = 60;
    w.inc = 7;
    w.dec = 3;
    w.max = 90;
    w.label = "Pump";
    EXPECT_TRUE(LmtsWrite(odi, 5, w).Ok());
    ExpectAnswered();
    const SimLimitator& s = sl.channels[5];
    EXPECT_EQ(s.src, SimCards::kFreqB);
    EXPECT_EQ(s.inc, 7);
    EXPECT_EQ(s.dec, 3);
    EXPECT_EQ(s.max, 90);
    EXPECT_EQ(s.label, "Pump");
    // Read back over the link, every written field must come back unchanged.
    const LMTS_CNL back = LmtsRead(odi).channels[5];
    EXPECT_EQ(back.typ, 1);
    EXPECT_EQ(back.src, w.src);
    EXPECT_EQ(back.limitA, 1000);
    EXPECT_EQ(back.hystA, 50);
    EXPECT_EQ(back.limitB, 2000);
    EXPECT_EQ(back.hystB, 60);
    EXPECT_EQ(back.inc, 7u);
    EXPECT_EQ(back.dec, 3u);
    EXPECT_EQ(back.max, 90u);
    EXPECT_EQ(back.label, "Pump");
}

TEST_F(CatalogSimTest, MultiplexerListAndWrite) {
    SimMultiplexer& sm = Device().Multiplexer();
    // Threshold 100 lies far below frequency A, so limitator 0 trips within the 1.5 s advance, and
    // multiplexer channel 0, which follows it, turns on.
    Device().Limitators().channels[0].limitA = 100;
    EXPECT_EQ(LmuxRead(odi).channels[0].state, 0u);
    Clock().AdvanceMs(1500);  // channel 0 follows the tripped limitator 0
    // Faults().maxListChannels takes 0 and then 5; the list must decode the same under both.
    for (size_t perAnswer : {size_t{0}, size_t{5}}) {
        SCOPED_TRACE(perAnswer);
        Faults().maxListChannels = perAnswer;
        const LMUX_DATA d = LmuxRead(odi);
        ExpectAnswered();
        EXPECT_EQ(d.count, 16u);
        EXPECT_TRUE(d.running);
        EXPECT_EQ(d.word, sm.word);
        for (size_t i = 0; i < LMUX_DATA::kMaxChannels; ++i) {
            SCOPED_TRACE(i);
            const SimMuxChannel& s = sm.channels[i];
            const LMUX_CNL& c = d.channels[i];
            // Each channel's state is compared with the simulator at the same Now(). ready must be
            // 1 exactly for channels whose typ is nonzero.
            EXPECT_EQ(c.state, sm.State(i, Now()) ? 1u : 0u);
            EXPECT_EQ(c.typ, s.typ);
            EXPECT_EQ(c.prio, s.prio);
            EXPECT_EQ(c.rel, s.rel);
            EXPECT_EQ(c.relT1, s.relT1);
            EXPECT_EQ(c.relT2, s.relT2);
            EXPECT_EQ(c.relCnt, s.relCnt);
            EXPECT_EQ(c.ready, s.typ != 0 ? 1u : 0u);
            EXPECT_EQ(c.label, s.label);
        }
        EXPECT_EQ(d.channels[0].state, 1u);
        EXPECT_EQ(d.channels[0].label, "GW1");
    }

    LMUX_CNL w = LmuxChannelDefault();
    w.typ = -1;
    w.prio = 2;
    w.rel = 6;
    w.relT1 = 100;
    w.relT2 = 200;
    w.relCnt = 3;
    // 40 characters are sent; the simulator stores and reports the first 32.
    w.label = std::string(40, 'L');  // cut to 32
    EXPECT_TRUE(LmuxWrite(odi, 7, w).Ok());
    ExpectAnswered();
    // typ -1 must survive as a signed value in both the simulator and the read-back.
    EXPECT_EQ(sm.channels[7].typ, -1);
    EXPECT_EQ(sm.channels[7].label, std::string(32, 'L'));
    const LMUX_CNL back = LmuxRead(odi).channels[7];
    EXPECT_EQ(back.typ, -1);
    EXPECT_EQ(back.prio, 2u);
    EXPECT_EQ(back.rel, 6u);
    EXPECT_EQ(back.relT1, 100u);
    EXPECT_EQ(back.relT2, 200u);
    EXPECT_EQ(back.relCnt, 3u);
    EXPECT_EQ(back.label, std::string(32, 'L'));
}

}  // namespace
}  // namespace mzt::sim::testing
