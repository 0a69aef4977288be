// Commands of the simulated controller answered from coherent state; the
// expected bytes are written from the record tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

class SimCommandsTest : public SimLinkFixture {
  protected:
    Bytes ParmWrite(uint32_t code, uint32_t access, int32_t value) {
        return Tx(0x50, 0x0002, Word(code) + Word(access) + Long(static_cast<uint32_t>(value)));
    }
};

TEST_F(SimCommandsTest, ParameterWriteIsClampedAndProtected) {
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t access;
        int32_t sent;
        int32_t held;
    };
    const Case cases[] = {
        {"above the maximum", 3020, 1, 100, 63},   {"below the minimum", 3020, 1, -5, 0},
        {"inside the range", 3815, 1, -120, -120}, {"by position 0 (3020)", 0, 1, 40, 40},
        {"protected at access 1", 3700, 1, 50, 0}, {"protected at access 3", 3700, 3, 50, 50},
        {"protected, clamped", 3700, 3, 200, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParmWrite(c.code, c.access, c.sent), Long(static_cast<uint32_t>(c.held)));
        EXPECT_EQ(Result(), link::kOdiOk);
    }
}

TEST_F(SimCommandsTest, ParameterRecordAndChangeMarker) {
    ParmWrite(3020, 1, 10);
    // code, position, value, minimum, maximum, default, name, description,
    // unit, flags, address, array index
    const Bytes expected = Hex("CC0B"
                               "0000"
                               "0A000000"
                               "00000000"
                               "3F000000"
                               "20000000") +
                           "\x10"
                           "Display.Contrast"
                           "\x0C"
                           "LCD contrast"
                           "\x01%" +
                           Hex("00"
                               "0020"
                               "0000");
    EXPECT_EQ(Tx(0x50, 0x0001, Word(3020)), expected);
    EXPECT_EQ(Tx(0x50, 0x0001, Word(0)), expected);  // by position
    EXPECT_EQ(Tx(0x50, 0x0004), Word(0));
    EXPECT_EQ(Tx(0x50, 0x0004), Word(0xFFFF));
    // Writing the value it already holds changes nothing.
    ParmWrite(3020, 1, 10);
    EXPECT_EQ(Tx(0x50, 0x0004), Word(0xFFFF));
    // The protected and the unsinkable entry carry their flags.
    const Bytes p3700 = Tx(0x50, 0x0001, Word(3700));
    const Bytes p6100 = Tx(0x50, 0x0001, Word(6100));
    EXPECT_EQ(static_cast<uint8_t>(p3700[p3700.size() - 5]), 0x20);
    EXPECT_EQ(static_cast<uint8_t>(p6100[p6100.size() - 5]), 0x40);
}

TEST_F(SimCommandsTest, RequiredParametersAndLinesExist) {
    const uint32_t codes[] = {3020, 3021, 3100, 3110, 3111, 3120, 3600, 3615, 3700,
                              3750, 3765, 3800, 3810, 3815, 3816, 3820, 3950, 3951,
                              3958, 3959, 4500, 5100, 5110, 6050, 6051, 6060, 6061,
                              6062, 6070, 6080, 6081, 6082, 6090, 6091, 6092, 6100};
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        const Bytes r = Tx(0x50, 0x0001, Word(code));
        ASSERT_GE(r.size(), 2u);
        EXPECT_EQ(r.substr(0, 2), Word(code));
    }
    EXPECT_EQ(Tx(0x51, 0x0000), Word(16));
    EXPECT_EQ(Tx(0x51, 0x0001, Word(4815)).substr(0, 4), Word(4815) + Word(15));
}

TEST_F(SimCommandsTest, CharacteristicLineWriteReadAndDefault) {
    // Line 4800: 16 positions, 2 factory points (0,0) and (100000,20000).
    Bytes req = Word(4800) + Word(0) + Word(3) + Word(0) + Word(0) + Word(1);
    const uint32_t points[3][2] = {{0, 100}, {500, 900}, {1000, 1900}};
    for (uint32_t k = 0; k < 16; ++k) {
        req += Long(k < 3 ? points[k][0] : 0) + Long(k < 3 ? points[k][1] : 0);
    }
    EXPECT_EQ(Tx(0x51, 0x0002, req), Hex("01"));
    const Bytes r = Tx(0x51, 0x0001, Word(4800));
    // code, position, ranges, flags, maximum points, points in use, points,
    // factory count, factory points, texts
    const Bytes head = Word(4800) + Word(0) + Long(0) + Long(100000) + Long(0) + Long(20000) +
                       Long(0) + Word(16) + Word(3) + Long(0) + Long(100) + Long(500) + Long(900) +
                       Long(1000) + Long(1900) + Word(2) + Long(0) + Long(0) + Long(100000) +
                       Long(20000);
    EXPECT_EQ(r.substr(0, head.size()), head);
    EXPECT_EQ(Tx(0x51, 0x0004), Word(0));

    // A protected line refuses the write at access level 1.
    Bytes locked = Word(4815) + Word(0) + Word(2) + Word(0) + Word(0) + Word(1);
    locked += Bytes(16 * 8, '\0');
    EXPECT_EQ(Tx(0x51, 0x0002, locked), Hex("00"));

    Tx(0x51, 0x0003, Word(4800) + Word(1));
    // Points in use follow code, position, four ranges, flags and the table size.
    EXPECT_EQ(Tx(0x51, 0x0001, Word(4800)).substr(26, 2), Word(2));
}

