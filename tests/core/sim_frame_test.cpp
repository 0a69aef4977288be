// The simulator's serial reader and dispatcher: frame checks, reassembly,
// refusals and the command log.
#include <gtest/gtest.h>

#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

class SimFrameTest : public SimLinkFixture {
  protected:
    // Writes raw bytes, then waits one read time-out; returns what came back.
    Bytes WriteRaw(const Bytes& bytes) {
        size_t written = 0;
        Transport().Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), written);
        uint8_t buf[64];
        size_t got = 0;
        Transport().Read(buf, sizeof buf, got);
        return Bytes(reinterpret_cast<char*>(buf), got);
    }
    // The invalid-telegram fields at the end of DIAG_DATA: count U16, cmd U8, sub U16.
    Bytes DiagTail() {
        const Bytes diag = Tx(0x06, 0x0006);
        EXPECT_EQ(Result(), link::kOdiOk);
        // 6 task words, nProf = 4 and its 4 values, 2 bytes, 4 words, then the tail.
        EXPECT_EQ(diag.size(), 12u + 2 + 8 + 2 + 8 + 5);
        return diag.size() >= 5 ? diag.substr(diag.size() - 5) : Bytes{};
    }
};

TEST_F(SimFrameTest, ProbeAnswersThroughTheEngine) {
    EXPECT_EQ(Tx(0x00, 0x0000), Hex("0100"));
    EXPECT_EQ(Result(), link::kOdiOk);
    EXPECT_TRUE(odi.Connected());
    // The exact response frame on the wire.
    EXPECT_EQ(SimResponseFrame(0x80, Hex("0100")), Hex("FB08008001007EFE"));
}

TEST_F(SimFrameTest, BadFramesAreIgnoredAndCounted) {
    struct Case {
        const char* name;
        const char* frame;  // a ParmRead 0x50/0x0001 request for index 3, spoilt
        uint8_t cmd;
        uint16_t sub;
    };
    // The good frame: FB 0A 00 50 01 00 03 00 A9 FE.
    ASSERT_EQ(link::OdiBuildFrame(0x50, 0x0001, Hex("0300")), Hex("FB0A005001000300A9FE"));
    const Case cases[] = {
        {"checksum", "FB0A005001000300A8FE", 0x50, 0x0001},
        {"end byte", "FB0A005001000300AAFD", 0x50, 0x0001},
        {"length below a frame", "FB0500500100", 0x50, 0x0001},
        {"length beyond the bytes sent", "FB0C005001000300A7FE", 0x50, 0x0001},
    };
    uint32_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteRaw(Hex(c.frame)), "");
        if (std::string(c.name) == "length beyond the bytes sent") {
            // The device waits for the rest; the next request after a pause
            // shows that the fragment was dropped.
            Clock().AdvanceMs(SimController::kInterByteGapMs + 1);
        } else {
            EXPECT_EQ(Device().TelegramStats().invalidCount, expected + 1);
        }
        ++expected;
        const Bytes tail = DiagTail();
        EXPECT_EQ(tail, Word(expected) + Bytes(1, static_cast<char>(c.cmd)) + Word(c.sub));
    }
    // Nothing of the bad frames reached the dispatcher.
    for (const SimLogEntry& e : Device().Log()) {
        EXPECT_NE(e.cmd, 0x50);
    }
}

TEST_F(SimFrameTest, GarbageBetweenFramesIsSkipped) {
    const Bytes answer = WriteRaw(Hex("0102FE") + link::OdiBuildFrame(0x00, 0, {}));
    EXPECT_EQ(answer, Hex("FB08008001007EFE"));
    EXPECT_EQ(Device().TelegramStats().skippedBytes, 3u);
    EXPECT_EQ(Device().TelegramStats().invalidCount, 0u);
}

TEST_F(SimFrameTest, FrameSentByteByByteIsReassembled) {
    const Bytes frame = link::OdiBuildFrame(0x50, 0x0000, {});
    size_t written = 0;
    for (char c : frame) {
        Transport().Write(reinterpret_cast<const uint8_t*>(&c), 1, written);
        Clock().AdvanceMs(5);
    }
    uint8_t buf[8];
    size_t got = 0;
    Transport().Read(buf, sizeof buf, got);
    ASSERT_EQ(got, 8u);
    const Bytes answer(reinterpret_cast<char*>(buf), got);
    EXPECT_EQ(answer.substr(0, 4), Hex("FB0800D0"));
}

