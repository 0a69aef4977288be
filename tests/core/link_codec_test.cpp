/*
 * Tests the payload codec and the Intel HEX record helpers. PlReader takes little-endian integers,
 * counted text, fixed fields and doubles from a byte string and clears itself when too few bytes
 * remain, while the PlPut functions append the same shapes. The text helpers trim, pad, fit and
 * clean labels, and the hex helpers dump and parse hex text. The IntelHex cases decode lines into
 * count, address, type and an error code, and encode records that decode back.
 */
#include <gtest/gtest.h>

#include "link/IntelHex.h"
#include "link/Payload.h"
#include "tests/support/Frames.h"

using namespace mzt::link;
using mzt::test::Hex;

TEST(PayloadCodec, TakesIntegersLittleEndianAndRunsShortToZero) {
    // 34 12 reads as 0x1234, FF as one signed byte is -1, 80 is -128, and FE FF is -2.
    const std::string data = Hex("34 12 78 56 34 12 FF 80 FE FF FF FF");
    PlReader r(data);
    EXPECT_EQ(r.PlGetUInt(2), 0x1234u);
    EXPECT_EQ(r.PlGetUInt(4), 0x12345678u);
    EXPECT_EQ(r.PlGetInt(1), -1);
    EXPECT_EQ(r.PlGetInt(1), -128);
    EXPECT_EQ(r.PlGetInt(2), -2);
    EXPECT_EQ(r.PlGetInt(4), 0);  // only 2 bytes left: cleared
    EXPECT_TRUE(r.Empty());
    // Once cleared, the reader gives empty text as well.
    EXPECT_EQ(r.PlGetText(), "");
}

TEST(PayloadCodec, ShortIntegerClearsSoFollowingTextIsEmpty) {
    const std::string one = Hex("34");
    PlReader r(one);
    // One byte cannot fill a two-byte read, so it returns 0 and consumes the rest.
    EXPECT_EQ(r.PlGetUInt(2), 0u);
    EXPECT_TRUE(r.Empty());
    EXPECT_EQ(r.PlGetText(), "");
}

TEST(PayloadCodec, CountedTextAndFixedFieldsTakeWhatIsThere) {
    // The count byte says 5 but only three bytes follow, and text takes those three.
    const std::string data = Hex("05 41 42 43");
    PlReader r(data);
    EXPECT_EQ(r.PlGetText(), "ABC");
    const std::string fixed = Hex("01 02");
    PlReader f(fixed);
    // Asking five bytes with two there returns the two, so the next fixed read gets nothing.
    EXPECT_EQ(f.PlGetFixed(5), Hex("01 02"));
    EXPECT_EQ(f.PlGetFixed(1), "");
}

TEST(PayloadCodec, DoubleRoundTripsLeastSignificantFirst) {
    Bytes out;
    PlPutDouble(out, 1.0);
    // 1.0 as a double is 0x3FF0000000000000, written low byte first.
    EXPECT_EQ(out, Hex("00 00 00 00 00 00 F0 3F"));
    PlReader r(out);
    EXPECT_EQ(r.PlGetDouble(), 1.0);
}

TEST(PayloadCodec, AppendsFields) {
    Bytes out;
    // Values wider than the field keep only their low bytes: 0x1AB gives AB, 0x12345 gives 45 23.
    PlPutByte(out, 0x1AB);
    PlPutWord(out, 0x12345);
    PlPutLong(out, 0xA1B2C3D4);
    PlPutText(out, "Hi");
    EXPECT_EQ(out, Hex("AB 45 23 D4 C3 B2 A1 02 48 69"));
    Bytes longText;
    PlPutText(longText, std::string(300, 'x'));
    // 300 characters are cut to 255 so the count byte holds; 1 + 255 = 256.
    ASSERT_EQ(longText.size(), 256u);
    EXPECT_EQ(static_cast<uint8_t>(longText[0]), 255);
}

