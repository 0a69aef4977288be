// The SD card model: used ranges, levels, range texts, reports, and event
// records decoded from byte fixtures.
#include <gtest/gtest.h>

#include "common/Format.h"
#include "sdcard/EventLog.h"
#include "sdcard/SdCard.h"
#include "tests/support/Frames.h"

namespace mzt::sdcard {
namespace {

using link::PartitionState;
using mzt::test::Hex;

// Builds a ring spanning d0..d1 inclusive, so dBlks = d1 - d0 + 1 (0x100..0x1FF gives 0x100
// blocks); stat, block size and record size are fixed.
PartitionState Ring(uint32_t d0, uint32_t d1, uint32_t nxtBlk, uint32_t nxtIdx, uint32_t rolCnt,
                    uint32_t used) {
    PartitionState s;
    s.stat = 0x0A;
    s.blkSize = 512;
    s.recSize = 32;
    s.dBlkPtr0 = d0;
    s.dBlkPtr1 = d1;
    s.dBlks = d1 - d0 + 1;
    s.nxtBlk = nxtBlk;
    s.nxtIdx = nxtIdx;
    s.rolCnt = rolCnt;
    s.dBlksUsed = used;
    return s;
}

TEST(SdCardModel, UsedRangeAndRangeText) {
    struct Case {
        const char* name;
        PartitionState s;
        uint32_t partial;
        const char* text;
    };
    // Unwrapped rings (rolCnt 0) start at dBlkPtr0; wrapped ones start at nxtBlk and end just
    // before it, with 0x100 wrapping back to 0x1FF. The bracketed count is always dBlksUsed.
    const Case cases[] = {
        // A partly written block belongs to the range only without partial.
        {"not wrapped, partial block", Ring(0x100, 0x1FF, 0x180, 0x40, 0, 0x81), 0,
         "00000100-00000180 (00000081)"},
        {"not wrapped, block boundary", Ring(0x100, 0x1FF, 0x180, 0, 0, 0x80), 0,
         "00000100-0000017F (00000080)"},
        {"logger A keeps no partial block", Ring(0x100, 0x1FF, 0x180, 0x40, 0, 0x81), 1,
         "00000100-0000017F (00000081)"},
        {"empty ring", Ring(0x100, 0x1FF, 0x100, 0, 0, 0), 0, "00000100-00000100 (00000000)"},
        {"wrapped", Ring(0x100, 0x1FF, 0x150, 0x20, 2, 0x100), 0, "00000150-0000014F (00000100)"},
        {"wrapped at the ring start", Ring(0x100, 0x1FF, 0x100, 0, 1, 0x100), 2,
         "00000100-000001FF (00000100)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With partial 0, nxtIdx 0x40 keeps nxtBlk 0x180 in the range while nxtIdx 0 ends it at
        // 0x17F; partial 1 drops the partly written block but leaves the count at 0x81.
        const BlockRange r = UsedRange(c.s, c.partial);
        EXPECT_EQ(RangeText(r), c.text);
        // A range label reads back as the same ends.
        const BlockRange back = RangeOfText(c.text);
        EXPECT_EQ(back.first, r.first);
        EXPECT_EQ(back.last, r.last);
    }
    // Spaces inside the hex digits and a non-numeric count in brackets still parse, giving the
    // ends 0x10 and 0x1F.
    EXPECT_EQ(RangeOfText(" 0000 0010 - 0000001F (x)").last, 0x1Fu);
}

TEST(SdCardModel, LevelsStatusAndCapacity) {
    struct Level {
        PartitionState s;
        const char* percent;
    };
    // A partition with no blocks reads 0.0%.
    PartitionState none = Ring(0x100, 0x1FF, 0x100, 0, 0, 0);
    none.dBlks = 0;
    // Any rolCnt above zero reads 100% whatever dBlksUsed says; 0x100..0x4E7 holds 1000 blocks, so
    // 523 used is 52.3%.
    const Level levels[] = {
        {none, "0.0%"},
        {Ring(0x100, 0x1FF, 0x100, 0, 3, 5), "100%"},  // wrapped: full
        {Ring(0x100, 0x4E7, 0x100, 0, 0, 523), "52.3%"},
    };
    for (const Level& l : levels) {
        EXPECT_EQ(LevelPercentText(PartitionLevel(l.s)), l.percent);
    }
    // 2048 used blocks of 512 bytes is 1 MB; 3 × 1024 × 1024 × 2 blocks of 512 bytes is 3 GB.
    PartitionState big = Ring(0x100, 0x1FF, 0x100, 0, 0, 2048);
    big.dBlks = 3u * 1024 * 1024 * 2;
    EXPECT_EQ(LevelSizeText(big), "1MB/3GB");

    EXPECT_EQ(CardStatusText(0x04), "LOCKED");
    EXPECT_EQ(CardStatusText(0x0C), "READY");
    EXPECT_EQ(CardStatusText(0x08), "INVALID");

    // Capacity rounds up: 3965190144 bytes and exactly 2^32 bytes both give 4GB, while one byte
    // more gives 8GB.
    EXPECT_EQ(CapacityText(3965190144ull), "4GB");
    EXPECT_EQ(CapacityText(1ull << 32), "4GB");
    EXPECT_EQ(CapacityText((1ull << 32) + 1), "8GB");

    // With the SDHC flag, the larger capacity shows the SDXC logo; without the flag it is SDSC
    // whatever the capacity.
    link::SDCI_DATA info;
    info.IsSDHC = true;
    info.ByteCapacity = 32000000000ull;
    EXPECT_EQ(CardLogoName(info), "IMG_LOGO_SDXC");
    info.ByteCapacity = 16000000000ull;
    EXPECT_EQ(CardLogoName(info), "IMG_LOGO_SDHC");
    info.IsSDHC = false;
    EXPECT_EQ(CardLogoName(info), "IMG_LOGO_SDSC");

    // Each field is written as the hex digits of its decimal value, the year cut to its last two:
    // 2026, 12, 8 gives 0x261208.
    EXPECT_EQ(DateCode(2026, 12, 8), 0x261208u);
    EXPECT_EQ(TimeCode(23, 59, 59), 0x235959u);
}

TEST(SdCardModel, PartitionReportWritesRecordSizeTwice) {
    PartitionState s = Ring(0x100, 0x1FF, 0x150, 0x20, 2, 0x100);
    // The record size appears twice among the 24 lines, as recordSize with eight hex digits and as
    // recSize with four.
    s.recSize = 0x20;
    const std::vector<std::string> lines = PartitionReport(s);
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0], "stat=<0x0A>");
    EXPECT_EQ(lines[1], "blkSize=<0x0200>");
    EXPECT_EQ(lines[11], "dBlkPtr0=<0x00000100>");
    EXPECT_EQ(lines[15], "recordSize=<0x00000020>");
    EXPECT_EQ(lines[19], "nxtBlk=<0x00000150>");
    EXPECT_EQ(lines[23], "recSize=<0x0020>");
}

TEST(SdCardModel, CardReportLines) {
    link::SDCI_DATA i;
    i.Status = 0x0C;
    i.BlockSize = 512;
    // 7744512 blocks of 512 bytes is 3965190144 bytes; BlockCount prints it in hex as 00762C00,
    // and the capacity label rounds it to 4GB.
    i.BlockCount = 7744512;
    i.ByteCapacity = 512ull * 7744512;
    i.BlockShift = 9;
    i.CID = Hex("03AB");
    i.IsSDHC = true;
    i.RdCount = 17;
    const std::vector<std::string> lines = CardReport(i);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "Capacity=<4GB>");
    EXPECT_EQ(lines[1], "Status=<0C>");
    EXPECT_EQ(lines[2], "ByteCapacity=<3965190144>");
    EXPECT_EQ(lines[3], "BlockCapacity=<7744512>");
    EXPECT_EQ(lines[4], "IsV200=<False>");
    EXPECT_EQ(lines[5], "IsSDHC=<True>");
    EXPECT_EQ(lines[6], "BlockSize=<0200>");
    EXPECT_EQ(lines[7], "BlockCount=<00762C00>");
    EXPECT_EQ(lines[8], "BlockShift=<0009>");
    EXPECT_EQ(lines[10], "CID=<03AB>");
    // RdCount is printed in decimal, while BlockSize, BlockCount and BlockShift are hex.
    EXPECT_EQ(lines[16], "RdCount=<17>");
}

