// Record decoders against hand-written byte fixtures: every field of the
// full fixture, then every shorter prefix (only the whole fixture is a whole
// record; fields before the cut as in the fixture, every later integer 0
// and text empty); replies that hold a record only when it arrived whole.
#include <gtest/gtest.h>

#include <climits>

#include "link/Catalog.h"
#include "link/CommandsSdCard.h"
#include "link/CommandsSystem.h"
#include "link/CommandsTables.h"
#include "link/Odi.h"
#include "link/Payload.h"
#include "tests/core/catalog_test_support.h"

namespace {

using namespace mzt::link;
using catalog_test::CheckEveryPrefix;
using catalog_test::Field;
using catalog_test::Hex;
using catalog_test::Kind;
using catalog_test::Show;

using Shape = std::function<std::string(std::string)>;
// Only the right side is trimmed, so "Spd  " becomes "Spd" and leading spaces would stay.
const Shape kPlain = [](std::string s) { return PlTrimRight(std::move(s)); };
// Both sides are trimmed; no byte inside the text is changed.
const Shape kBoth = [](std::string s) { return PlTrimLeft(PlTrimRight(std::move(s))); };
// Every byte outside 32..254 becomes a space before the trims, so " A\x07B\xFFC " becomes " A B C
// " and then "A B C".
const Shape kCleaned = [](std::string s) {
    return PlTrimLeft(PlTrimRight(PlReplaceOutside(std::move(s), 32, 254, ' ')));
};
// The outer trims come first and the byte cleaning second, so " N\x01k  " becomes "N\x01k" and
// then "N k", with nothing left to trim.
const Shape kNick = [](std::string s) { return kCleaned(kBoth(std::move(s))); };
// Every 0xFF and 0x00 byte is removed wherever it stands, not only at the end, before the trims,
// so "  Pump\0\0\xFF" becomes "Pump".
const Shape kPadded = [](std::string s) {
    return PlTrimLeft(PlTrimRight(PlRemoveByte(PlRemoveByte(std::move(s), 0xFF), 0x00)));
};

// Builds one Field entry: the member expression as its name, its width in wire bytes, its kind,
// its expected text and a getter. The getter uses the name Rec, so each test declares Rec as its
// record type first.
#define INT(expr, w, full)                                                    \
    {                                                                         \
#expr, w, Kind::kInt, full, [](const Rec& r) { return Show(r.expr); } \
    }
// A counted text: the width includes the length byte, as in "05 53 70 64 20 20", one count byte
// and five text bytes, width 6. The shape is applied to the expected text check.
#define TXT(expr, w, full, shape)                                                        \
    {                                                                                    \
#expr, w, Kind::kCounted, full, [](const Rec& r) { return Show(r.expr); }, shape \
    }
// A field of fixed width with no length byte; its expected value may be raw bytes.
#define FIX(expr, w, full, shape)                                                      \
    {                                                                                  \
#expr, w, Kind::kFixed, full, [](const Rec& r) { return Show(r.expr); }, shape \
    }
// Bytes that belong to no field: they count in the width sum but have no getter and no expected
// text.
#define SKIP(w) \
    { "(no field)", w, Kind::kSkip, "", nullptr }

// Little-endian throughout: "D2 04" is 0x04D2, 1234. The widths below sum to 36, the fixture's
// length.
Bytes ParmDataFixture() {
    return Hex(
        "D2 04"              // code 1234
        "07 00"              // position 7
        "FE FF FF FF"        // value -2
        "00 00 00 80"        // minimum INT_MIN
        "FF FF FF 7F"        // maximum INT_MAX
        "2C 01 00 00"        // default 300
        "05 53 70 64 20 20"  // name "Spd  "
        "03 41 20 42"        // description "A B"
        "02 48 7A"           // unit "Hz"
        "60"                 // flags 0x60
        "34 12"              // address 0x1234
        "FF FF");            // array index 65535
}

TEST(CatalogRecordFixture, ParmData) {
    using Rec = PARM_DATA;
    const Bytes fixture = ParmDataFixture();
    // "FE FF FF FF" shown as -2 means value is decoded as a signed 32-bit integer, and flags 0x60
    // shows in decimal as 96.
    const std::vector<Field<Rec>> fields = {
        INT(code, 2, "1234"),          INT(position, 2, "7"),
        INT(value, 4, "-2"),           INT(minimum, 4, "-2147483648"),
        INT(maximum, 4, "2147483647"), INT(defaultValue, 4, "300"),
        TXT(name, 6, "Spd", kPlain),   TXT(description, 4, "A B", kPlain),
        TXT(unit, 3, "Hz", kPlain),    INT(flags, 1, "96"),
        INT(address, 2, "4660"),       INT(arrayIndex, 2, "65535"),
    };
    // Each field is checked against the whole fixture and against every cut of it, using the
    // widths in order to know which fields come before a cut.
    CheckEveryPrefix(fixture, fields, Decode<PARM_DATA>);
}

Bytes CharDataFixture() {
    // The point table holds two 8-byte points, x then y, each 4 bytes; the default table holds one
    // point of zeros.
    return Hex(
        "C0 12"                                             // code 4800
        "01 00"                                             // position 1
        "9C FF FF FF"                                       // minimum x -100
        "64 00 00 00"                                       // maximum x 100
        "00 00 00 80"                                       // minimum y INT_MIN
        "10 27 00 00"                                       // maximum y 10000
        "00 60 00 80"                                       // flags 0x80006000
        "10 00"                                             // maximum points 16
        "02 00"                                             // points in use 2
        "F6 FF FF FF 05 00 00 00  0A 00 00 00 FB FF FF FF"  // (-10,5) (10,-5)
        "01 00"                                             // default points count 1
        "00 00 00 00 00 00 00 00"
        "05 4C 69 6E 65 20"  // name "Line "
        "00"                 // description ""
        "02 6D 41");         // unit "mA"
}

TEST(CatalogRecordFixture, CharData) {
    using Rec = CHAR_DATA;
    const Bytes points = Hex("F6 FF FF FF 05 00 00 00  0A 00 00 00 FB FF FF FF");
    const Bytes fixture = CharDataFixture();
    // currentPoints and defaultPoints are compared as raw bytes; a FIX field takes no shape.
    const std::vector<Field<Rec>> fields = {
        INT(code, 2, "4800"),
        INT(position, 2, "1"),
        INT(minimumX, 4, "-100"),
        INT(maximumX, 4, "100"),
        INT(minimumY, 4, "-2147483648"),
        INT(maximumY, 4, "10000"),
        INT(flags, 4, "2147508224"),
        INT(maximumPoints, 2, "16"),
        INT(pointsInUse, 2, "2"),
        FIX(currentPoints, 16, points, nullptr),
        INT(defaultPointsCount, 2, "1"),
        FIX(defaultPoints, 8, Bytes(8, '\0'), nullptr),
        TXT(name, 6, "Line", kPlain),
        TXT(description, 1, "", kPlain),
        TXT(unit, 3, "mA", kPlain),
    };
    CheckEveryPrefix(fixture, fields, Decode<CHAR_DATA>);

    // .value takes the decoded record; the whole fixture makes it a complete one.
    const CHAR_DATA line = Decode<CHAR_DATA>(fixture).value;
    EXPECT_EQ(CharPointAt(line.currentPoints, 0), (CharPoint{-10, 5}));
    EXPECT_EQ(CharPointAt(line.currentPoints, 1), (CharPoint{10, -5}));
    // Index 2 lies past the 16-byte table and reads as (0, 0).
    EXPECT_EQ(CharPointAt(line.currentPoints, 2), (CharPoint{0, 0}));  // beyond the table
    // The range is min x, max x, min y, max y over the two points in use: x from -10 to 10, y from
    // -5 to 5.
    EXPECT_EQ(CharPointRange(line), (CharRange{-10, 10, -5, 5}));
    EXPECT_FALSE(CharIsDefault(line));
    const Bytes whole = CharWholeTable(line);
    // A whole table is 16 points of 8 bytes, 128 bytes: the two known points, then 14 zero points
    // (112 bytes).
    ASSERT_EQ(whole.size(), 16u * 8);
    EXPECT_EQ(whole.substr(0, 16), points);
    EXPECT_EQ(whole.substr(16), Bytes(14 * 8, '\0'));
}

// Here the 2-byte fields are read unsigned: "FF FF" is 65535 and "00 80" is 32768.
Bytes ErroDataFixture() {
    return Hex(
        "D0 07 03 00"              // code 2000, position 3
        "01 00 02 00 0A 00 E8 03"  // dS+ 1, dS- 2, min 10, max 1000
        "20 03 FF FF 04 00 05 00"  // warning 800, value 65535, action 4, priority 5
        "00 80 2A 00"              // max memorised 32768, count 42
        "01 02 03 A5"              // range, warning flag, state, trigger
        "04 54 65 6D 70"           // label "Temp"
        "03 61 62 20"              // text 2 "ab "
        "01 7A");                  // text 3 "z"
}

TEST(CatalogRecordFixture, ErroData) {
    using Rec = ERRO_DATA;
    const Bytes fixture = ErroDataFixture();
    // The trigger byte A5 shows as 165, unsigned, and "ab " loses its trailing space under kPlain.
    const std::vector<Field<Rec>> fields = {
        INT(code, 2, "2000"),
        INT(position, 2, "3"),
        INT(deltaPlus, 2, "1"),
        INT(deltaMinus, 2, "2"),
        INT(minimum, 2, "10"),
        INT(maximum, 2, "1000"),
        INT(warning, 2, "800"),
        INT(value, 2, "65535"),
        INT(action, 2, "4"),
        INT(priority, 2, "5"),
        INT(maximumMemorised, 2, "32768"),
        INT(count, 2, "42"),
        INT(range, 1, "1"),
        INT(warningFlag, 1, "2"),
        INT(state, 1, "3"),
        INT(trigger, 1, "165"),
        TXT(label, 5, "Temp", kPlain),
        TXT(text2, 4, "ab", kPlain),
        TXT(text3, 2, "z", kPlain),
    };
    // The widths sum to 40 bytes: 24 of words, 4 flag bytes and 12 of counted texts.
    CheckEveryPrefix(fixture, fields, Decode<ERRO_DATA>);
}

// Option bits: the low word 0x12345678 (305419896) comes before the high word 0x90ABCDEF
// (2427178479); "1E 1E" is 0x1E1E, 7710, and hardware id 0x80080001 is 2148007937.
Bytes SystDataFixture() {
    return Hex(
        "01 00 02 00"              // word 0, word 1
        "FF FF FF FF"              // long 2 = -1
        "03 00 06 00"              // word 3, board revision 6
        "78 56 34 12 EF CD AB 90"  // option bits, low half first
        "1E 1E"                    // model 7710
        "01 00 08 80"              // hardware id 0x80080001
        "0A 00 0B 00"              // word 10, word 11
        "05 56 31 2E 30 20"        // firmware "V1.0 " (unshaped)
        "00"                       // text 2 ""
        "01 33"                    // text 3 "3"
        "00"                       // text 4 ""
        "01 35"                    // text 5 "5"
        "04 4B 37 37 31"           // device type "K771"
        "07 20 41 07 42 FF 43 20"  // serial " A\x07B\xFFC " -> "A B C"
        "06 20 4E 01 6B 20 20"     // nickname " N\x01k  " -> "N k"
        "04 20 78 79 20");         // text 9 " xy " -> "xy"
}

TEST(CatalogRecordFixture, SystData) {
    using Rec = SYST_DATA;
    const Bytes fixture = SystDataFixture();
    // The 8-byte optionBits is listed as two 4-byte entries whose getters take the low and the
    // high half, so a cut between the halves is checked on each half separately; texts without a
    // shape are expected exactly as sent.
    const std::vector<Field<Rec>> fields = {
        INT(word0, 2, "1"),
        INT(word1, 2, "2"),
        INT(long2, 4, "-1"),
        INT(word3, 2, "3"),
        INT(boardRevision, 2, "6"),
        {"option bits low", 4, Kind::kInt, "305419896",
         [](const Rec& r) { return Show(r.optionBits & 0xFFFFFFFFu); }},
        {"option bits high", 4, Kind::kInt, "2427178479",
         [](const Rec& r) { return Show(r.optionBits >> 32); }},
        INT(modelNumber, 2, "7710"),
        INT(hardwareId, 4, "2148007937"),
        INT(word10, 2, "10"),
        INT(word11, 2, "11"),
        TXT(firmwareVersion, 6, "V1.0 ", nullptr),
        TXT(text2, 1, "", nullptr),
        TXT(text3, 2, "3", nullptr),
        TXT(text4, 1, "", nullptr),
        TXT(text5, 2, "5", nullptr),
        TXT(deviceType, 5, "K771", nullptr),
        TXT(serialNumber, 8, "A B C", kCleaned),
        TXT(nickname, 7, "N k", kNick),
        TXT(text9, 5, "xy", kBoth),
    };
    CheckEveryPrefix(fixture, fields, Decode<SYST_DATA>);
    // The two halves join with the later word on top: 0x90ABCDEF << 32 | 0x12345678.
    EXPECT_EQ(Decode<SYST_DATA>(fixture).value.optionBits, 0x90ABCDEF12345678ull);
}

// nProf says how many 2-byte profile values follow, here 2, so the record's length depends on that
// count.
Bytes DiagDataFixture() {
    return Hex(
        "01 00 02 00 03 00 E8 03"  // t1000 1, t100 2, t50 3, t10 1000
        "05 00 06 00"              // tLoop 5, tDiag 6
        "02 00 11 00 FF FF"        // nProf 2: 17, 65535
        "01 02"                    // eepError, eepDetected
        "34 12 07 00 08 00 09 00"  // write count, time-outs, cross read, cross write
        "0A 00 C0 5C 00");         // invalid count 10, cmd 0xC0, sub 0x005C
}

TEST(CatalogRecordFixture, DiagData) {
    using Rec = DIAG_DATA;
    const Bytes fixture = DiagDataFixture();
    // The getter shows 0 for an index past the decoded vector, so a cut before profile[i] is
    // checked as a zero like any other integer.
    auto profile = [](size_t i) {
        return [i](const Rec& r) { return Show(i < r.profile.size() ? r.profile[i] : 0u); };
    };
    const std::vector<Field<Rec>> fields = {
        INT(t1000, 2, "1"),
        INT(t100, 2, "2"),
        INT(t50, 2, "3"),
        INT(t10, 2, "1000"),
        INT(tLoop, 2, "5"),
        INT(tDiag, 2, "6"),
        INT(nProf, 2, "2"),
        {"profile[0]", 2, Kind::kInt, "17", profile(0)},
        {"profile[1]", 2, Kind::kInt, "65535", profile(1)},
        INT(eepError, 1, "1"),
        INT(eepDetected, 1, "2"),
        INT(eepWriteCount, 2, "4660"),
        INT(eepTimeOuts, 2, "7"),
        INT(eepCrossAccessReadCount, 2, "8"),
        INT(eepCrossAccessWriteCount, 2, "9"),
        INT(invalidTgmCount, 2, "10"),
        INT(invalidTgmCmd, 1, "192"),
        INT(invalidTgmSubCmd, 2, "92"),
    };
    CheckEveryPrefix(fixture, fields, Decode<DIAG_DATA>);
    // The vector has exactly as many entries as nProf announced and the payload held.
    EXPECT_EQ(Decode<DIAG_DATA>(fixture).value.profile.size(), 2u);
}

// Each group entry starts with a length byte: 0x0E (14) in group A covers 1 + 1 + 6 × 2 bytes,
// 0x04 in group B two words, 0x02 in group C one word.
Bytes RelyDataFixture() {
    return Hex(
        "0B 0A"                    // byte B 11, byte A 10
        "03 52 4C 20"              // name "RL " (unshaped)
        "01"                       // enabled
        "01 00 80 00 05 00 06 00"  // word 1, word 2 0x80, relay states 5, word 6
        "04 00 03 00 07 00"        // word 4, override mask 3, word 7
        "02"                       // group A: 2 entries
        "0E 01 02 03 00 04 00 05 00 06 00 07 00 FE FF"
        "0E 11 12 13 00 14 00 15 00 16 00 17 00 00 80"
        "01"  // group B: 1 entry
        "04 21 00 FF FF"
        "03"  // group C: 3 entries
        "02 31 00  02 32 00  02 33 00");
}

TEST(CatalogRecordFixture, RelyData) {
    using Rec = RELY_DATA;
    const Bytes fixture = RelyDataFixture();
    // byteB comes before byteA on the wire; each SKIP(1) below stands for an entry's length byte,
    // which is no field.
    const std::vector<Field<Rec>> fields = {
        INT(byteB, 1, "11"),
        INT(byteA, 1, "10"),
        TXT(name, 4, "RL ", nullptr),
        INT(enabled, 1, "1"),
        INT(word1, 2, "1"),
        INT(word2, 2, "128"),
        INT(relayStates, 2, "5"),
        INT(word6, 2, "6"),
        INT(word4, 2, "4"),
        INT(overrideMask, 2, "3"),
        INT(word7, 2, "7"),
        INT(groupACount, 1, "2"),
        SKIP(1),
        INT(groupA[0][0], 1, "1"),
        INT(groupA[0][1], 1, "2"),
        INT(groupA[0][2], 2, "3"),
        INT(groupA[0][3], 2, "4"),
        INT(groupA[0][4], 2, "5"),
        INT(groupA[0][5], 2, "6"),
        INT(groupA[0][6], 2, "7"),
        INT(groupA[0][7], 2, "-2"),
        SKIP(1),
        INT(groupA[1][0], 1, "17"),
        INT(groupA[1][1], 1, "18"),
        INT(groupA[1][2], 2, "19"),
        INT(groupA[1][3], 2, "20"),
        INT(groupA[1][4], 2, "21"),
        INT(groupA[1][5], 2, "22"),
        INT(groupA[1][6], 2, "23"),
        INT(groupA[1][7], 2, "-32768"),
        INT(groupBCount, 1, "1"),
        SKIP(1),
        INT(groupB[0][0], 2, "33"),
        INT(groupB[0][1], 2, "65535"),
        INT(groupCCount, 1, "3"),
        SKIP(1),
        INT(groupC[0], 2, "49"),
        SKIP(1),
        INT(groupC[1], 2, "50"),
        SKIP(1),
        INT(groupC[2], 2, "51"),
    };
    CheckEveryPrefix(fixture, fields, Decode<RELY_DATA>);
    const RELY_DATA d = Decode<RELY_DATA>(fixture).value;
    // Rows past groupACount (2) stay all zero, and so does groupC[3] past groupCCount (3).
    EXPECT_EQ(d.groupA[2], (std::array<int32_t, 8>{}));  // beyond the count
    EXPECT_EQ(d.groupC[3], 0u);
}

// Temperatures are in tenths: 0x00E9 is 233 for 23.3 and 0xFFF6 is -10 for -1.0; the twelve module
// state bytes are followed by three bytes with the SD card state in the middle.
Bytes StatDataFixture() {
    return Hex(
        "FE FF 01 00 07 00 03 00"              // error -2, word 1, system state 7, word 3
        "FF"                                   // lamp -1 (red)
        "40 E2 01 00 FF FF FF FF"              // operating time 123456, up time 0xFFFFFFFF
        "0A 00 0B 00 0C 00 0D 00 0E 00"        // TLoop, T1000, T100, T50, T10
        "E9 00 F6 FF"                          // temperatures 23.3, -1.0
        "02 03 04 13 06 07 08 09 0A 0B 0C 0D"  // module states
        "EE 22 EE"                             // skipped, SD card state 0x22, skipped
        "31 32 33 34 35 36 37");
}

TEST(CatalogRecordFixture, StatData) {
    using Rec = STAT_DATA;
    const Bytes fixture = StatDataFixture();
    // IoCardState() and FieldbusState() stand in the places of module bytes 3 and 9 and must show
    // those bytes, 0x13 (19) and 0x0B (11).
    const std::vector<Field<Rec>> fields = {
        INT(errorCode, 2, "-2"),
        INT(word1, 2, "1"),
        INT(systemState, 2, "7"),
        INT(word3, 2, "3"),
        INT(lamp, 1, "-1"),
        INT(operatingTime, 4, "123456"),
        INT(upTime, 4, "4294967295"),
        INT(loopTime, 2, "10"),
        INT(t1000, 2, "11"),
        INT(t100, 2, "12"),
        INT(t50, 2, "13"),
        INT(t10, 2, "14"),
        INT(temperature0, 2, "233"),
        INT(temperature1, 2, "-10"),
        INT(moduleStates[0], 1, "2"),
        INT(moduleStates[1], 1, "3"),
        INT(moduleStates[2], 1, "4"),
        INT(IoCardState(), 1, "19"),
        INT(moduleStates[4], 1, "6"),
        INT(moduleStates[5], 1, "7"),
        INT(moduleStates[6], 1, "8"),
        INT(moduleStates[7], 1, "9"),
        INT(moduleStates[8], 1, "10"),
        INT(FieldbusState(), 1, "11"),
        INT(moduleStates[10], 1, "12"),
        INT(moduleStates[11], 1, "13"),
        SKIP(1),
        INT(sdCardState, 1, "34"),
        SKIP(1),
        INT(moduleState13, 1, "49"),
        INT(csubState, 1, "50"),
        INT(dgrtState, 1, "51"),
        INT(lmtsState, 1, "52"),
        INT(moduleState17, 1, "53"),
        INT(lmuxState, 1, "54"),
        INT(moduleState19, 1, "55"),
    };
    CheckEveryPrefix(fixture, fields, Decode<STAT_DATA>);
}

// "A0 86 01 00" is 100000, "31 D4" is 0xD431 (54321), shown unsigned, and fwVers 0x0102 is 258.
Bytes CardDataFixture() {
    return Hex(
        "01 00 02 00 03 00 04 00"  // valu, filt, conv, oVal
        "01"                       // oValOk
        "C0 12 64 00 A0 86 01 00"  // chrIdx 4800, pt1.t 100, pt1.l 100000
        "05 06 07 08 01"           // stat, idExp, idFnd, idCal, calOk
        "FE FF FF FF"              // fixVal -2
        "FF FF"                    // offset 65535
        "00 00 00 80"              // appVal INT_MIN
        "09 0A 00 00 01 0B"        // appStat, phsIdx 10, mayMiss, calReq, errors
        "9C FF FF FF"              // altVal -100
        "0C 0D 00 40"              // altStat, cardType, diagBits 0x4000
        "39 30 31 D4"              // cardSerial 12345, calibrationSerial 54321
        "18 FC FF FF E8 03 00 00"  // limitLo -1000, limitHi 1000
        "0E 00 02 01 AA");         // raw2 14, fwVers 0x0102, last 0xAA
}

TEST(CatalogRecordFixture, CardData) {
    using Rec = CARD_DATA;
    const Bytes fixture = CardDataFixture();
    // pt1.t and pt1.l are members of a nested pt1, named with a dot; the expression in each macro
    // reaches them directly.
    const std::vector<Field<Rec>> fields = {
        INT(valu, 2, "1"),
        INT(filt, 2, "2"),
        INT(conv, 2, "3"),
        INT(oVal, 2, "4"),
        INT(oValOk, 1, "1"),
        INT(chrIdx, 2, "4800"),
        INT(pt1.t, 2, "100"),
        INT(pt1.l, 4, "100000"),
        INT(stat, 1, "5"),
        INT(idExp, 1, "6"),
        INT(idFnd, 1, "7"),
        INT(idCal, 1, "8"),
        INT(calOk, 1, "1"),
        INT(fixVal, 4, "-2"),
        INT(offset, 2, "65535"),
        INT(appVal, 4, "-2147483648"),
        INT(appStat, 1, "9"),
        INT(phsIdx, 2, "10"),
        INT(mayMiss, 1, "0"),
        INT(calReq, 1, "1"),
        INT(errors, 1, "11"),
        INT(altVal, 4, "-100"),
        INT(altStat, 1, "12"),
        INT(cardType, 1, "13"),
        INT(diagBits, 2, "16384"),
        INT(cardSerial, 2, "12345"),
        INT(calibrationSerial, 2, "54321"),
        INT(limitLo, 4, "-1000"),
        INT(limitHi, 4, "1000"),
        INT(raw2, 2, "14"),
        INT(fwVers, 2, "258"),
        INT(last, 1, "170"),
    };
    CheckEveryPrefix(fixture, fields, Decode<CARD_DATA>);
}

// BlockSize "00 02" is 512, OCR "00 80 FF C0" is 0xC0FF8000 (3237969920) and IFC "AA 01 00 00" is
// 426; CID and CSD are counted byte strings.
Bytes SdciDataFixture() {
    return Hex(
        "0C"                       // Status
        "00 02"                    // BlockSize 512
        "00 00 00 F0"              // BlockCount 0xF0000000
        "09"                       // BlockShift
        "00 80 FF C0"              // OCR 0xC0FF8000
        "03 AA BB CC"              // CID
        "02 01 02"                 // CSD
        "AA 01 00 00"              // IFC 426
        "01 02 00"                 // IsV200, IsSDHC (non-zero), CacheEnabled
        "10 00 00 00 FF FF FF FF"  // CacheBlock 16, CacheBlockRequest 0xFFFFFFFF
        "01 00 02 00 03 00 04 00");
}

TEST(CatalogRecordFixture, SdciData) {
    using Rec = SDCI_DATA;
    const Bytes fixture = SdciDataFixture();
    // ByteCapacity takes no wire bytes: it is BlockCount × BlockSize, 4026531840 × 512 =
    // 2061584302080. IsSDHC's byte 02 shows as 1, so the flag fields come out as 0 or 1.
    const std::vector<Field<Rec>> fields = {
        INT(Status, 1, "12"),
        INT(BlockSize, 2, "512"),
        INT(BlockCount, 4, "4026531840"),
        INT(ByteCapacity, 0, "2061584302080"),  // complete with BlockCount
        INT(BlockShift, 1, "9"),
        INT(OCR, 4, "3237969920"),
        TXT(CID, 4, Hex("AA BB CC"), nullptr),
        TXT(CSD, 3, Hex("01 02"), nullptr),
        INT(IFC, 4, "426"),
        INT(IsV200, 1, "1"),
        INT(IsSDHC, 1, "1"),
        INT(CacheEnabled, 1, "0"),
        INT(CacheBlock, 4, "16"),
        INT(CacheBlockRequest, 4, "4294967295"),
        INT(RdCount, 2, "1"),
        INT(WrCount, 2, "2"),
        INT(RdErrorCount, 2, "3"),
        INT(WrErrorCount, 2, "4"),
    };
    CheckEveryPrefix(fixture, fields, Decode<SDCI_DATA>);
}

// blkSize 0x0200 is 512, pBlks 0x0F00 is 3840, dBlkPtr0 0x0110 is 272 and dBlks 0x0EF0 is 3824;
// every pointer and count after the 2-byte fields is 4 bytes.
Bytes PartitionStateFixture() {
    return Hex(
        "0A"                                         // stat
        "00 02 01 00 10 00 80 00 05 00 06 00 07 00"  // blkSize .. cacheIdx
        "00 01 00 00 FF 0F 00 00 00 0F 00 00"        // pBlkPtr0 256, pBlkPtr1 4095, pBlks 3840
        "10 01 00 00 FF 0F 00 00 F0 0E 00 00"        // dBlkPtr0 272, dBlkPtr1 4095, dBlks 3824
        "20 00 00 00 01 01 00 00 02 01 00 00"        // dBlksUsed 32, idxBlkPtr 257, cfgBlkPtr 258
        "03 01 00 00 30 01 00 00 40 00 00 00"        // rolBlkPtr 259, nxtBlk 304, nxtIdx 64
        "00 00 00 80 78 56 34 12 20 00 00 00");      // rolCnt 2^31, wrCnt, recSize 32
}

TEST(CatalogRecordFixture, PartitionState) {
    using Rec = mzt::link::PartitionState;
    const Bytes fixture = PartitionStateFixture();
    const std::vector<Field<Rec>> fields = {
        INT(stat, 1, "10"),         INT(blkSize, 2, "512"),       INT(cfgBlks, 2, "1"),
        INT(cfgEntrySize, 2, "16"), INT(cfgMaxEntries, 2, "128"), INT(cfgSignalsCnt, 2, "5"),
        INT(signalIdx, 2, "6"),     INT(cacheIdx, 2, "7"),        INT(pBlkPtr0, 4, "256"),
        INT(pBlkPtr1, 4, "4095"),   INT(pBlks, 4, "3840"),        INT(dBlkPtr0, 4, "272"),
        INT(dBlkPtr1, 4, "4095"),   INT(dBlks, 4, "3824"),        INT(dBlksUsed, 4, "32"),
        INT(idxBlkPtr, 4, "257"),   INT(cfgBlkPtr, 4, "258"),     INT(rolBlkPtr, 4, "259"),
        INT(nxtBlk, 4, "304"),      INT(nxtIdx, 4, "64"),         INT(rolCnt, 4, "2147483648"),
        INT(wrCnt, 4, "305419896"), INT(recSize, 4, "32"),
    };
    CheckEveryPrefix(fixture, fields, Decode<mzt::link::PartitionState>);
}

// 512 data bytes with a pattern that is easy to recognise.
Bytes BlockPattern(size_t n, uint8_t seed) {
    // Byte i is (7i + seed) mod 256; 7 is odd, so every 256 bytes run through all 256 values once,
    // and 512 bytes hold each value twice.
    Bytes b(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    }
    return b;
}

Bytes SdcBlockFixture() {
    // A whole block is 516 bytes: a 2-byte length code of 512, the data, and a 2-byte check of
    // 0x1234.
    const Bytes data = BlockPattern(512, 3);
    return Hex("00 02") + data + Hex("34 12");
}

TEST(CatalogRecordFixture, SdcBlock) {
    using Rec = SDC_BLOCK;
    const Bytes data = BlockPattern(512, 3);
    const Bytes fixture = SdcBlockFixture();
    const std::vector<Field<Rec>> fields = {
        INT(lengthCode, 2, "512"),
        FIX(data, 512, data, nullptr),
        INT(check, 2, "4660"),
    };
    CheckEveryPrefix(fixture, fields, Decode<SDC_BLOCK>);
    // The whole block reports the declared answer size.
    EXPECT_EQ(DecodeSdcBlock(fixture).answerSize, SDC_BLOCK::kAnswerSize);
}

Bytes SdcdDataFixture() {
    // Four 32-byte name slots padded with zero bytes, 0xFF bytes, all 0xFF and spaces, then an
    // 8-byte field, four 4-byte values and 360 more bytes: 512 in all.
    const Bytes rest = BlockPattern(360, 9);
    return Hex("4B 53 44") + Bytes(29, '\0')                     // "KSD"
           + Hex("20 20 50 75 6D 70 00 00") + Bytes(24, '\xFF')  // "  Pump"
           + Bytes(32, '\xFF')                                   // nothing
           + Hex("41 20 42") + Bytes(29, ' ')                    // "A B"
           + Hex("01 02 03 04 05 06 07 08")                      // 8-byte field
           + Hex("FF FF FF FF 01 00 00 00 00 00 00 80 10 27 00 00") + rest;
}

TEST(CatalogRecordFixture, SdcdData) {
    using Rec = SDCD_DATA;
    const Bytes rest = BlockPattern(360, 9);
    const Bytes fixture = SdcdDataFixture();
    // Under kPadded the slot of only 0xFF bytes becomes "", "  Pump" loses its zero and 0xFF
    // padding and its leading spaces, and "A B" loses its 29 trailing spaces.
    const std::vector<Field<Rec>> fields = {
        FIX(names[0], 32, "KSD", kPadded),
        FIX(names[1], 32, "Pump", kPadded),
        FIX(names[2], 32, "", kPadded),
        FIX(names[3], 32, "A B", kPadded),
        FIX(field8, 8, Hex("01 02 03 04 05 06 07 08"), nullptr),
        INT(values[0], 4, "-1"),
        INT(values[1], 4, "1"),
        INT(values[2], 4, "-2147483648"),
        INT(values[3], 4, "10000"),
        FIX(rest, 360, rest, nullptr),
    };
    CheckEveryPrefix(fixture, fields, Decode<SDCD_DATA>);
}

Bytes DgrtDataFixture() {
    // Each entry is 30 bytes as the header says: three 1-byte fields, six 4-byte fields (27 bytes)
    // and three unused bytes, which the SKIP(3) entries cover.
    return Hex(
        "02 00 01 1E"              // count 2, running, entry size 30
        "01 01 00"                 // typ pulse, ok, flag
        "FF FF FF FF 01 00 00 00"  // value 0x1FFFFFFFF
        "0A 00 00 00"              // weight 10
        "00 00 00 80 01 00 00 00"  // PrmL 0x80000000, PrmH 1
        "05 00 00 00"              // SubC 5
        "EE EE EE"                 // rest of the 30-byte entry
        "02 00 07"
        "10 00 00 00 00 00 00 00"
        "01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"
        "EE EE EE");
}

TEST(CatalogRecordFixture, DgrtData) {
    using Rec = DGRT_DATA;
    const Bytes fixture = DgrtDataFixture();
    const std::vector<Field<Rec>> fields = {
        INT(count, 2, "2"),
        INT(running, 1, "1"),
        INT(entrySize, 1, "30"),
        INT(entries[0].typ, 1, "1"),
        INT(entries[0].ok, 1, "1"),
        INT(entries[0].flag, 1, "0"),
        INT(entries[0].valueLow, 4, "4294967295"),
        INT(entries[0].valueHigh, 4, "1"),
        INT(entries[0].weight, 4, "10"),
        INT(entries[0].PrmL, 4, "2147483648"),
        INT(entries[0].PrmH, 4, "1"),
        INT(entries[0].SubC, 4, "5"),
        SKIP(3),
        INT(entries[1].typ, 1, "2"),
        INT(entries[1].ok, 1, "0"),
        INT(entries[1].flag, 1, "7"),
        INT(entries[1].valueLow, 4, "16"),
        INT(entries[1].valueHigh, 4, "0"),
        INT(entries[1].weight, 4, "1"),
        INT(entries[1].PrmL, 4, "2"),
        INT(entries[1].PrmH, 4, "3"),
        INT(entries[1].SubC, 4, "4"),
        SKIP(3),
    };
    CheckEveryPrefix(fixture, fields, Decode<DGRT_DATA>);
    const DGRT_DATA d = Decode<DGRT_DATA>(fixture).value;
    // Value() puts valueHigh above valueLow: 1 << 32 | 0xFFFFFFFF is 0x1FFFFFFFF.
    EXPECT_EQ(d.entries[0].Value(), 0x1FFFFFFFFull);
    // Entries past count stay default.
    EXPECT_EQ(d.entries[2], DGRT_ENTRY{});
}

Bytes LmtsDataFixture() {
    // The 9-byte header ends with notifications "01 80 00 00", 0x8001 (32769); channel 0's typ FF
    // is signed -1 and its label is counted: length 9, then 9 bytes.
    return Hex(
        "02 00 10 00 01 01 80 00 00"           // count 2, second count 16, running, notifications
                                               // channel 0
        "FF"                                   // typ -1
        "00 00 01 40"                          // src 0x40010000
        "9C FF FF FF E8 03 00 00 0A 00 00 00"  // value -100, limitA 1000, hystA 10
        "DE 03 00 00 F2 03 00 00"              // a0 990, a1 1010
        "18 FC FF FF 05 00 00 00"              // limitB -1000, hystB 5
        "13 FC FF FF 1D FC FF FF"              // b0 -1005, b1 -995
        "03 00 64 00 0A 00 FF FF"              // count 3, max 100, inc 10, dec 65535
        "40"                                   // diagnosis
        "09 20 20 50 75 6D 70 00 00 FF"        // label "  Pump\0\0\xFF"
        // channel 1
        "03 FF FF FF FF"  // typ 3, src 0xFFFFFFFF
        "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        "00 00 64 00 0A 00 0A 00 00"
        "00");  // empty label
}

TEST(CatalogRecordFixture, LmtsData) {
    using Rec = LMTS_DATA;
    const Bytes fixture = LmtsDataFixture();
    // Channel 1 shows that fields after a zero src still decode in place: value 1, then zeros,
    // then max 100, inc 10 and dec 10.
    std::vector<Field<Rec>> fields = {
        INT(count, 2, "2"),
        INT(secondCount, 2, "16"),
        INT(running, 1, "1"),
        INT(notifications, 4, "32769"),
        INT(channels[0].typ, 1, "-1"),
        INT(channels[0].src, 4, "1073807360"),
        INT(channels[0].value, 4, "-100"),
        INT(channels[0].limitA, 4, "1000"),
        INT(channels[0].hystA, 4, "10"),
        INT(channels[0].a0, 4, "990"),
        INT(channels[0].a1, 4, "1010"),
        INT(channels[0].limitB, 4, "-1000"),
        INT(channels[0].hystB, 4, "5"),
        INT(channels[0].b0, 4, "-1005"),
        INT(channels[0].b1, 4, "-995"),
        INT(channels[0].count, 2, "3"),
        INT(channels[0].max, 2, "100"),
        INT(channels[0].inc, 2, "10"),
        INT(channels[0].dec, 2, "65535"),
        INT(channels[0].diagnosis, 1, "64"),
        TXT(channels[0].label, 10, "Pump", kPadded),
        INT(channels[1].typ, 1, "3"),
        INT(channels[1].src, 4, "4294967295"),
        INT(channels[1].value, 4, "1"),
        INT(channels[1].limitA, 4, "0"),
        INT(channels[1].hystA, 4, "0"),
        INT(channels[1].a0, 4, "0"),
        INT(channels[1].a1, 4, "0"),
        INT(channels[1].limitB, 4, "0"),
        INT(channels[1].hystB, 4, "0"),
        INT(channels[1].b0, 4, "0"),
        INT(channels[1].b1, 4, "0"),
        INT(channels[1].count, 2, "0"),
        INT(channels[1].max, 2, "100"),
        INT(channels[1].inc, 2, "10"),
        INT(channels[1].dec, 2, "10"),
        INT(channels[1].diagnosis, 1, "0"),
        TXT(channels[1].label, 1, "", kPadded),
    };
    CheckEveryPrefix(fixture, fields, Decode<LMTS_DATA>);
    // Channels past count (2) stay default.
    EXPECT_EQ(Decode<LMTS_DATA>(fixture).value.channels[2], LMTS_CNL{});
}

Bytes LmuxDataFixture() {
    // Each channel is 15 bytes of fixed fields, then a counted label; "A0 8C" is 0x8CA0 (36000),
    // and channel 1's length byte 0x20 announces 32 label bytes.
    return Hex("02 00 00 34 12"  // count 2, not running, word 0x1234
                                 // channel 0
               "A5 FF FF 0F 00 07 00 A0 8C 01 00 64 00 01 00"
               "03 47 57 31"  // "GW1"
               // channel 1
               "00 02 00 00 00 02 00 00 00 00 00 00 00 00 00"
               "20 4C 32") +
           Bytes(30, '\0');  // "L2" padded with zero bytes to 32
}

TEST(CatalogRecordFixture, LmuxData) {
    using Rec = LMUX_DATA;
    const Bytes fixture = LmuxDataFixture();
    // Channel 1's label width is 33, its length byte and 32 bytes, and kPadded drops the 30 zero
    // bytes to leave "L2".
    const std::vector<Field<Rec>> fields = {
        INT(count, 2, "2"),
        INT(running, 1, "0"),
        INT(word, 2, "4660"),
        INT(channels[0].state, 1, "165"),
        INT(channels[0].typ, 2, "-1"),
        INT(channels[0].prio, 2, "15"),
        INT(channels[0].rel, 2, "7"),
        INT(channels[0].relT1, 2, "36000"),
        INT(channels[0].relT2, 2, "1"),
        INT(channels[0].relCnt, 2, "100"),
        INT(channels[0].ready, 2, "1"),
        TXT(channels[0].label, 4, "GW1", kPadded),
        INT(channels[1].state, 1, "0"),
        INT(channels[1].typ, 2, "2"),
        INT(channels[1].prio, 2, "0"),
        INT(channels[1].rel, 2, "2"),
        INT(channels[1].relT1, 2, "0"),
        INT(channels[1].relT2, 2, "0"),
        INT(channels[1].relCnt, 2, "0"),
        INT(channels[1].ready, 2, "0"),
        TXT(channels[1].label, 33, "L2", kPadded),
    };
    CheckEveryPrefix(fixture, fields, Decode<LMUX_DATA>);
}

// --- replies: a short answer is never a value ---------------------------------

struct ShortCase {
    const char* record;
    Bytes fixture;  // one whole record, no byte more
    // The reply for a transaction result and payload, and whether it holds
    // the zero record.
    std::function<std::pair<ReadStatus, bool>(int, std::string_view)> reply;
};

// The reply decodes the payload with ReplyOf and reports its read status and whether Record()
// equals a default R.
template <class R>
ShortCase Case(const char* record, Bytes fixture) {
    return {record, std::move(fixture), [](int result, std::string_view payload) {
                const Reply<R> r = ReplyOf<R>(result, payload);
                // Comparing with R{} tells "no values" apart from "values", which only works
                // because each fixture differs from the default record.
                return std::make_pair(r.read, r.Record() == R{});
            }};
}

TEST(CatalogRecordReply, EveryRecordCutOneByteShortIsAShortAnswerWithNoValues) {
    const std::vector<ShortCase> cases = {
        Case<PARM_DATA>("PARM_DATA", ParmDataFixture()),
        Case<CHAR_DATA>("CHAR_DATA", CharDataFixture()),
        Case<ERRO_DATA>("ERRO_DATA", ErroDataFixture()),
        Case<SYST_DATA>("SYST_DATA", SystDataFixture()),
        Case<DIAG_DATA>("DIAG_DATA", DiagDataFixture()),
        Case<RELY_DATA>("RELY_DATA", RelyDataFixture()),
        Case<STAT_DATA>("STAT_DATA", StatDataFixture()),
        Case<CARD_DATA>("CARD_DATA", CardDataFixture()),
        Case<SDCI_DATA>("SDCI_DATA", SdciDataFixture()),
        Case<mzt::link::PartitionState>("PartitionState", PartitionStateFixture()),
        Case<SDC_BLOCK>("SDC_BLOCK", SdcBlockFixture()),
        Case<SDCD_DATA>("SDCD_DATA", SdcdDataFixture()),
        Case<DGRT_DATA>("DGRT_DATA", DgrtDataFixture()),
        Case<LMTS_DATA>("LMTS_DATA", LmtsDataFixture()),
        Case<LMUX_DATA>("LMUX_DATA", LmuxDataFixture()),
        Case<PIN_STATE>("PIN_STATE", Hex("34 12 02 00")),
        Case<INPUT_STATE>("INPUT_STATE", Hex("01 00 00 01")),
        Case<FBUS_ENABLE>("FBUS_ENABLE", Hex("01")),
        Case<FBUS_IDENTITY>("FBUS_IDENTITY", Hex("01 03 00 45 00")),
        Case<SDC_LOGCFG>("SDC_LOGCFG", Hex("00 00 01 40 03 00")),
        Case<PARM_HELD>("PARM_HELD", Hex("88 FF FF FF")),
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.record);
        // n is the whole record's size, which the reply must report as both got and need.
        const size_t n = c.fixture.size();
        const auto [whole, wholeIsZero] = c.reply(kOdiOk, c.fixture);
        EXPECT_TRUE(whole.Ok());
        EXPECT_FALSE(wholeIsZero);  // the fixtures hold values that show
        EXPECT_EQ(whole.got, n);
        EXPECT_EQ(whole.need, n);

        // One byte short of whole is the smallest cut; the result becomes kShortAnswer and the
        // record stays default, for the 4-byte PIN_STATE with the text "short answer (3 of 4
        // bytes)".
        const auto [cut, cutIsZero] = c.reply(kOdiOk, std::string_view(c.fixture).substr(0, n - 1));
        EXPECT_TRUE(cut.Short());
        EXPECT_EQ(cut.result, kShortAnswer);
        EXPECT_TRUE(cutIsZero);
        EXPECT_EQ(ShortAnswerText(cut), "short answer (" + std::to_string(n - 1) + " of " +
                                            std::to_string(n) + " bytes)");

        // A refused transaction keeps its own result and gives no values
        // either, whatever bytes came with it.
        const auto [refused, refusedIsZero] = c.reply(kOdiRefused, c.fixture);
        // The refused result passes through as it came, not as kShortAnswer, though the bytes
        // would make a whole record.
        EXPECT_EQ(refused.result, kOdiRefused);
        EXPECT_TRUE(refusedIsZero);
    }
}

