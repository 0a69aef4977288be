#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/Odi.h"
#include "link/ScriptedTransport.h"
#include "tests/support/Frames.h"

using namespace mzt::link;
using mzt::test::Hex;
using mzt::test::ResponseFrame;

namespace {

// A link over the scripted transport, opened and connected, with a fixed
// tick of 1234067 ms and the COM log captured.
struct LinkFixture {
    ScriptedTransport wire;
    Odi odi{&wire};
    std::vector<std::string> log;
    int linkLostCalls = 0;
    uint32_t tick = 1234067;

    LinkFixture() {
        wire.bridges = {{"Kestrane Controller", "AB123456"}};
        odi.SetTickSource([this] { return tick; });
        odi.SetLogSink([this](const std::string& line) { log.push_back(line); });
        odi.SetLinkLostHandler([this](bool connected) {
            EXPECT_FALSE(connected);
            ++linkLostCalls;
        });
        odi.OdiInit(500);
        EXPECT_TRUE(odi.OdiOpen("AB123456"));
        odi.SetConnected(true);
        odi.SetComLog(true);
    }
};

}  // namespace

TEST(FrameBuilding, ProbeFrameAndChecksum) {
    EXPECT_EQ(OdiBuildFrame(0x00, 0x0000, {}), Hex("FB 08 00 00 00 00 FF FE"));
    const Bytes f = OdiBuildFrame(0x50, 0x0002, Hex("01 02 03"));
    EXPECT_EQ(f, Hex("FB 0B 00 50 02 00 01 02 03 A4 FE"));
    unsigned sum = 0;
    for (char c : f) {
        sum += static_cast<uint8_t>(c);
    }
    EXPECT_EQ(sum % 256, 0u);
}

TEST(ResponseCheck, TableOfFrames) {
    struct Case {
        uint8_t command;
        const char* frame;
        int result;
        OdiFrameVerdict verdict;
    };
    using V = OdiFrameVerdict;
    const Case cases[] = {
        {0x00, "FB 06 00 80 81 FE", 0, V::kAck},       // exactly 6 bytes: empty payload
        {0xC0, "FB 06 00 40 C1 FE", 0, V::kAck},       // 0xC0 acknowledged by 0x40
        {0xC0, "FB 06 00 C0 41 FE", -6, V::kRefused},  // and refused by 0xC0
        {0x00, "FB 06 00 83 7E FE", 0, V::kInterim},   // interim
        {0x00, "FB 06 00 55 AC FE", -7, V::kError},    // unknown response code
        {0x00, "FB 06 00 80 82 FE", -2, V::kError},    // byte sum not 0
        {0x00, "00 00", -2, V::kError},                // too short, sum 0
        {0x00, "", -2, V::kError},                     // nothing
        {0x00, "FA 06 00 80 82 FE", -3, V::kError},    // bad start byte
        {0x00, "FB 07 00 80 80 FE", -4, V::kError},    // length field differs
        {0x00, "FB 06 00 80 82 FD", -5, V::kError},    // bad end byte
        {0x80, "FB 06 00 00 01 FE", 0, V::kAck},       // 0x80 acknowledged by 0x00
        {0x06, "FB 07 00 86 2A 50 FE", 0, V::kAck},    // one payload byte
    };
    for (const Case& c : cases) {
        const OdiFrameCheck check = OdiCheckResponse(c.command, Hex(c.frame));
        EXPECT_EQ(check.result, c.result) << c.frame;
        EXPECT_EQ(check.verdict, c.verdict) << c.frame;
    }
    const OdiFrameCheck one = OdiCheckResponse(0x06, Hex("FB 07 00 86 2A 50 FE"));
    EXPECT_EQ(one.payloadOffset, 4u);
    EXPECT_EQ(one.payloadSize, 1u);
}

TEST(TimeStamp, SecondsAndThreeDigitMilliseconds) {
    EXPECT_EQ(OdiTimeStamp(1234067), "1234:067");
    EXPECT_EQ(OdiTimeStamp(5), "0:005");
    EXPECT_EQ(OdiTimeStamp(4294967295u), "4294967:295");
}