TEST_F(SimCommandsTest, ErrorTextsAndEntries) {
    EXPECT_EQ(Tx(0x52, 0x0004, Word(1104)), "\x14Startup not finished");
    EXPECT_EQ(Tx(0x52, 0x0004, Word(1234)), Hex("00"));  // no text
    EXPECT_EQ(Tx(0x52, 0x0000), Word(8));
    const Bytes e = Tx(0x52, 0x0001, Word(2002));
    // code, position, dS+, dS-, min, max, warning, value, action, priority,
    // max memorised, count, range, warning flag, state, trigger
    EXPECT_EQ(e.substr(0, 28), Word(2002) + Word(1) + Word(1) + Word(1) + Word(0) + Word(100) +
                                   Word(80) + Word(10) + Word(1) + Word(1) + Word(10) + Word(3) +
                                   Hex("01"
                                       "00"
                                       "00"
                                       "02"));
    EXPECT_EQ(e.substr(28, 12), "\x0BOverspeed B");
}

TEST_F(SimCommandsTest, LimitatorWriteAndReadBack) {
    Bytes req = Word(5) + Hex("01") + Long(0x401A0002) + Long(1000) + Long(50) + Long(2000) +
                Long(60) + Word(7) + Word(3) + Word(90) + Hex("20");
    req += "Pump";
    req += Bytes(28, '\0');
    Tx(0x12, 0x0001, req);
    ASSERT_EQ(Result(), link::kOdiOk);
    Faults().maxListChannels = 1;
    const Bytes r = Tx(0x12, 0x0000, Word(5));
    ASSERT_EQ(r.size(), 9u + 83);
    const Bytes ch = r.substr(9);
    EXPECT_EQ(ch.substr(0, 5), Hex("01") + Long(0x401A0002));
    EXPECT_EQ(ch.substr(9, 8), Long(1000) + Long(50));          // limitA, hystA
    EXPECT_EQ(ch.substr(25, 8), Long(2000) + Long(60));         // limitB, hystB
    EXPECT_EQ(ch.substr(43, 6), Word(90) + Word(7) + Word(3));  // max, inc, dec
    EXPECT_EQ(ch.substr(50), Hex("20") + "Pump" + Bytes(28, '\0'));
    // The label must come as a 32-byte field.
    Bytes shortLabel = req.substr(0, 29) + "\x04Pump" + Bytes(28, '\0');
    Tx(0x12, 0x0001, shortLabel);
    EXPECT_EQ(Result(), link::kOdiRefused);
}

TEST_F(SimCommandsTest, RelaysFollowLimitatorsThroughTheMultiplexer) {
    // Channel 0 watches frequency A (about 1500 Hz) against 1400 Hz; its
    // ramp of 10 per 100 ms reaches 100 after a second.
    Device().Limitators().channels[0].limitA = 1400;
    Tx(0xC0, 0x005A, Word(18));
    Clock().AdvanceMs(1500);
    const Bytes block = Tx(0xC0, 0x005A, Word(18));
    ASSERT_EQ(block.size(), 17u);
    EXPECT_EQ(static_cast<uint8_t>(block[1]) & 0x80, 0x80);
    const Bytes relays = Tx(0x0F, 0x0000);
    // byte B, byte A, name, enabled, two words, then the relay state mask;
    // the override mask is the sixth header word.
    ASSERT_GE(relays.size(), 20u);
    EXPECT_EQ(relays.substr(2, 6), "\x04REL8\x01");
    EXPECT_EQ(static_cast<uint8_t>(relays[12]) & 0x04, 0x04);  // relay 2 from mux channel 0
    EXPECT_EQ(relays.substr(18, 2), Word(0));                  // nothing overridden

    // Raising the threshold above the signal lets the relay fall.
    Device().Limitators().channels[0].limitA = 30000;
    Clock().AdvanceMs(1500);
    EXPECT_EQ(static_cast<uint8_t>(Tx(0xC0, 0x005A, Word(18))[1]) & 0x80, 0);
}