// An event record written from the record table: stamp, eco, add, tim,
// msc, oik (two words), all little-endian.
std::string EventBytes(std::string_view stamp, uint32_t eco, uint32_t add, uint32_t tim,
                       uint32_t msc, uint32_t oik0, uint32_t oik1) {
    // Hex turns the 16-digit stamp text into 8 bytes; each word then follows, least significant
    // byte first.
    std::string b = Hex(stamp);
    for (uint32_t v : {eco, add, tim, msc, oik0, oik1}) {
        for (int i = 0; i < 4; ++i) {
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    return b;
}

TEST(SdCardEvents, RecordLinesFromBytes) {
    // 2026-12-08 21:51:07, a Tuesday.
    const std::string_view stamp = "0751210208122600";
    struct Case {
        const char* name;
        std::string bytes;
        const char* line;
    };
    // tim shows as hours with two decimals after a comma: 45000 / 3600 = 12.5 becomes 00012,50.
    // eco and add keep their low 16 bits, oik prints its eight bytes in memory order, and add
    // 0x0203 gives status 0x02 and relay 3.
    const Case cases[] = {
        {"relay switched off",
         EventBytes(stamp, 0x0001FFE4, 0x12340203, 45000, 0xDEADBEEF, 0x01020304, 0x0000FFFF),
         "stp=<2026-12-08 21:51:07 (TUE)> tim=<00012,50> eco=<FFE4> add=<0203> msc=<DEADBEEF> "
         "oik=<04030201FFFF0000> msg=<Relay> prm=<status=0x02 relay=3 pattern=OFF>"},
        {"relay pattern", EventBytes(stamp, 0xFFE4, 0x0105, 3600, 0, 0, 0x00000007),
         "stp=<2026-12-08 21:51:07 (TUE)> tim=<00001,00> eco=<FFE4> add=<0105> msc=<00000000> "
         "oik=<0000000007000000> msg=<Relay> prm=<status=0x01 relay=5 pattern=7>"},
        {"limitators", EventBytes(stamp, 0xFFE5, 0x0011, 0, 0, 0, 0x80000001),
         "stp=<2026-12-08 21:51:07 (TUE)> tim=<00000,00> eco=<FFE5> add=<0011> msc=<00000000> "
         "oik=<0000000001000080> msg=<Relay> "
         "prm=<LMTS status=0x0011 vector=0b10000000000000000000000000000001>"},
        {"logger switched on", EventBytes(stamp, 0xFFE6, 0, 0, 0, 0, 3),
         "stp=<2026-12-08 21:51:07 (TUE)> tim=<00000,00> eco=<FFE6> add=<0000> msc=<00000000> "
         "oik=<0000000003000000> msg=<Relay> prm=<DLS switched on>"},
        {"version change", EventBytes(stamp, 0xFFF5, 0x0107, 0, 0, 0, 0x00000108),
         "stp=<2026-12-08 21:51:07 (TUE)> tim=<00000,00> eco=<FFF5> add=<0107> msc=<00000000> "
         "oik=<0000000008010000> msg=<Relay> prm=<F01.07===>F01.08>"},
        {"no parameter text", EventBytes(stamp, 0x1234, 7, 0, 0, 0, 3),
         "stp=<2026-12-08 21:51:07 (TUE)> tim=<00000,00> eco=<1234> add=<0007> msc=<00000000> "
         "oik=<0000000003000000> msg=<Relay>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument shifts the stamp in minutes; the check below uses 60 to move it by
        // one hour.
        EXPECT_EQ(EventLine(DecodeEvent(c.bytes), "Relay", 0, 0), c.line);
    }
    // The stamp is shifted by the offset given, not by anything global.
    EXPECT_EQ(EventLine(DecodeEvent(cases[5].bytes), "x", 60, 0).substr(0, 36),
              "stp=<2026-12-08 22:51:07 (TUE)> tim=");
}

TEST(SdCardEvents, ParamTextsByModelAndSwitch) {
    EventRecord r = DecodeEvent(EventBytes("0000000000000000", 0xFFE9, 0x00AB, 0, 0, 0, 0x1F));
    // The two model constants print the same oik word in different forms; model 1 prints it as
    // bare hex.
    EXPECT_EQ(EventParamText(r, kModelEventFlags),
              "KESTRANE eventCode=0x00AB eventFlags=0x0000001F");
    EXPECT_EQ(EventParamText(r, kModelEventVector), "Vector:0000001F");
    EXPECT_EQ(EventParamText(r, 1), "0000001F");
    r.eco = 0xFFE6;
    // 0xFFE6 with oik word 0x1F has no parameter text of its own and prints "?".
    EXPECT_EQ(EventParamText(r, 0), "?");
    r.eco = 0xFFF1;
    // 0xFFF1 reads add as a switch: non-zero is ON, zero is OFF.
    EXPECT_EQ(EventParamText(r, 0), "ON");
    r.add = 0;
    EXPECT_EQ(EventParamText(r, 0), "OFF");
    r.eco = 0xFFE7;
    r.add = 0x10123;  // only the low 16 bits count
    // 0x10123 keeps 0x0123, printed in decimal as 291.
    EXPECT_EQ(EventParamText(r, 0), "291");
}

TEST(SdCardEvents, JunkStamps) {
    struct Case {
        std::string stamp;
        bool junk;
    };
    // Only the first stamp is valid; a changed last byte, all zeros, all ones or a seven-byte
    // stamp each count as junk.
    const Case cases[] = {
        {Hex("0751210208122600"), false}, {Hex("0751210208122602"), true},  // no valid time
        {Hex("0000000000000000"), true},  {Hex("FFFFFFFFFFFFFFFF"), true},
        {Hex("07512102081226"), true},  // short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JunkStamp(c.stamp), c.junk) << common::HexOf(c.stamp);
    }
}

TEST(SdCardEvents, TextCacheAsksOncePerCode) {
    int asked = 0;
    // The callback counts its calls; an empty answer means no text is known for that code.
    EventTexts texts([&asked](uint16_t code) {
        ++asked;
        return code == 1001 ? std::string("EEPROM checksum") : std::string();
    });
    EXPECT_EQ(texts.Text(1001), "EEPROM checksum");
    // An unknown code gets a placeholder with the code in hex.
    EXPECT_EQ(texts.Text(0x1234), "-Undefined(0x1234)-");
    EXPECT_EQ(texts.Text(1001), "EEPROM checksum");
    EXPECT_EQ(texts.Text(0x1234), "-Undefined(0x1234)-");
    // Two distinct codes, two calls: the empty answer is cached too, so 0x1234 is not asked again.
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace mzt::sdcard