namespace {

const std::string kTx = "1234:067 Tx:(0008) FB0800060000F9FE";  // 0x06/0x0000
std::string Rx(const std::string& frame) {
    char head[32];
    std::snprintf(head, sizeof head, "1234:067 Rx:(%04X) ", static_cast<unsigned>(frame.size()));
    return head + PlHexDump(frame);
}

struct Scenario {
    const char* name = "";
    std::string stale{};
    std::vector<std::string> chunks{};
    int32_t pendingTries = 0;
    bool connected = true;
    bool comLog = true;
    // expectations
    int result = 0;
    std::string payload{};
    std::vector<size_t> reads{};
    std::vector<std::string> log{};
    bool connectedAfter = true;
    int32_t pendingAfter = 0;
    size_t writes = 1;
};

std::vector<std::string> Repeat(const std::string& s, int n) {
    return std::vector<std::string>(n, s);
}

std::vector<Scenario> Scenarios() {
    const std::string ack = ResponseFrame(0x86, Hex("2A"));
    const std::string interim = ResponseFrame(0x83, Hex("01"));
    const std::string silentRx = "1234:067 Rx:(0000) ";
    std::vector<Scenario> s;
    s.push_back({.name = "answer in two reads",
                 .chunks = {ack},
                 .payload = Hex("2A"),
                 .reads = {3, 4},
                 .log = {kTx, Rx(ack)}});
    s.push_back({.name = "stale bytes are discarded before the request",
                 .stale = Hex("AA BB CC"),
                 .chunks = {ack},
                 .payload = Hex("2A"),
                 .reads = {3, 3, 4},
                 .log = {kTx, Rx(ack)}});
    s.push_back({.name = "header split over tries",
                 .chunks = {ack.substr(0, 1), ack.substr(1, 2), ack.substr(3)},
                 .pendingTries = 5,
                 .payload = Hex("2A"),
                 .reads = {3, 2, 4},
                 .log = {kTx, Rx(ack)}});
    {
        Scenario c{.name = "silent device with 150 tries is asked 100 times"};
        c.pendingTries = 150;
        c.result = -2;
        c.reads = std::vector<size_t>(100, 3);
        c.log = {kTx, silentRx, "Error: (-2)", ""};
        c.connectedAfter = false;
        s.push_back(c);
    }
    s.push_back({.name = "pending count of 1 is not consumed",
                 .pendingTries = 1,
                 .result = -2,
                 .reads = {3},
                 .log = {kTx, silentRx, "Error: (-2)", ""},
                 .connectedAfter = false,
                 .pendingAfter = 1});
    s.push_back({.name = "link not usable sends nothing and keeps the count pending",
                 .pendingTries = 5,
                 .connected = false,
                 .result = -7,
                 .reads = {},
                 .log = {"Error: (-7)", ""},
                 .connectedAfter = false,
                 .pendingAfter = 5,
                 .writes = 0});
    s.push_back({.name = "refusal keeps the link",
                 .chunks = {ResponseFrame(0x06)},
                 .result = -6,
                 .reads = {3, 3},
                 .log = {kTx, Rx(ResponseFrame(0x06)), "NOT ACKNOWLEDGED: (-6)", ""}});
    s.push_back({.name = "unknown response code loses the link",
                 .chunks = {ResponseFrame(0x44)},
                 .result = -7,
                 .reads = {3, 3},
                 .log = {kTx, Rx(ResponseFrame(0x44)), "Error: (-7)", ""},
                 .connectedAfter = false});
    s.push_back({.name = "length field below what was received is not read further",
                 .chunks = {Hex("FB 02 00")},
                 .result = -2,
                 .reads = {3},
                 .log = {kTx, "1234:067 Rx:(0003) FB0200", "Error: (-2)", ""},
                 .connectedAfter = false});
    s.push_back({.name = "interim then answer",
                 .chunks = {interim, ack},
                 .payload = Hex("2A"),
                 .reads = {3, 4, 3, 4},
                 .log = {kTx, Rx(interim), Rx(ack)}});
    s.push_back({.name = "interim then silence ends with an empty success",
                 .chunks = {interim},
                 .reads = {3, 4, 3},
                 .log = {kTx, Rx(interim), silentRx}});
    s.push_back({.name = "interim then a corrupt frame fails",
                 .chunks = {interim, Hex("FB 06 00 86 00 FE")},
                 .result = -2,
                 .reads = {3, 4, 3, 3},
                 .log = {kTx, Rx(interim), "1234:067 Rx:(0006) FB06008600FE", "Error: (-2)", ""},
                 .connectedAfter = false});
    s.push_back({.name = "interim then refusal",
                 .chunks = {interim, ResponseFrame(0x06)},
                 .result = -6,
                 .reads = {3, 4, 3, 3},
                 .log = {kTx, Rx(interim), Rx(ResponseFrame(0x06)), "NOT ACKNOWLEDGED: (-6)", ""}});
    {
        Scenario c{.name = "ten interims end with an empty success"};
        c.chunks = Repeat(interim, 12);
        std::vector<size_t> reads{};
        c.log = {kTx};
        for (int i = 0; i < 10; ++i) {
            reads.push_back(3);
            reads.push_back(4);
            c.log.push_back(Rx(interim));
        }
        c.log.push_back("INTERIM ONLY");
        c.reads = reads;
        s.push_back(c);
    }
    s.push_back({.name = "COM log off still loses the link",
                 .comLog = false,
                 .result = -2,
                 .reads = {3},
                 .log = {},
                 .connectedAfter = false});
    return s;
}

}  // namespace