TEST_F(SimCommandsTest, EthernetRecordWriteAndCommit) {
    EXPECT_EQ(Tx(0x09, 0x0014, Word(16) + Word(4)), Hex("C0A8000A"));
    EXPECT_EQ(Tx(0x09, 0x0014, Word(0) + Word(32767)).size(), 256u);
    Tx(0x09, 0x0015, Word(36) + Hex("0A000005"));
    EXPECT_EQ(Tx(0x09, 0x0014, Word(36) + Word(4)), Hex("0A000005"));
    EXPECT_EQ(Device().Net().committed.substr(36, 4), Hex("C0A8000A"));
    EXPECT_EQ(Tx(0x09, 0x0016), Hex("01"));
    EXPECT_EQ(Device().Net().committed.substr(36, 4), Hex("0A000005"));
    // A record with a spoilt plausibility byte is not stored.
    Tx(0x09, 0x0015, Word(0) + Hex("00"));
    EXPECT_EQ(Tx(0x09, 0x0016), Hex("02"));
    // Writing beyond the record is refused.
    Tx(0x09, 0x0015, Word(254) + Hex("000000"));
    EXPECT_EQ(Result(), link::kOdiRefused);
}

TEST_F(SimCommandsTest, ModuleClockSetAndStatusBlock) {
    // 2026-12-13 00:25:10, a Sunday, BCD except the weekday.
    Bytes stamp;
    link::PlPutText(stamp, Hex("10250000131226"));
    Tx(0x09, 0x000B, stamp);
    ASSERT_EQ(Result(), link::kOdiOk);
    Clock().AdvanceMs(65000);
    const Bytes b = Tx(0xC0, 0x005A, Word(16));
    ASSERT_GE(b.size(), 34u);
    EXPECT_EQ(static_cast<uint8_t>(b[0]) & 0x04, 0x04);  // Ethernet part present
    EXPECT_EQ(b.substr(19, 8), Hex("15"
                                   "26"
                                   "00"
                                   "00"
                                   "13"
                                   "12"
                                   "26"
                                   "00"));
    EXPECT_EQ(b.substr(27, 2), Word(3012));
}

TEST_F(SimCommandsTest, NvrBlocks) {
    Tx(0x09, 0x0001,
       Hex("5A"
           "04") +
           Hex("DEADBEEF"));  // code 90: block 2
    const Bytes r = Tx(0x09, 0x0001,
                       Hex("52"
                           "00"));  // code 82: read block 2
    ASSERT_EQ(r.size(), 33u);
    EXPECT_EQ(r.substr(0, 5), Hex("00DEADBEEF"));
    Tx(0x09, 0x0001,
       Hex("11"
           "00"));  // kill
    EXPECT_EQ(Tx(0x09, 0x0001,
                 Hex("50"
                     "00")),
              Hex("01") + Bytes(32, '\xFF'));
}

TEST_F(SimCommandsTest, IntegratorsCountInVirtualTime) {
    const auto valueOf = [&](size_t channel) {
        const Bytes t = Tx(0x11, 0x0000);
        // count U16, running U8, entry size U8, then 28-byte entries:
        // typ, ok, flag, value low, value high, ...
        const Bytes e = t.substr(4 + 28 * channel, 28);
        const Bytes value = e.substr(3, 8);
        link::PlReader r(value);
        const uint64_t lo = r.PlGetUInt(4);
        return lo | (static_cast<uint64_t>(r.PlGetUInt(4)) << 32);
    };
    const Bytes table = Tx(0x11, 0x0000);
    ASSERT_EQ(table.size(), 4u + 8 * 28);
    EXPECT_EQ(table.substr(0, 4), Word(8) + Hex("01"
                                                "1C"));
    const uint64_t before = valueOf(1);   // 20 counts per second
    const uint64_t before5 = valueOf(5);  // 60 counts per second
    Clock().AdvanceMs(10000);
    EXPECT_EQ(valueOf(1), before + 200);
    EXPECT_EQ(valueOf(5), before5 + 600);
    EXPECT_GT(valueOf(5), 0x200000000ull);  // crossed into the high word
    Tx(0x11, 0x0001, Word(1) + Long(5) + Long(1) + Long(2));
    EXPECT_EQ(valueOf(1), 0x100000005ull);
}