TEST(CatalogRecordReply, LastFieldsDeclaredOptionalMayBeMissingButNotCut) {
    // INPUT_STATE: the second flag may be missing (then false); the first may not.
    struct Case {
        const char* payload;
        bool ok;
        bool tracksOk;
        bool directionKnown;
    };
    // Four bytes are whole; two bytes are allowed, with directionKnown false; three bytes cut the
    // second flag and one or none cut the first, and all three fail.
    for (const Case& c : {Case{"01 00 01 00", true, true, true}, Case{"01 00", true, true, false},
                          Case{"01 00 01", false, false, false}, Case{"01", false, false, false},
                          Case{"", false, false, false}}) {
        SCOPED_TRACE(c.payload);
        const Reply<INPUT_STATE> r = ReplyOf<INPUT_STATE>(kOdiOk, Hex(c.payload));
        EXPECT_EQ(r.Ok(), c.ok);
        EXPECT_EQ(r.tracksOk, c.tracksOk);
        EXPECT_EQ(r.directionKnown, c.directionKnown);
    }
    // The minimum counts both flags, though two bytes are accepted as a reply.
    EXPECT_EQ(MinimumSize<INPUT_STATE>(), 4u);
}

TEST(CatalogRecordReply, CountsNeverDriveMoreWorkThanThePayloadHolds) {
    // 65535 profile values announced, two arrived: two are taken, and the
    // record says how many bytes the announced count would have needed.
    const Decoded<DIAG_DATA> diag =
        Decode<DIAG_DATA>(Hex("01 00 02 00 03 00 04 00 05 00 06 00  FF FF  11 00 22 00"));
    EXPECT_FALSE(diag.whole);
    EXPECT_EQ(diag.value.nProf, 65535u);
    EXPECT_EQ(diag.value.profile, (std::vector<uint32_t>{0x11, 0x22}));
    // need is 14 header bytes (six words and the count) plus 2 × 65535 for the profiles plus the
    // 15 trailing bytes: 1 + 1 + 4 × 2 + 2 + 1 + 2.
    EXPECT_EQ(diag.need, 14u + 2u * 65535u + 15u);

    // 65535 points in use, a table of two: the range covers those two only
    // (points beyond the table must not count as (0, 0)).
    CHAR_DATA line;
    // The count says 65535 but the table holds only the points (5, 7) and (10, 9), so the range is
    // x 5..10, y 7..9.
    line.pointsInUse = 65535;
    line.currentPoints = Hex("05 00 00 00 07 00 00 00  0A 00 00 00 09 00 00 00");
    EXPECT_EQ(CharPointRange(line), (CharRange{5, 10, 7, 9}));

    // 255 relay entries announced after a header with an empty name, and
    // none sent; 16 limitator channels announced, none sent.
    const Decoded<RELY_DATA> relay = Decode<RELY_DATA>(Bytes(18, '\0') + Hex("FF"));
    EXPECT_FALSE(relay.whole);
    EXPECT_EQ(relay.need, 18u + 1u + 255u + 2u);  // a length byte per entry, two group counts
    // The 9-byte header announces 16 channels, and need counts each channel at its minimum size
    // since no length of it arrived.
    const Decoded<LMTS_DATA> lmts = Decode<LMTS_DATA>(Hex("10 00 00 00 00 00 00 00 00"));
    EXPECT_FALSE(lmts.whole);
    EXPECT_EQ(lmts.need, 9u + 16u * MinimumSize<LMTS_CNL>());
}