TEST(TransactionEngine, Scenarios) {
    for (const Scenario& sc : Scenarios()) {
        SCOPED_TRACE(sc.name);
        LinkFixture f;
        f.wire.stale = sc.stale;
        f.wire.chunks.assign(sc.chunks.begin(), sc.chunks.end());
        f.odi.OdiSetHeaderTries(sc.pendingTries);
        f.odi.SetConnected(sc.connected);
        f.odi.SetComLog(sc.comLog);
        const Bytes answer = f.odi.OdiTransact(0x06, 0x0000);
        EXPECT_EQ(f.odi.OdiLastResult(), sc.result);
        EXPECT_EQ(answer, sc.payload);
        EXPECT_EQ(f.wire.readRequests, sc.reads);
        EXPECT_EQ(f.log, sc.log);
        EXPECT_EQ(f.odi.Connected(), sc.connectedAfter);
        EXPECT_EQ(f.odi.PendingHeaderTries(), sc.pendingAfter);
        EXPECT_EQ(f.wire.writes.size(), sc.writes);
        const bool lost = sc.result != 0 && sc.result != -6;
        EXPECT_EQ(f.linkLostCalls, lost ? 1 : 0);
        EXPECT_EQ(f.odi.NestingDepth(), 0);
        if (sc.writes == 1) {
            EXPECT_EQ(f.wire.writes[0], Hex("FB 08 00 06 00 00 F9 FE"));
        }
    }
}

TEST(TransactionEngine, GivingUpEndsAfterTheReadThatRunsNow) {
    // A silent device after connect gets three header tries, and a busy one
    // up to ten rounds; once the program quits, the read that runs is the
    // last one.
    const std::string interim = ResponseFrame(0x83, Hex("01"));
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        bool givingUp;
        std::vector<size_t> reads;
    };
    const Case cases[] = {
        {"silent, three tries", {}, false, {3, 3, 3}},
        {"silent, quitting", {}, true, {3}},
        {"busy, then silent", {interim}, false, {3, 4, 3, 3, 3}},
        {"busy, quitting", {interim, interim, interim}, true, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f;
        f.wire.chunks.assign(c.chunks.begin(), c.chunks.end());
        f.odi.OdiSetHeaderTries(3);
        f.odi.SetGiveUpCheck([&] { return c.givingUp; });
        f.odi.OdiTransact(0x00, 0x0000);
        EXPECT_EQ(f.wire.readRequests, c.reads);
    }
}

TEST(TransactionEngine, OversizedRequestIsRefusedWithoutLosingTheLink) {
    LinkFixture f;
    f.odi.OdiSetHeaderTries(7);
    const Bytes answer = f.odi.OdiTransact(0x05, 0x0001, std::string(kMaxRequestPayload + 1, 'x'));
    EXPECT_EQ(f.odi.OdiLastResult(), -7);
    EXPECT_TRUE(answer.empty());
    EXPECT_TRUE(f.wire.writes.empty());
    EXPECT_TRUE(f.odi.Connected());
    EXPECT_EQ(f.linkLostCalls, 0);
    EXPECT_EQ(f.odi.PendingHeaderTries(), 7);
    EXPECT_EQ(f.log, (std::vector<std::string>{"Error: (-7)", ""}));

    // The largest request that fits is framed and sent.
    f.wire.chunks = {ResponseFrame(0x85)};
    f.odi.OdiTransact(0x05, 0x0001, std::string(kMaxRequestPayload, 'x'));
    EXPECT_EQ(f.odi.OdiLastResult(), 0);
    ASSERT_EQ(f.wire.writes.size(), 1u);
    EXPECT_EQ(f.wire.writes[0].size(), 65535u);
}

