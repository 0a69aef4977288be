// The diagnostics dump's lines and the service access word prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/Sound.h"
#include "link/Odi.h"
#include "shell/DiagDump.h"
#include "sim/SimCards.h"
#include "sim/SimTransport.h"
#include "tests/core/catalog_test_support.h"

using namespace mzt;

namespace {

// Fixed folders and device ids for the dump header. The pages {3, 12} are expected as
// SubWindowBackup=<030C>, two hex digits per page.
shell::DiagDumpInfo Info() {
    shell::DiagDumpInfo info;
    info.tempFolder = "/w/Temp/";
    info.dataFolder = "/w/Data/";
    info.loggerFolder = "/w/Logger/";
    info.eventFolder = "/w/Events/";
    info.reportFolder = "/w/Reports/";
    info.lastDataFile = "/w/Temp/Protocol.log";
    info.preferredDeviceId = "SIM00001";
    info.currentDeviceId = "SIM00001";
    info.subWindowPages = {3, 12};
    return info;
}

// rfind with start 0 matches the prefix only at the start of a line.
size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
}

// A simulator with its link opened and marked connected. The link takes its ticks from the
// simulator clock, so dump tests start with a live device.
struct Linked {
    sim::Simulator sim;
    link::Odi odi{&sim.Transport()};
    Linked() {
        sim.Virtual()->AdvanceMs(1000);
        odi.SetTickSource([this] { return static_cast<uint32_t>(sim.Clock().NowMs()); });
        odi.OdiInit(500);
        EXPECT_TRUE(odi.OdiOpen(sim::kSimBridgeSerial));
        odi.SetConnected(true);
    }
};

}  // namespace

// Checks the order and form of every slot field. For example, valu 123 is right-aligned in five
// places as "<  123>", stat 0x1 is two hex digits "01", and idCal 0xa is upper case "0A". oValOk 1
// and calReq 2 both show True, and mayMiss 0 shows False. raw2 0xAB shows as "0x00AB", and slot 3
// is "Slot[03]" followed by two spaces.
TEST(DiagDumpSlot, FieldsInOrderAndForm) {
    link::CARD_DATA c;
    c.valu = 123;
    c.filt = 98;
    c.conv = 7;
    c.oVal = 123456;
    c.oValOk = 1;
    c.chrIdx = 3;
    c.pt1.t = 100;
    c.pt1.l = 4000000;
    c.stat = 0x1;
    c.idExp = 0xA1;
    c.idFnd = 0xA1;
    c.idCal = 0xa;
    c.calOk = 1;
    c.fixVal = -5;
    c.offset = 4000;
    c.appVal = -12345;
    c.appStat = 0x81;
    c.phsIdx = 3;
    c.mayMiss = 0;
    c.calReq = 2;
    c.errors = 17;
    c.altVal = 42;
    c.altStat = 0;
    c.cardType = 2;
    c.cardSerial = 0x0C1D;
    c.calibrationSerial = 0xBEEF;
    c.limitLo = -20;
    c.limitHi = 20000;
    c.diagBits = 0x8001;
    c.raw2 = 0xAB;
    c.fwVers = 0x0105;
    EXPECT_EQ(shell::SlotDumpLine(3, c),
              "Slot[03]  valu=<  123> filt=<   98> conv=<    7> oVal=<123456> oValOk=<True>"
              " chrIdx=<   3> pt1.t=<  100> pt1.l=<   4000000> stat=<01> idExp=<A1> idFnd=<A1>"
              " idCal=<0A> calOk=<01> fixVal=<   -5> offset=<4000> appVal=< -12345>"
              " appStat=<81> phsIdx=< 3> mayMiss=<False> calReq=<True> errors=<17>"
              " altVal=<     42> altStat=<00> cardType=<02> cardSerial=<0C1D>"
              " calibrationSerial=<BEEF> limitLo=<-20> limitHi=<20000> diagBits=<8001>"
              " raw2=<0x00AB> fwVers=<X01.05>");
}