TEST(CatalogRecordValues, FieldNamesFollowTheDeclarationInWireOrder) {
    CARD_DATA card;
    card.pt1.l = 7;
    card.limitLo = -3;
    // FieldValues gives one entry per field in wire order, 32 for CARD_DATA, the same fields the
    // CardData fixture test lists.
    const std::vector<FieldValue> values = FieldValues(card);
    ASSERT_EQ(values.size(), 32u);
    EXPECT_EQ(values[6].name, "pt1.t");
    EXPECT_EQ(values[7].name, "pt1.l");
    EXPECT_EQ(values[7].Display(), "7");
    EXPECT_EQ(values[31].name, "last");
    EXPECT_EQ(FindField(values, "limitLo")->Display(), "-3");
    // An unknown name gives a null pointer, not an empty value.
    EXPECT_EQ(FindField(values, "nothing"), nullptr);

    // Texts as kept, byte fields in hexadecimal, a 64-bit field whole.
    SYST_DATA s;
    s.optionBits = 0x90ABCDEF12345678ull;
    s.nickname = "N k";
    SDCI_DATA i;
    i.CID = Hex("AA 0B");
    // The 64-bit field shows whole in decimal, not split into the halves the fixture test used.
    EXPECT_EQ(FindField(FieldValues(s), "optionBits")->Display(), "10424652189165442680");
    EXPECT_EQ(FindField(FieldValues(s), "nickname")->Display(), "N k");
    // Byte strings show as hexadecimal with no separators: "AA 0B" becomes "AA0B".
    EXPECT_EQ(FindField(FieldValues(i), "CID")->Display(), "AA0B");
}

}  // namespace
