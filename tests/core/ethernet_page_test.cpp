// The sub-module page model over the simulated controller: the status block
// labels and lamps, the configuration event, the clock set in UTC, NVR and
// module actions with their questions, the dump without the password.
#include <gtest/gtest.h>

#include "common/Sound.h"
#include "ethernet/CSubPage.h"
#include "link/Payload.h"
#include "link/UdpSocket.h"
#include "shell/DialogRules.h"
#include "sim/SimNet.h"
#include "tests/core/shell_rig.h"
#include "tests/support/Frames.h"

namespace {

using namespace mzt;
using ethernet::CSubPage;

TEST(CSubStatus, LampsAndTexts) {
    using shell::kRgbGreen;
    using shell::kRgbOrange;
    using shell::kRgbRed;
    // Grey marks a lamp with no bit set. Each case gives all nine lamps.
    constexpr shell::Colour G = ethernet::kLampGrey;
    struct Case {
        uint32_t word;
        std::array<shell::Colour, ethernet::kLampCount> lamps;
    };
    const Case cases[] = {
        {0x00000002, {kRgbGreen, G, G, G, G, G, G, G, G}},
        {0x00000000, {kRgbOrange, G, G, G, G, G, G, G, G}},
        // Red bits win over green ones.
        {(1u << 26) | (1u << 24) | (1u << 10) | (1u << 8) | (1u << 12) | (1u << 17),
         {kRgbOrange, kRgbRed, G, kRgbRed, kRgbRed, kRgbRed, G, G, G}},
        {(1u << 24) | (1u << 23) | (1u << 8) | (1u << 11) | (1u << 16) | (1u << 14) | (1u << 18) |
             (1u << 19),
         {kRgbOrange, kRgbGreen, kRgbGreen, kRgbGreen, kRgbGreen, kRgbGreen, kRgbRed, kRgbGreen,
          kRgbGreen}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ethernet::LampColours(c.word), c.lamps) << std::hex << c.word;
    }
    // The four bytes are printed high to low as two hex digits each and joined by dashes:
    // 0x00014002 gives 00-01-40-02.
    EXPECT_EQ(ethernet::StatusWordText(0x00014002), "00-01-40-02");
    // The unit follows the size. 59 stays in seconds, 60 becomes 1.0min, 600 becomes 10.0min, 4000
    // s (1.11 h) becomes 1.1h, and 90000 s (1.04 d) becomes 1.0d, each with one decimal.
    for (const auto& [seconds, text] : std::vector<std::pair<uint32_t, std::string>>{
             {90000, "1.0d"}, {4000, "1.1h"}, {59, "59s"}, {600, "10.0min"}, {60, "1.0min"}}) {
        EXPECT_EQ(ethernet::SecondsText(seconds), text) << seconds;
    }
    // Index 0 is a 140-dash rule and index 1 holds the word. Bit lines start at index 3 as "value
    // - name", so bits 0 to 7 take indices 3 to 10 and index 11 is blank. Bit 31 of 0x80000002
    // gives the hardware-error line second from the end.
    const std::vector<std::string> listing = ethernet::StatusListing(0x80000002);
    EXPECT_EQ(listing[1], "ENET Status word=<80-00-00-02>");
    EXPECT_EQ(listing[3], "0 - LinkLost");
    EXPECT_EQ(listing[4], "1 - LinkStatusOK");
    EXPECT_EQ(listing[11], "");  // after bit 7
    EXPECT_EQ(listing[listing.size() - 2], "1 - Hardware error detected");
    EXPECT_EQ(listing.front(), std::string(140, '-'));
}

class CSubPageTest : public ::testing::Test {
  protected:
    // Discovery is switched off so the page sends no UDP of its own. Dialog questions are recorded
    // and answered with `answer`, every text input is cancelled, the local clock reads `now`, and
    // waits go through the rig's services.
    CSubPageTest() {
        rig.shell->MutableSettings().networkDiscovery = false;
        ethernet::CSubServices s;
        s.message = [this](const std::string& text, int, int) {
            questions.push_back(text);
            return answer;
        };
        s.input = [](const std::string&, const std::string&, std::string&) { return false; };
        s.localNow = [this] { return now; };
        s.listenAddress = "127.0.0.1";
        s.discoveryTarget = "127.0.0.1";
        s.wait = [this](uint32_t ms) { rig.services.WaitMs(ms); };
        rig.shell->SetLogLine([this](const std::string& l) { log.push_back(l); });
        page = std::make_unique<CSubPage>(*rig.shell, s);
        // The ODI link is set up, opened on the simulated bridge and marked connected before any
        // test step, so the page finds a device on Enter.
        rig.odi.OdiInit(500);
        rig.odi.OdiOpen(sim::kSimBridgeSerial);
        rig.odi.SetConnected(true);
    }
    sim::SimNet& Net() { return rig.device.Net(); }
    // Returns pointers into the device log for every entry with the given command and sub code, in
    // log order.
    std::vector<const sim::SimLogEntry*> Sent(uint8_t cmd, uint16_t sub) {
        std::vector<const sim::SimLogEntry*> out;
        for (const sim::SimLogEntry& e : rig.device.Log()) {
            if (e.cmd == cmd && e.sub == sub) {
                out.push_back(&e);
            }
        }
        return out;
    }
    bool Logged(std::string_view text) const {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    shelltest::ShellRig rig;
    std::unique_ptr<CSubPage> page;
    // Half past midnight local time, so an offset east moves the UTC date back one day in the
    // clock test.
    common::DateTime now{2026, 3, 18, 0, 30, 0};
    int answer = shell::kAnswerOk;
    std::vector<std::string> questions;
    std::vector<std::string> log;
};

TEST_F(CSubPageTest, EnterAndRefreshShowTheModule) {
    page->Enter();
    const ethernet::CSubView& v = page->View();
    EXPECT_TRUE(v.ethernetPanels);
    // The version text is the module version followed by its state text in brackets.
    EXPECT_EQ(v.version, Net().version + "(" + Net().stateText + ")");
    EXPECT_EQ(v.config.ipAddress, "192.168.0.10");
    EXPECT_EQ(v.passwordLength, 4u);
    page->Refresh();
    EXPECT_EQ(v.battery, "3.012V");
    EXPECT_EQ(v.nvr, "Data OK");
    EXPECT_EQ(v.rtc, "OK");
    EXPECT_EQ(v.calibration, "80");
    EXPECT_EQ(v.resetCount, "03");
    EXPECT_EQ(v.bindCount, "01 / 01");
    EXPECT_EQ(v.statusWord, ethernet::StatusWordText(Net().EthernetStatus()));
    EXPECT_EQ(v.lamps[ethernet::kLampLink], shell::kRgbGreen);
    EXPECT_EQ(v.lamps[ethernet::kLampSock], shell::kRgbGreen);
    EXPECT_EQ(v.stampDos, "2026-03-18 00:30:00 (WED)");
    EXPECT_EQ(v.diag.rfind("DIAG:04", 0), 0u);

    // With NVR data lost and the clock never synchronised, the NVR text turns red and reads "Data
    // lost", and the RTC shows "void".
    Net().nvrLost = true;
    Net().neverSynchronised = true;  // clock flags 0xC0: invalid wins
    page->Refresh();
    EXPECT_EQ(v.nvr, "Data lost");
    EXPECT_EQ(v.nvrColour, shell::kRgbRed);
    EXPECT_EQ(v.rtc, "void");
    EXPECT_EQ(v.stampColour, shell::kRgbRed);
}

TEST_F(CSubPageTest, ClockIsSetInUtcWithTheWeekdayOfTheUtcDate) {
    page->Enter();  // reads the offset: parameter 3815 is 60
    rig.device.ClearLog();
    Net().nvrLost = true;
    page->Refresh();
    page->SyncModuleClock();
    // Exactly one clock write must go out.
    const auto sets = Sent(0x09, 0x000B);
    ASSERT_EQ(sets.size(), 1u);
    // 2026-03-18 00:30 local, 60 minutes east: 2026-03-17 23:30 UTC, a Tuesday.
    EXPECT_EQ(sets[0]->Text("stamp"), mzt::test::Hex("00 30 23 02 17 03 26"));
    // Lost NVR data is cleared with the clock: eight blocks of zeros.
    EXPECT_EQ(Sent(0x09, 0x0001).size(), 8u);
    EXPECT_FALSE(Net().nvrLost);
    // A successful clock set ends with the key sound.
    EXPECT_EQ(rig.LastSound(), common::SND_KEY);
}

TEST_F(CSubPageTest, ConfigurationEventRereadsAndIsAcknowledged) {
    page->Enter();
    // The same address bytes are written at record offsets 36 and 16 before the configuration
    // event is raised.
    Net().record.replace(36, 4, mzt::test::Hex("0A 00 00 05"));
    Net().record.replace(16, 4, mzt::test::Hex("0A 00 00 05"));
    Net().configEvent = true;
    page->Refresh();
    // Refresh acknowledges the event by clearing the flag, rereads the configuration so the new
    // address shows, and plays the sonar sound.
    EXPECT_FALSE(Net().configEvent);
    EXPECT_EQ(page->View().config.ipAddress, "10.0.0.5");
    EXPECT_TRUE(rig.Heard(common::SND_SONAR));
}

TEST_F(CSubPageTest, DestructiveActionsAskFirst) {
    page->Enter();
    struct Case {
        const char* what;
        std::function<void(CSubPage&)> act;
        int answer;
        std::function<bool()> happened;
    };
    const auto actions = [this] { return Net().actions; };
    // The cases run in order on one page and share Net().actions. The declined reset expects no
    // action yet, the accepted reset exactly {1}, the declined default still a single action, and
    // the accepted default a final 3.
    const Case cases[] = {
        {"reset declined", [](CSubPage& p) { p.Reset(); }, shell::kAnswerCancel,
         [&] { return !actions().empty(); }},
        {"reset", [](CSubPage& p) { p.Reset(); }, shell::kAnswerOk,
         [&] { return actions() == std::vector<uint16_t>{1}; }},
        {"default declined", [](CSubPage& p) { p.DefaultConfig(); }, shell::kAnswerNo,
         [&] { return actions().size() > 1; }},
        {"default", [](CSubPage& p) { p.DefaultConfig(); }, shell::kAnswerYes,
         [&] { return actions().back() == 3; }},
        {"kill NVR declined", [](CSubPage& p) { p.KillNvr(); }, shell::kAnswerCancel,
         [&] { return Net().nvrLost; }},
        {"kill NVR", [](CSubPage& p) { p.KillNvr(); }, shell::kAnswerOk,
         [&] { return Net().nvrLost; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t asked = questions.size();
        answer = c.answer;
        c.act(*page);
        // Each action asks exactly one question, whatever the answer.
        EXPECT_EQ(questions.size(), asked + 1);
        // Ok and Yes count as consent, and Cancel and No as refusal.
        const bool declined = c.answer != shell::kAnswerOk && c.answer != shell::kAnswerYes;
        EXPECT_EQ(c.happened(), !declined);
    }
}

// Entering a one-character subject updates the status bar with the total length of all mail texts.
// From the comment below, 19 + 19 + 1 + 16 + 3 + 4 + 6 = 68, shown before the bracketed 127.
TEST_F(CSubPageTest, MailTextsShowTheirLengthInTheStatusBar) {
    page->Enter();
    page->SmtpEnter(ethernet::SmtpTexts::kSubject, "S");
    // sender 19, receiver 19, "S", server 16, user 3, password 4, six NULs
    EXPECT_EQ(rig.shell->View().panels[4], "68 (127)");
}

TEST_F(CSubPageTest, AlarmIsSentAsOftenAsTheButtonSays) {
    page->Enter();
    const uint64_t start = rig.clock.NowMs();
    // Ten clicks' worth means ten action-5 commands. The nine gaps of 500 ms between them must
    // pass on the rig clock, and the page must not stay busy afterwards.
    page->AlarmClicked(10);
    EXPECT_EQ(std::count(Net().actions.begin(), Net().actions.end(), 5), 10);
    EXPECT_GE(rig.clock.NowMs() - start, 9u * 500u);
    EXPECT_EQ(rig.LastSound(), common::SND_SONAR);
    EXPECT_FALSE(rig.shell->Busy());
}

TEST_F(CSubPageTest, DumpLogsTheRecordAndNvrWithoutThePassword) {
    page->Enter();
    // The dump logs the IP configuration, the 256-byte count, the address and NVR rows labelled by
    // hex offset. It must not contain the password "demo" in the hex form that link::PlHexDump
    // gives.
    page->Dump();
    EXPECT_TRUE(Logged("GET_IP_CONFIG()"));
    EXPECT_TRUE(Logged("cnt=<256>"));
    EXPECT_TRUE(Logged("MyIPAddr=<192.168.0.10>"));
    EXPECT_TRUE(Logged("NVR[00]=<303132333435363738393A3B3C3D3E3F"));
    EXPECT_TRUE(Logged("NVR[E0]=<"));
    EXPECT_FALSE(Logged(link::PlHexDump("demo")));
    page->Refresh();
    // Clicking the status word logs the bit listing of StatusListing.
    page->StatusWordClicked();
    EXPECT_TRUE(Logged("1 - LinkStatusOK"));
}

// The page's query and injection go to its target and nowhere else; with no
// target it sends nothing at all.
TEST_F(CSubPageTest, DiscoverySendsToItsTargetOnly) {
    ethernet::UdpSocket probe;
    // Binding to port 0 and closing again yields a free port number, which the simulated network
    // uses as its broadcast port.
    ASSERT_TRUE(probe.Bind("127.0.0.1", 0));
    const uint16_t port = probe.LocalPort();
    probe.Close();
    Net().SetBroadcastPort(port);
    rig.shell->MutableSettings().networkDiscovery = true;
    std::vector<std::string> sent;
    // The watch records every send as "address:port", so the test sees where the page sends, not
    // just whether it sends.
    ethernet::SetSendWatch([&](const std::string& address, uint16_t to) {
        sent.push_back(address + ":" + std::to_string(to));
    });
    // With an empty target, Enter and Inject send nothing. With a target, they send two datagrams,
    // the query and the injection, both to target:port.
    for (const std::string target : {"", "127.0.0.1"}) {
        sent.clear();
        ethernet::CSubServices s;
        s.message = [](const std::string&, int, int) { return shell::kAnswerOk; };
        s.listenAddress = "127.0.0.1";
        s.discoveryTarget = target;
        CSubPage other(*rig.shell, s);
        other.Enter();
        other.Inject();
        const std::vector<std::string> expected =
            target.empty() ? std::vector<std::string>{}
                           : std::vector<std::string>(2, target + ":" + std::to_string(port));
        EXPECT_EQ(sent, expected) << "target '" << target << "'";
    }
    // Clearing the watch keeps later tests from writing into this test's vector.
    ethernet::SetSendWatch({});
}

}  // namespace