TEST(PayloadCodec, TextShaping) {
    struct Case {
        std::string got;
        std::string want;
    };
    // PlPadTo never cuts, PlFit cuts or pads to exactly the width, and bytes outside the given
    // range become spaces.
    const Case cases[] = {
        {PlTrimRight("  ab  "), "  ab"},
        {PlTrimLeft("  ab  "), "ab  "},
        {PlTrimRight("   "), ""},
        {PlRemoveByte(Hex("41 FF 42 FF"), 0xFF), "AB"},
        {PlReplaceOutside(Hex("41 07 FF 42"), 32, 254, ' '), "A  B"},
        {PlPadTo("ab", 4, '.'), "ab.."},
        {PlPadTo("abcdef", 4, '.'), "abcdef"},
        {PlFit("abcdef", 4, '.'), "abcd"},
        {PlFit("a", 1, '.'), "a"},
        {PlFit("", 1, '.'), "."},
        {PlNetworkText(Hex("41 00 80 7F")), Hex("41 20 20 7F")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(PayloadCodec, TextFieldShapes) {
    const std::string plain = Hex("04 41 42 20 20");
    PlReader p(plain);
    // The count byte takes four bytes and trailing spaces are trimmed.
    EXPECT_EQ(PlPlainLabel(p), "AB");
    const std::string cleaned = Hex("05 20 41 07 42 20");
    PlReader c(cleaned);
    // The control byte 07 turns into a space and the edge spaces are trimmed, leaving A B.
    EXPECT_EQ(PlCleanedLabel(c), "A B");
    const std::string padded = Hex("20 41 00 FF 42 00 00 00 99");
    PlReader n(padded);
    // The width of 8 consumes exactly eight bytes, which yield AB, so the next read gets 0x99.
    EXPECT_EQ(PlPaddedName(n, 8), "AB");
    EXPECT_EQ(n.PlGetUInt(1), 0x99u);
    Bytes out;
    // The width becomes the count byte, and the name is cut to it or padded with zeros.
    PlPutPaddedName(out, "ABCDE", 4);
    EXPECT_EQ(out, Hex("04 41 42 43 44"));
    out.clear();
    PlPutPaddedName(out, "AB", 4);
    EXPECT_EQ(out, Hex("04 41 42 00 00"));
}

TEST(PayloadCodec, HexHelpers) {
    EXPECT_EQ(PlHexDump(Hex("00 AB 7f")), "00AB7F");
    EXPECT_EQ(PlFromHex("0000"), Hex("00 00"));
    // A trailing odd digit is dropped.
    EXPECT_EQ(PlFromHex("ABC"), Hex("AB"));
    struct Case {
        const char* text;
        uint32_t value;
    };
    // A $, 0x or 0X prefix is optional, and a bad digit or no digits gives 0.
    const Case cases[] = {{"$1F", 31}, {"0x1f", 31}, {"0X1F", 31}, {"1F", 31},
                          {"1G", 0},   {"", 0},      {"$", 0},     {"FFFFFFFF", 0xFFFFFFFF}};
    for (const Case& c : cases) {
        EXPECT_EQ(PlHexValue(c.text), c.value) << c.text;
    }
}

TEST(IntelHex, DecodesTableOfLines) {
    struct Case {
        const char* line;
        int error;
        int count, address, type;
    };
    // Spaces and lowercase digits are accepted, and every failing line reports its own error code
    // with count, address and type of -1.
    const Case cases[] = {
        {":00000001FF", 0, 0, 0, 1},
        {": 00 0000 01 FF", 0, 0, 0, 1},
        {":00000001ff", 0, 0, 0, 1},
        {":0000000100", 405, -1, -1, -1},
        {":02000000AA54", 406, -1, -1, -1},
        {"00000001FF", 401, -1, -1, -1},
        {"X0000000100", 402, -1, -1, -1},
        {":0000000100F", 403, -1, -1, -1},
        {":00000001FG", 404, -1, -1, -1},
        {":021234000102B5", 0, 2, 0x1234, 0},
        {"", 401, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const HexRecord r = HexRecordDecode(c.line);
        EXPECT_EQ(r.error, c.error) << c.line;
        EXPECT_EQ(r.count, c.count) << c.line;
        EXPECT_EQ(r.address, c.address) << c.line;
        EXPECT_EQ(r.type, c.type) << c.line;
    }
    // Rest holds the data bytes plus checksum B5: 02+12+34+00+01+02 is 0x4B, and 0x100 - 0x4B =
    // 0xB5.
    EXPECT_EQ(HexRecordDecode(":021234000102B5").rest, Hex("01 02 B5"));
}

TEST(IntelHex, EncodesRecords) {
    EXPECT_EQ(HexEndRecord(), ":00000001FF");
    EXPECT_EQ(HexAddressRecord(0x10000, 0), ":080000080000010000000000EF");
    // Only the low 16 bits of 0x51234 land in the line, as 1234.
    EXPECT_EQ(HexRecordEncode(0x51234, 0, Hex("01 02")), ":021234000102B5");
    EXPECT_EQ(HexBytesText(Hex("01 AB")), "(002) 01 AB");
    EXPECT_EQ(HexBytesText(""), "(000)");
    // Every encoded line decodes back to its fields.
    const std::string data = Hex("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    const HexRecord r = HexRecordDecode(HexRecordEncode(0xBEEF, 0, data));
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.address, 0xBEEF);
    // Only the data prefix is compared because rest also carries the checksum.
    EXPECT_EQ(r.rest.substr(0, data.size()), data);
}

TEST(IntelHex, TheCountByteBoundsARecord) {
    // 255 data bytes fit the count byte; 256 would wrap it to 0 and make a
    // line that decodes as something else, so no line is made.
    for (size_t n : {size_t{0}, size_t{1}, size_t{255}}) {
        const std::string data(n, '\x5A');
        const HexRecord r = HexRecordDecode(HexRecordEncode(0x1234, 0, data));
        EXPECT_EQ(r.error, 0) << n;
        EXPECT_EQ(r.count, static_cast<int>(n));
        EXPECT_EQ(r.rest.substr(0, n), data);
    }
    for (size_t n : {size_t{256}, size_t{257}, size_t{511}, size_t{70000}}) {
        // Data past 255 bytes yields an empty string rather than a line.
        EXPECT_EQ(HexRecordEncode(0x1234, 0, std::string(n, '\x5A')), "") << n;
    }
}