TEST(TransactionEngine, StaleInputIsDroppedUpToALimitThenPurged) {
    LinkFixture f;
    f.wire.stale = std::string(3 * 65536 + 10, '\x55');
    f.wire.chunks = {ResponseFrame(0x86)};
    f.odi.OdiTransact(0x06, 0x0000);
    EXPECT_EQ(f.odi.OdiLastResult(), 0);
    // Reads of at most the buffer size while bytes wait.
    ASSERT_GE(f.wire.readRequests.size(), 4u);
    EXPECT_EQ(f.wire.readRequests[0], 65536u);
    EXPECT_EQ(f.wire.readRequests[3], 10u);

    LinkFixture big;
    big.wire.stale = std::string((1u << 20) + 65536 * 2, '\x55');
    big.wire.chunks = {ResponseFrame(0x86)};
    big.odi.OdiTransact(0x06, 0x0000);
    EXPECT_EQ(big.odi.OdiLastResult(), 0);
    // 16 reads of 64 KiB make 1 MiB; the rest is purged, not read.
    EXPECT_EQ(big.wire.readRequests.size(), 16u + 2u);
    EXPECT_GE(big.wire.purges, 1);
}

TEST(TransactionEngine, NestedTransactionIsLoggedWithTheOuterCommand) {
    LinkFixture f;
    f.wire.chunks = {ResponseFrame(0x40), ResponseFrame(0xD0)};
    bool nested = false;
    f.odi.SetLogSink([&](const std::string& line) {
        f.log.push_back(line);
        if (!nested && line.find(" Tx:") != std::string::npos) {
            nested = true;
            f.odi.OdiTransact(0xC0, 0x005C);
        }
    });
    f.odi.OdiTransact(0x50, 0x0001);
    ASSERT_GE(f.log.size(), 2u);
    EXPECT_EQ(f.log[1], "1234:067 SEMA(1)-<50/C0>");
    EXPECT_EQ(f.odi.NestingDepth(), 0);
    EXPECT_EQ(f.odi.OuterCommand(), 0x50);
}

TEST(TransactionEngine, TelegramRateAndStatistics) {
    LinkFixture f;
    f.tick = 10000;
    f.odi.OdiResetStatistics();
    EXPECT_EQ(f.odi.OdiTelegramRate(), 0u);  // no time elapsed
    for (int i = 0; i < 5; ++i) {
        f.wire.chunks.push_back(ResponseFrame(0x80));
        f.odi.OdiTransact(0x00, 0x0000);
    }
    EXPECT_EQ(f.odi.TelegramCount(), 5u);
    f.tick = 10000 + 2000;
    EXPECT_EQ(f.odi.OdiTelegramRate(), 2u);  // 5 * 1000 / 2000
    f.odi.SetConnected(false);
    f.odi.OdiTransact(0x00, 0x0000);  // not counted: not connected
    f.odi.OdiLinkLost();
    EXPECT_EQ(f.odi.TelegramCount(), 0u);
}

TEST(TransactionEngine, TelegramRateOfLargeCounts) {
    // Counts whose product with 1000 needs more than 32 bits.
    struct Case {
        uint32_t count;
        uint32_t elapsedMs;
        uint32_t rate;
    };
    const Case cases[] = {
        {5, 2000, 2},
        {7, 0, 0},
        {4294968, 1000, 4294968},  // count * 1000 just beyond 32 bits
        {5000000, 2000, 2500000},
        {UINT32_MAX, 1000, UINT32_MAX},
        {UINT32_MAX, 4000, 1073741823},
        {UINT32_MAX, 999, UINT32_MAX},  // more than 32 bits per second: held at the top
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OdiRatePerSecond(c.count, c.elapsedMs), c.rate)
            << c.count << " in " << c.elapsedMs << " ms";
    }
}