// A firmware version of zero shows n/a. Any other value shows its high and low bytes as two hex
// digits each, so 0x1AFF becomes X1A.FF. A default card starts with valu 0.
TEST(DiagDumpSlot, FirmwareVersionForms) {
    struct Case {
        uint32_t fwVers;
        const char* shown;
    };
    for (const Case& c : {Case{0x0105, " fwVers=<X01.05>"}, Case{0, " fwVers=<n/a>"},
                          Case{0x1AFF, " fwVers=<X1A.FF>"}}) {
        link::CARD_DATA card;
        card.fwVers = c.fwVers;
        const std::string line = shell::SlotDumpLine(15, card);
        // Only the tail of the line is compared, since the firmware field is always last.
        EXPECT_EQ(line.substr(line.size() - std::string(c.shown).size()), c.shown);
        EXPECT_EQ(line.rfind("Slot[15]  valu=<    0>", 0), 0u);
    }
}

// The rel percentages show how each time is scaled. t1000 14 gives 14/1000 = 1.4%, t100 5 gives
// 5/100 = 5.0% and t50 3 gives 3/50 = 6.0%. t10 180 is shown as 0.180ms, and 0.180/10 gives 1.8%.
// tLoop, tDiag and the profile values are taken against 1000. With nProf 4, the first two profile
// values are named t3600 and t86400, and the rest tProf[0] and tProf[1].
TEST(DiagDumpDiag, TimingProfileAndMemoryLines) {
    link::DIAG_DATA d;
    d.t1000 = 14;
    d.t100 = 5;
    d.t50 = 3;
    d.t10 = 180;
    d.tLoop = 2;
    d.tDiag = 1;
    d.nProf = 4;
    d.profile = {3, 1, 7, 25};
    d.eepError = 0;
    d.eepDetected = 1;
    d.eepWriteCount = 0x12;
    d.eepTimeOuts = 0xABCD;
    d.eepCrossAccessReadCount = 1;
    d.eepCrossAccessWriteCount = 2;
    d.invalidTgmCount = 3;
    d.invalidTgmCmd = 0x50;
    d.invalidTgmSubCmd = 0x1234;
    const std::vector<std::string> expected = {
        "t1000=<14ms> rel=<1.4%>",
        "t100=<5ms> rel=<5.0%>",
        "t50=<3ms> rel=<6.0%>",
        "t10=<0.180ms> rel=<1.8%>",
        "tLoop=<2ms> rel=<0.2%>",
        "tDiag=<1ms> rel=<0.1%>",
        "nProf=<4>",
        "t3600=<3ms> rel=<0.3%>",
        "t86400=<1ms> rel=<0.1%>",
        "tProf[0]=<7ms> rel=<0.7%>",
        "tProf[1]=<25ms> rel=<2.5%>",
        "eepError=<0>",
        "eepDetected=<1>",
        "eepWriteCount=<0x0012>",
        "eepTimeOuts=<0xABCD>",
        "eepCrossAccessReadCount=<0x0001>",
        "eepCrossAccessWriteCount=<0x0002>",
        "=invalidTgmCount<0x0003>",
        "=invalidTgmCmd<0x0050>",
        "=invalidTgmSubCmd<0x1234>",
    };
    EXPECT_EQ(shell::DiagDumpLines(d), expected);
}