TEST_F(SimFrameTest, UnknownCommandsAndItemsAreRefused) {
    struct Case {
        const char* name;
        uint8_t cmd;
        uint16_t sub;
        const char* payload;
        SimOutcome outcome;
    };
    const Case cases[] = {
        {"unknown command", 0x33, 0x0000, "", SimOutcome::kUnknownCommand},
        {"unknown sub-command", 0x50, 0x0009, "", SimOutcome::kUnknownCommand},
        {"parameter code", 0x50, 0x0001, "0F27", SimOutcome::kRefused},  // 9999
        {"line code", 0x51, 0x0001, "D012", SimOutcome::kRefused},       // 4800 + 16
        {"error code", 0x52, 0x0001, "E803", SimOutcome::kRefused},      // 1000
        {"card slot 16", 0xC0, 0x003E, "1000", SimOutcome::kRefused},
        {"block 99", 0xC0, 0x005A, "6300", SimOutcome::kRefused},
        {"SD partition 3", 0x07, 0x0040, "0300", SimOutcome::kRefused},
        {"limitator list from 17", 0x12, 0x0000, "1100", SimOutcome::kRefused},
        {"integrator channel 8", 0x11, 0x0003, "080001000000", SimOutcome::kRefused},
        {"NVR code 99", 0x09, 0x0001, "6300", SimOutcome::kRefused},
        {"label 16", 0xC0, 0x00E4, "1000", SimOutcome::kRefused},
        {"request too short", 0x50, 0x0002, "0000", SimOutcome::kTooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tx(c.cmd, c.sub, Hex(c.payload)), "");
        EXPECT_EQ(Result(), link::kOdiRefused);
        EXPECT_TRUE(odi.Connected());
        ASSERT_FALSE(Device().Log().empty());
        EXPECT_EQ(Device().Log().back().outcome, c.outcome);
    }
}

TEST_F(SimFrameTest, LogKeepsDecodedFields) {
    Tx(0x50, 0x0002, Word(3815) + Word(1) + Long(static_cast<uint32_t>(-120)));
    const SimLogEntry* e = Device().LastLogged(0x50, 0x0002);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, "ParmWrite");
    EXPECT_EQ(e->Value("index"), 3815);
    EXPECT_EQ(e->Value("access"), 1);
    EXPECT_EQ(e->Value("value"), -120);
    EXPECT_EQ(e->outcome, SimOutcome::kAcknowledged);
    EXPECT_EQ(e->atMs, Now());
}

TEST_F(SimFrameTest, SecretsStayOutOfTheLog) {
    Tx(0xC0, 0x0025, Word(1) + Word(4711));
    const SimLogEntry* e = Device().LastLogged(0xC0, 0x0025);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Value("which"), 1);
    EXPECT_EQ(e->Text("pin"), "**");
    EXPECT_EQ(e->payload.find(Word(4711)), Bytes::npos);
    EXPECT_EQ(Tx(0xC0, 0x0024), Hex("01000000"));
}

}  // namespace
}  // namespace mzt::sim::testing

namespace mzt::sim::testing {
namespace {

TEST_F(SimFrameTest, LogStaysBoundedAndKeepsTheNewest) {
    // Each request carries its own number, so the entries kept tell which
    // requests they were.
    constexpr size_t kLimit = 10;
    constexpr int kRequests = 25;
    Device().SetLogLimit(kLimit);
    for (int i = 0; i < kRequests; ++i) {
        Tx(0x50, 0x0001, Word(static_cast<uint32_t>(i)));
    }
    const auto& log = Device().Log();
    ASSERT_GE(log.size(), kLimit / 2);
    ASSERT_LE(log.size(), kLimit);
    // The newest requests, in order, up to the last one.
    const int first = kRequests - static_cast<int>(log.size());
    for (size_t k = 0; k < log.size(); ++k) {
        EXPECT_EQ(log[k].Value("index"), first + static_cast<int>(k)) << "entry " << k;
    }
}

}  // namespace
}  // namespace mzt::sim::testing