TEST(TransactionEngine, SecretsAreMaskedInTheComLogOnly) {
    LinkFixture f;
    f.wire.chunks = {ResponseFrame(0x40)};
    Bytes pin;
    PlPutWord(pin, 1);
    PlPutWord(pin, 4711);
    f.odi.OdiTransact(0xC0, 0x0025, pin);
    ASSERT_EQ(f.wire.writes.size(), 1u);
    EXPECT_EQ(f.wire.writes[0].substr(6, 4), pin);  // the frame itself is untouched
    ASSERT_GE(f.log.size(), 1u);
    EXPECT_EQ(f.log[0], "1234:067 Tx:(000C) FB0C00C02500**********FE");

    // Writing record offsets 60..79: offsets 65..79 are the mail block.
    LinkFixture w;
    w.wire.chunks = {ResponseFrame(0x89)};
    Bytes req;
    PlPutWord(req, 60);
    for (int i = 0; i < 20; ++i) {
        PlPutByte(req, 0x41 + i);
    }
    w.odi.OdiTransact(0x09, 0x0015, req);
    const std::string tx = w.log[0];
    const std::string hex = tx.substr(tx.find(") ") + 2);
    EXPECT_EQ(hex.substr(12, 4), "3C00");         // offset word
    EXPECT_EQ(hex.substr(16, 10), "4142434445");  // offsets 60..64 visible
    EXPECT_EQ(hex.substr(26, 30), std::string(30, '*'));
    // The checksum would tell the sum of the masked bytes: masked too.
    EXPECT_EQ(hex.substr(56), "**FE");

    // Reading record offsets 64..67: the answer's bytes 1..3 are masked.
    LinkFixture r;
    r.wire.chunks = {ResponseFrame(0x89, Hex("C0 11 22 33"))};
    Bytes at;
    PlPutWord(at, 64);
    PlPutWord(at, 4);
    const Bytes answer = r.odi.OdiTransact(0x09, 0x0014, at);
    EXPECT_EQ(answer, Hex("C0 11 22 33"));
    ASSERT_EQ(r.log.size(), 2u);
    EXPECT_EQ(r.log[1].substr(0, 29), "1234:067 Rx:(000A) FB0A0089C0");
    EXPECT_EQ(r.log[1].substr(29, 6), "******");
}

namespace {

// The COM log text expected for the first `k` bytes of `frame`: positions
// for which `secret` holds as "**", the others as two hexadecimal digits.
template <class Secret>
std::string MaskedHex(const std::string& frame, size_t k, Secret secret) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex;
    for (size_t p = 0; p < k; ++p) {
        const auto b = static_cast<uint8_t>(frame[p]);
        hex += secret(p) ? std::string("**") : std::string{kDigits[b >> 4], kDigits[b & 15]};
    }
    return hex;
}

std::string RxHex(const std::vector<std::string>& log) {
    for (const std::string& line : log) {
        if (line.find(" Rx:(") != std::string::npos) {
            return line.substr(line.find(") ") + 2);
        }
    }
    return "(no Rx line)";
}

}  // namespace