// A link that was never opened still gives the header: an empty line, a 140-dash rule and the
// folder and id lines. Then come timing lines of zeros and nProf 0 with no profile lines. There
// are no slot or serial lines, and the dump closes with the rule and an empty line.
TEST(DiagDump, DisconnectedLinkGivesFolderLinesAndZeroDiagnostics) {
    sim::Simulator sim;
    link::Odi odi{&sim.Transport()};  // never opened
    const std::vector<std::string> lines = shell::DiagnosticsDumpLines(odi, Info());
    const std::string rule(140, '-');
    const std::vector<std::string> head = {
        "",
        rule,
        "TempFolder=</w/Temp/>",
        "DataFolder=</w/Data/>",
        "LoggerFolder=</w/Logger/>",
        "EventFolder=</w/Events/>",
        "ReportFolder=</w/Reports/>",
        "LastDataFile=</w/Temp/Protocol.log>",
        "PreferredDeviceID=<SIM00001>",
        "CurrentDeviceID=<SIM00001>",
        "SubWindowBackup=<030C>",
        "t1000=<0ms> rel=<0.0%>",
        "t100=<0ms> rel=<0.0%>",
        "t50=<0ms> rel=<0.0%>",
        "t10=<0.000ms> rel=<0.0%>",
        "tLoop=<0ms> rel=<0.0%>",
        "tDiag=<0ms> rel=<0.0%>",
        "nProf=<0>",
        "eepError=<0>",
    };
    ASSERT_GE(lines.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
    EXPECT_EQ(CountStarting(lines, "Slot["), 0u);
    EXPECT_EQ(CountStarting(lines, "usbDeviceSerialNumber"), 0u);
    EXPECT_EQ(lines[lines.size() - 2], rule);
    EXPECT_EQ(lines.back(), "");
}

// DiagnosticsDump sends each line to the log callback and plays the key sound once. All sixteen
// slots, 00 to 15, are listed. Values set on slot 5 in the simulator show up in its line, and the
// simulator's timing is not zero.
TEST(DiagDump, ConnectedDeviceListsAllSlotsAndItsDiagnostics) {
    Linked rig;
    rig.sim.Device().Cards().slots[5].fwVers = 0x0105;
    rig.sim.Device().Cards().slots[5].idFnd = 0x10;
    std::vector<std::string> logged;
    std::vector<int> sounds;
    shell::DiagnosticsDump(
        rig.odi, Info(), [&](const std::string& l) { logged.push_back(l); },
        [&](int s) { sounds.push_back(s); });
    EXPECT_EQ(sounds, std::vector<int>{common::SND_KEY});
    EXPECT_EQ(CountStarting(logged, "usbDeviceSerialNumber=<SIM00001>"), 1u);
    EXPECT_EQ(CountStarting(logged, "Slot["), 16u);
    EXPECT_EQ(CountStarting(logged, "Slot[15] "), 1u);
    const auto slot5 = std::find_if(logged.begin(), logged.end(),
                                    [](const auto& l) { return l.rfind("Slot[05]", 0) == 0; });
    ASSERT_NE(slot5, logged.end());
    EXPECT_NE(slot5->find(" idFnd=<10>"), std::string::npos);
    EXPECT_NE(slot5->find(" fwVers=<X01.05>"), std::string::npos);
    // The simulated device reports four profile values.
    EXPECT_EQ(CountStarting(logged, "nProf=<4>"), 1u);
    EXPECT_EQ(CountStarting(logged, "tProf[1]=<"), 1u);
    EXPECT_EQ(CountStarting(logged, "t1000=<0ms>"), 0u);
}

TEST(DiagDump, SlotReadFailureStillListsEverySlotWithZeros) {
    Linked rig;
    // The link drops after four exchanges, so later slot reads and the diagnostics read fail, yet
    // every slot line is still written.
    rig.sim.Transport().Faults().linkDropAfter = 4;
    const std::vector<std::string> lines = shell::DiagnosticsDumpLines(rig.odi, Info());
    EXPECT_FALSE(rig.odi.Connected());
    EXPECT_EQ(CountStarting(lines, "Slot["), 16u);
    EXPECT_EQ(CountStarting(lines, "Slot[00]  valu=<    0>"), 0u);  // read before the drop
    // Slot 8 holds a card, but its read came after the drop.
    EXPECT_EQ(CountStarting(lines, "Slot[08]  valu=<    0> filt=<    0>"), 1u);
    EXPECT_EQ(CountStarting(lines, "usbDeviceSerialNumber=<SIM00001>"), 1u);
    EXPECT_EQ(CountStarting(lines, "t1000=<0ms> rel=<0.0%>"), 1u);
}

// A newline in the id is written as \x0A and a backslash is doubled. The forged text therefore
// stays inside the one CurrentDeviceID line.
TEST(DiagDump, DeviceIdentifiersAreShapedLikeEveryDeviceText) {
    sim::Simulator sim;
    link::Odi odi{&sim.Transport()};  // never opened
    shell::DiagDumpInfo info = Info();
    info.currentDeviceId = "SIM\nCurrentDeviceID=<forged>\\";
    const std::vector<std::string> lines = shell::DiagnosticsDumpLines(odi, info);
    EXPECT_EQ(CountStarting(lines, "CurrentDeviceID=<SIM\\x0ACurrentDeviceID=<forged>\\\\>"), 1u);
    EXPECT_EQ(CountStarting(lines, "CurrentDeviceID"), 1u);
}

TEST(DiagDump, ShortAnswersAreShownAsNotRead) {
    // Every slot answers whole except slot 8, whose answer lacks its last
    // byte, and the timing answer lacks its last byte: neither is shown as
    // read, and the link stays up for the slots after it.
    const link::Bytes card = catalog_test::Hex(
        "01 00 02 00 03 00 04 00 01 C0 12 64 00 A0 86 01 00 05 06 07 08 01 FE FF FF FF FF FF"
        "00 00 00 80 09 0A 00 00 01 0B 9C FF FF FF 0C 0D 00 40 39 30 31 D4 18 FC FF FF"
        "E8 03 00 00 0E 00 02 01 AA");
    const link::Bytes diag = catalog_test::Hex(
        "01 00 02 00 03 00 E8 03 05 00 06 00 02 00 11 00 FF FF 01 02 34 12 07 00 08 00 09 00"
        "0A 00 C0 5C 00");
    // Answers are queued in the order the dump asks: one per slot, then the diagnostics answer.
    catalog_test::Rig rig;
    for (int slot = 0; slot < shell::kDumpSlots; ++slot) {
        // Only slot 8 gets an answer one byte short.
        rig.Ack(0xC0, slot == 8 ? card.substr(0, card.size() - 1) : card);
    }
    rig.Ack(0x06, diag.substr(0, diag.size() - 1));
    const std::vector<std::string> lines = shell::DiagnosticsDumpLines(rig.odi, Info());
    // Short answers do not take the link down, so slot 9 is read normally after the failed slot 8.
    EXPECT_TRUE(rig.odi.Connected());
    EXPECT_EQ(CountStarting(lines, "Slot["), 16u);
    EXPECT_EQ(CountStarting(lines, "Slot[07]  valu=<    1> filt=<    2>"), 1u);
    EXPECT_EQ(CountStarting(lines, "Slot[08]  valu=<    0> filt=<    0>"), 1u);
    EXPECT_EQ(CountStarting(lines, "Slot[09]  valu=<    1> filt=<    2>"), 1u);
    EXPECT_EQ(CountStarting(lines, "t1000=<0ms> rel=<0.0%>"), 1u);
    EXPECT_EQ(CountStarting(lines, "nProf=<0>"), 1u);
}

// The default word is accepted in any letter case. A shorter word, a trailing space or a cancelled
// prompt rejects it, and a configured word replaces the default.
TEST(AccessWord, AskedMaskedAndComparedInAnyLetterCase) {
    struct Case {
        const char* configured;  // nullptr: the default word
        bool confirm;
        const char* typed;
        bool accepted;
    };
    const Case cases[] = {
        {nullptr, true, "WuppWupp", true},   {nullptr, true, "wuppwupp", true},
        {nullptr, true, "WUPPWUPP", true},   {nullptr, true, "WuppWup", false},
        {nullptr, true, "WuppWupp ", false}, {nullptr, false, "WuppWupp", false},
        {"Kessel7", true, "kESSEL7", true},  {"Kessel7", true, "WuppWupp", false},
        {"Kessel7", true, "", false},
    };
    for (const Case& c : cases) {
        // A null configured word selects the default-constructed AccessWord.
        const shell::AccessWord word =
            c.configured ? shell::AccessWord(c.configured) : shell::AccessWord();
        std::vector<int> sounds;
        std::string caption;
        std::string prompt;
        const bool accepted = shell::AskAccessWord(
            word,
            [&](std::string_view cap, std::string_view pr, std::string& answer) {
                caption = cap;
                prompt = pr;
                answer = c.typed;
                return c.confirm;
            },
            [&](int s) { sounds.push_back(s); });
        EXPECT_EQ(accepted, c.accepted) << c.typed;
        EXPECT_EQ(caption, "Cap");
        EXPECT_EQ(prompt, "Wie heisst das Zauberwort?");
        // The sonar sound plays exactly once per prompt, whether or not the word is accepted.
        EXPECT_EQ(sounds, std::vector<int>{common::SND_SONAR});
    }
}