TEST_F(SimCommandsTest, SdCardBlocksAndPartitions) {
    Bytes data(512, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7);
    }
    EXPECT_EQ(Tx(0x07, 0x0061, Long(5000) + data), Word(0));
    const Bytes r = Tx(0x07, 0x0060, Long(5000));
    ASSERT_EQ(r.size(), 516u);
    uint32_t sum = 0;
    for (char c : data) {
        sum += static_cast<uint8_t>(c);
    }
    EXPECT_EQ(r, Word(512) + data + Word(sum & 0xFFFF));
    // Block 0 carries the card header: four 32-byte names first.
    const Bytes h = Tx(0x07, 0x0060, Long(0));
    EXPECT_EQ(h.substr(2, 12), "KESTRANE SDC");
    // Three partitions; the fourth is refused.
    for (uint32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(Tx(0x07, 0x0040, Word(p)).size(), 1u + 7 * 2 + 15 * 4);
    }
    // Format needs the key and takes long.
    EXPECT_EQ(Tx(0x07, 0x000A, Long(1)), Word(1));
    odi.OdiSetHeaderTries(10);
    EXPECT_EQ(Tx(0x07, 0x000A, Long(0x2C6B93A5)), Word(0));
    EXPECT_EQ(Tx(0x07, 0x0060, Long(5000)).substr(2, 512), Bytes(512, '\xFF'));
}

TEST_F(SimCommandsTest, SignalsCardsAndDisplay) {
    const Bytes v = Tx(0xC0, 0x00A3, Long(0x401A0000) + Long(0x12345678) + Long(0x40100001));
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v.substr(4, 4), Long(0));  // unknown signal
    EXPECT_EQ(v.substr(8, 4), Long(412));
    const Bytes card = Tx(0xC0, 0x003E, Word(8));
    EXPECT_EQ(card.size(), 63u);                 // the 32 fields of the slot record
    Device().Cards().slots[2] = sim::SimSlot{};  // a slot without a card
    const Bytes empty = Tx(0xC0, 0x003E, Word(2));
    EXPECT_EQ(empty.substr(0, 8), Bytes(8, '\0'));
    // Measured values change over time.
    Clock().AdvanceMs(3000);
    EXPECT_NE(Tx(0xC0, 0x003E, Word(8)).substr(0, 2), card.substr(0, 2));

    EXPECT_EQ(Tx(0x09, 0x0082, Word(0) + Word(7) + Word(128)).size(), 128u);
    Tx(0xC0, 0x00E3, Word(3) + "Speed");
    EXPECT_EQ(Tx(0xC0, 0x00E4, Word(3)), "\x0ASpeed     ");
    Tx(0xC0, 0x00C1, Hex("12"));
    EXPECT_EQ(Tx(0xC0, 0x00C0), Hex("12"));  // the keys held show as down
}

}  // namespace
}  // namespace mzt::sim::testing

namespace mzt::sim::testing {
namespace {

// dBlksUsed in PartitionState: after stat (U8), seven U16 and six I32;
// nxtIdx five words further.
constexpr size_t kBlocksUsedAt = 1 + 7 * 2 + 6 * 4;
constexpr size_t kNextIndexAt = kBlocksUsedAt + 5 * 4;

TEST_F(SimCommandsTest, EventsAndLoggerFillTheirPartitions) {
    const auto field = [&](uint32_t partition, size_t at) {
        const Bytes p = Tx(0x07, 0x0040, Word(partition));
        link::PlReader r(std::string_view(p).substr(at));
        return r.PlGetUInt(4);
    };
    const auto used = [&](uint32_t partition) { return field(partition, kBlocksUsedAt); };
    const uint32_t next = field(0, kNextIndexAt);
    // The check-point event of the SD card page adds one 32-byte record.
    Tx(0x53, 0x0002, Long(static_cast<uint32_t>(-8)) + Long(0x2C6B93A5) + Long(0));
    EXPECT_EQ(field(0, kNextIndexAt), next + 32);
    EXPECT_EQ(Tx(0x53, 0x0004), Word(0));

    const uint32_t logged = used(1);
    Clock().AdvanceMs(5000);
    EXPECT_EQ(used(1), logged);  // stopped
    Tx(0x07, 0x0016, Word(1));
    EXPECT_EQ(Tx(0x07, 0x0015), Word(1));
    Clock().AdvanceMs(5000);
    EXPECT_EQ(used(1), logged + 5);
}

TEST_F(SimCommandsTest, IdentifyBlinksTheKeyLamps) {
    Tx(0xC0, 0x00C1, Hex("02"));  // INC held
    EXPECT_EQ(Tx(0xC0, 0x00C0), Hex("02"));
    Tx(0x0A, 0x0005, Word(4000));
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        seen.insert(Tx(0xC0, 0x00C0));
        Clock().AdvanceMs(125);
    }
    EXPECT_EQ(seen, (std::set<std::string>{Hex("1F"), Hex("00")}));
    Clock().AdvanceMs(4000);
    EXPECT_EQ(Tx(0xC0, 0x00C0), Hex("02"));
}

}  // namespace
}  // namespace mzt::sim::testing