TEST(TransactionEngine, SecretsAreMaskedByTheirPlaceInFramesCutAnywhere) {
    // PinSet request, cut after 0..12 bytes: the PIN at 6..9, checksum at 10.
    {
        LinkFixture f;
        Bytes pin;
        PlPutWord(pin, 2);
        PlPutWord(pin, 0x9876);
        const Bytes frame = OdiBuildFrame(0xC0, 0x0025, pin);
        for (size_t k = 0; k <= frame.size(); ++k) {
            const bool pinSeen = k > 6;
            EXPECT_EQ(
                f.odi.ComLogHex(0xC0, 0x0025, false, pin, frame.substr(0, k)),
                MaskedHex(frame, k,
                          [&](size_t p) { return (p >= 6 && p < 10) || (p == 10 && pinSeen); }))
                << "cut after " << k;
        }
    }

    // NetCfgRead answers of record bytes at the head and at the tail of the
    // mail block (record offsets 65..191), acknowledged, busy or refused, cut
    // after every length; each goes through the engine as it arrives.
    struct Read {
        uint16_t offset;
        uint16_t count;
    };
    for (const Read read : {Read{40, 40}, Read{150, 60}}) {
        Bytes request;
        PlPutWord(request, read.offset);
        PlPutWord(request, read.count);
        Bytes record;
        for (int i = 0; i < read.count; ++i) {
            record.push_back(static_cast<char>(0x30 + i));
        }
        for (const uint8_t code : {uint8_t{0x89}, uint8_t{0x83}, uint8_t{0x09}}) {
            const std::string frame = ResponseFrame(code, record);
            const size_t checksumAt = frame.size() - 2;
            for (size_t k = 0; k <= frame.size(); ++k) {
                SCOPED_TRACE("offset " + std::to_string(read.offset) + ", code " +
                             std::to_string(code) + ", cut after " + std::to_string(k));
                auto isMail = [&](size_t p) {
                    const size_t at = read.offset + (p - 4);
                    return p >= 4 && p < checksumAt && at >= 65 && at < 192;
                };
                bool mailSeen = false;
                for (size_t p = 0; p < k; ++p) {
                    mailSeen = mailSeen || isMail(p);
                }
                LinkFixture f;
                f.wire.chunks = {frame.substr(0, k)};
                f.odi.OdiTransact(0x09, 0x0014, request);
                EXPECT_EQ(RxHex(f.log), MaskedHex(frame, k, [&](size_t p) {
                              return isMail(p) || (p == checksumAt && mailSeen);
                          }));
            }
        }
    }
}

TEST(TransactionEngine, MailBlockMaskedUpToItsLastByte) {
    // The mail block is record offsets 65..191; the fill from 192 on is no
    // secret. Writes and reads that reach the block's tail, or start right
    // after it, mask exactly the offsets given here (end exclusive).
    struct Case {
        const char* what;
        bool read;
        uint16_t offset;
        size_t count;
        size_t maskedFrom;  // record offsets
        size_t maskedTo;
    };
    const Case cases[] = {
        {"write across the tail", false, 185, 15, 185, 192},
        {"write of the last byte and one more", false, 191, 2, 191, 192},
        {"write right after the block", false, 192, 4, 0, 0},
        {"write of the whole record", false, 0, 256, 65, 192},
        {"read across the tail", true, 188, 8, 188, 192},
        {"read right after the block", true, 192, 8, 0, 0},
        {"read of the whole record", true, 0, 256, 65, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes;
        for (size_t i = 0; i < c.count; ++i) {
            bytes.push_back(static_cast<char>(0x10 + i % 0xE0));
        }
        Bytes request;
        PlPutWord(request, c.offset);
        std::string frame;
        size_t recordAt = 0;  // frame position of the byte at record offset c.offset
        LinkFixture f;
        if (c.read) {
            PlPutWord(request, static_cast<uint32_t>(c.count));
            frame = ResponseFrame(0x89, bytes);
            recordAt = 4;
            f.wire.chunks = {frame};
            EXPECT_EQ(f.odi.OdiTransact(0x09, 0x0014, request), bytes);
        } else {
            request += bytes;
            frame = mzt::test::RequestFrame(0x09, 0x0015, request);
            recordAt = 8;
            f.wire.chunks = {ResponseFrame(0x89)};
            f.odi.OdiTransact(0x09, 0x0015, request);
            ASSERT_EQ(f.wire.writes.size(), 1u);
            EXPECT_EQ(f.wire.writes[0], frame);  // the frame itself is untouched
        }
        ASSERT_EQ(f.log.size(), 2u);
        const std::string& line = f.log[c.read ? 1 : 0];
        const std::string hex = line.substr(line.find(") ") + 2);
        std::string expected;
        for (size_t i = 0; i < frame.size(); ++i) {
            const size_t offset = c.offset + i - recordAt;  // meaningful inside the record bytes
            const bool inRecord = i >= recordAt && i < recordAt + c.count;
            const bool masked = (inRecord && offset >= c.maskedFrom && offset < c.maskedTo) ||
                                (i == frame.size() - 2 && c.maskedTo > c.maskedFrom);
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", static_cast<uint8_t>(frame[i]));
            expected += masked ? "**" : digits;
        }
        EXPECT_EQ(hex, expected);
    }
}
