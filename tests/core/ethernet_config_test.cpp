// The Ethernet configuration record: decoding from a byte fixture, the
// texts the page shows, the edits against the simulated module, the mail
// block, the password scrambling and the configuration file round trip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "ethernet/NetConfig.h"
#include "ethernet/NetConfigSession.h"
#include "shell/DialogRules.h"
#include "tests/core/sim_fixture.h"
#include "tests/support/SimWrites.h"
#include "tests/support/TempDir.h"

namespace {

// A folder of this run's own under TMPDIR, with a slash at its end; two runs
// on one machine never share it.
const std::string& TestDir() {
    // Both statics are set up on the first call and live until the process ends, so every test
    // shares one folder and one cached path.
    static const mzt::test::TempDir dir("mzt_ethernet_");
    static const std::string path = dir.Path().string() + "/";
    return path;
}

using namespace mzt;
using ethernet::ENET_DATA;
using mzt::test::Hex;

// 256 bytes written from the record table, field by field.
std::string RecordFixture() {
    // Multi-byte fields are little-endian, so "5F 76" is 0x765F = 30303. The header takes 12 bytes
    // and nine addresses take 36, which puts the name capacity at offset 48, the 16 name bytes at
    // 49..64, the 127 mail bytes at 65..191, the 58 fill bytes at 192..249 and the MAC at
    // 250..255, for 256 in all.
    std::string r =
        Hex("A5"           // plausibility
            "60"           // flags: configuration valid, DHCP on
            "5F 76"        // broadcast port 30303
            "7F 00"        // SMTP length 127
            "7B 00"        // NTP port 123
            "11 27"        // TCP port 10001
            "12 27"        // alarm port 10002
            "C0 A8 00 01"  // NTP server 192.168.0.1
            "0A 00 00 07"  // in use 10.0.0.7
            "FF FF FF 00"  // mask in use
            "0A 00 00 01"  // gateway
            "08 08 08 08"  // DNS 1
            "01 01 01 01"  // DNS 2
            "C0 A8 00 0A"  // configured 192.168.0.10
            "FF FF 00 00"  // configured mask
            "0A 00 00 14"  // alarm server 10.0.0.20
            "06"           // name capacity 6
            "50 55 4D 50 20 20 FF 00 41 41 41 41 41 41 41 41");  // "PUMP  " then beyond capacity
    // Six texts, each ended by a NUL, then padded with 0xFF to the 127 bytes the length field
    // states.
    std::string smtp = std::string("a@x") + '\0' + "b@y" + '\0' + "Subj" + '\0' + "mail" + '\0' +
                       "user" + '\0' + "pw" + '\0';
    smtp.resize(127, '\xFF');
    r += smtp;
    // The fill is compared byte for byte after decoding, so it must come through unchanged.
    r += std::string(58, '\x11');
    r += Hex("00 1A 2B 3C 4D 5E");
    return r;
}

TEST(EthernetRecord, DecodesEveryFieldFromTheFixture) {
    const std::string bytes = RecordFixture();
    // The fixture must hold exactly the record's minimum size, or the offsets above are off.
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(link::MinimumSize<ENET_DATA>(), 256u);
    const link::Decoded<ENET_DATA> d = link::Decode<ENET_DATA>(bytes);
    ASSERT_TRUE(d.whole);
    const ENET_DATA& r = d.value;
    EXPECT_EQ(r.plausi, 0xA5);
    EXPECT_EQ(r.flags, 0x60);
    EXPECT_EQ(r.broadcastPort, 30303);
    EXPECT_EQ(r.smtpSize, 127);
    EXPECT_EQ(r.ntpPort, 123);
    EXPECT_EQ(r.tcpPort, 10001);
    EXPECT_EQ(r.alarmPort, 10002);
    EXPECT_EQ(r.nameCapacity, 6);
    EXPECT_EQ(r.fill, std::string(58, '\x11'));

    ethernet::NetConfigShown shown;
    ethernet::ShowRecord(r, shown);
    EXPECT_EQ(shown.useDhcp, "1");
    EXPECT_EQ(shown.broadcastPort, "30303");
    EXPECT_EQ(shown.ntpIp, "192.168.0.1");
    EXPECT_EQ(shown.ipAddress, "10.0.0.7");
    EXPECT_EQ(shown.subnetMask, "255.255.255.0");
    EXPECT_EQ(shown.gateway, "10.0.0.1");
    EXPECT_EQ(shown.primaryDns, "8.8.8.8");
    EXPECT_EQ(shown.secondaryDns, "1.1.1.1");
    EXPECT_EQ(shown.alarmIp, "10.0.0.20");
    EXPECT_EQ(shown.netBiosName, "PUMP");
    EXPECT_EQ(shown.mac, "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(shown.smtp[0], "a@x");
    EXPECT_EQ(shown.smtp[4], "user");

    // One byte short is no record.
    EXPECT_FALSE(link::Decode<ENET_DATA>(std::string_view(bytes).substr(0, 255)).whole);
}

TEST(EthernetRecord, TextsOfFields) {
    struct AddressCase {
        const char* typed;
        std::optional<std::string> bytes;
    };
    // AddressBytes wants exactly four parts. A part above 255 keeps its low byte (300 is 0x12C,
    // giving 0x2C), and words read as 0; the session edits below refuse both.
    const AddressCase addresses[] = {
        {"10.1.2.3", Hex("0A 01 02 03")}, {"10.0.0.300", Hex("0A 00 00 2C")},
        {"a.b.c.d", Hex("00 00 00 00")},  {"10.1.2", std::nullopt},
        {"1.2.3.4.5", std::nullopt},      {"", std::nullopt},
    };
    for (const AddressCase& c : addresses) {
        EXPECT_EQ(ethernet::AddressBytes(c.typed), c.bytes) << c.typed;
    }

    // Sixteen letters, so each capacity below shows how much of the field counts.
    ENET_DATA r;
    r.name = std::string("ABCDEFGHIJKLMNOP");
    struct NameCase {
        uint8_t capacity;
        const char* shown;
    };
    // A capacity of 0xFF shows all 16 bytes, 4 shows the first four, and 0 shows none.
    for (const NameCase& c :
         {NameCase{0xFF, "ABCDEFGHIJKLMNOP"}, NameCase{4, "ABCD"}, NameCase{0, ""}}) {
        r.nameCapacity = c.capacity;
        EXPECT_EQ(ethernet::NetBiosName(r), c.shown) << int(c.capacity);
    }
    // FitName makes the text exactly the given length, cutting a long one or padding a short one
    // with NULs.
    EXPECT_EQ(ethernet::FitName("LONGNAME", 4), "LONG");
    EXPECT_EQ(ethernet::FitName("AB", 4), std::string("AB\0\0", 4));

    // Only these two codes are checked here.
    EXPECT_EQ(ethernet::DaylightSavingText(3), "AUTO(ON)");
    EXPECT_EQ(ethernet::DaylightSavingText(0), "MANU(OFF)");
}

// SplitSmtp drops the 0xFF padding around a text but keeps its spaces, keeps an empty text between
// two NULs, and leaves any text the block lacks empty.
TEST(EthernetRecord, MailBlockSplitsAndJoins) {
    const std::string block = std::string("\xFF s \xFF") + '\0' + "r" + '\0' + '\0' + "srv" + '\0';
    const ethernet::SmtpTexts t = ethernet::SplitSmtp(block);
    EXPECT_EQ(t.text[0], " s ");
    EXPECT_EQ(t.text[1], "r");
    EXPECT_EQ(t.text[2], "");
    EXPECT_EQ(t.text[3], "srv");
    EXPECT_EQ(t.text[5], "");
    // The join trims the spaces and ends each of the six texts with a NUL, so "s\0" "r\0" "\0"
    // "srv\0" "\0" "\0" makes 11 bytes.
    EXPECT_EQ(ethernet::JoinSmtp(t), std::string("s\0r\0\0srv\0\0\0", 11));
}

// Every dump line has the form Key=<value>; the mail block is dumped as hex.
TEST(EthernetRecord, DumpPrintsWhatArrivedAndMasksThePassword) {
    const std::vector<std::string> whole = ethernet::NetConfigDumpLines(RecordFixture());
    const auto has = [](const std::vector<std::string>& lines, const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    };
    EXPECT_TRUE(has(whole, "Plausi=<A5>"));
    EXPECT_TRUE(has(whole, "Flags.cfgValid=<True>"));
    EXPECT_TRUE(has(whole, "Flags.dhcp=<True>"));
    EXPECT_TRUE(has(whole, "Size1=<30303>"));
    EXPECT_TRUE(has(whole, "DefaultIPAddr=<192.168.0.10>"));
    EXPECT_TRUE(has(whole, "NetBIOSNameLength=<6>"));
    EXPECT_TRUE(has(whole, "MyMACAddr=<00:1A:2B:3C:4D:5E>"));
    std::string smtpLine;
    for (const std::string& l : whole) {
        // Keeps the last line that starts with "Smtp=<".
        if (l.rfind("Smtp=<", 0) == 0) {
            smtpLine = l;
        }
    }
    // "user" then NUL, then the password "pw" masked.
    EXPECT_NE(smtpLine.find("7573657200****00"), std::string::npos) << smtpLine;
    // "7077" is the hex of "pw", so the clear password must not appear anywhere in the line.
    EXPECT_EQ(smtpLine.find("7077"), std::string::npos);

    // An answer cut inside the NTP address: nothing from there on.
    const std::vector<std::string> cut =
        ethernet::NetConfigDumpLines(std::string_view(RecordFixture()).substr(0, 14));
    // Fourteen bytes end two bytes into the NTP address, so the alarm port is the last whole field
    // and the last line.
    EXPECT_TRUE(has(cut, "AlmPort=<10002>"));
    EXPECT_EQ(cut.back(), "AlmPort=<10002>");

    // A mail length beyond the block is taken as 127.
    std::string big = RecordFixture();
    // The length bytes become 0x7FFF = 32767, far beyond the block, so the dump caps it at 127
    // bytes, or 254 hex digits.
    big[4] = '\xFF';
    big[5] = '\x7F';
    for (const std::string& l : ethernet::NetConfigDumpLines(big)) {
        if (l.rfind("Smtp=<", 0) == 0) {
            EXPECT_EQ(l.size(), std::string("Smtp=<>").size() + 2 * 127);
        }
    }
}

// ScramblePassword gives 8 hex digits, then two hex digits per byte of the password padded up to a
// multiple of 8. "a" gives 8 + 16 = 24 and the 25-byte text gives 8 + 64 = 72. A key differing in
// one bit, a single changed digit past the first 8, or text that is not scrambled all unscramble
// to nullopt rather than to wrong text.
TEST(EthernetScramble, RoundTripsAndRefusesForeignValues) {
    const ethernet::ScrambleKey key = ethernet::DefaultScrambleKey();
    EXPECT_EQ(ethernet::ScramblePassword("", key), "");
    for (const std::string pw : {"a", "secret12", "a longer password of 25 b"}) {
        const std::string hex = ethernet::ScramblePassword(pw, key);
        EXPECT_EQ(hex.size(), 8 + 2 * ((pw.size() + 7) / 8 * 8)) << pw;
        EXPECT_EQ(hex.find(link::PlHexDump(pw)), std::string::npos) << "clear text in " << hex;
        EXPECT_EQ(ethernet::UnscramblePassword(hex, key), pw);
        ethernet::ScrambleKey other = key;
        other.k[2] ^= 1;
        EXPECT_EQ(ethernet::UnscramblePassword(hex, other), std::nullopt) << pw;
        std::string tampered = hex;
        tampered[10] = tampered[10] == '0' ? '1' : '0';
        EXPECT_EQ(ethernet::UnscramblePassword(tampered, key), std::nullopt) << pw;
    }
    EXPECT_EQ(ethernet::UnscramblePassword("plain", key), std::nullopt);
}

TEST(EthernetScramble, KeyComesFromTheSettings) {
    // Each test works in its own subfolder of the run's folder.
    const std::string dir = TestDir() + "eth_key_ini";
    ::mkdir(dir.c_str(), 0700);
    const std::string path = dir + "/MZT.ini";
    // The key is 32 hex digits read as four 32-bit words, so "00000001..." gives 1, 2, 3 and 0xFF;
    // the delta takes a 0x prefix.
    std::ofstream(path) << "[Security]\r\nScrambleKey=000000010000000200000003000000FF\r\n"
                        << "ScrambleDelta=0x10\r\n";
    shell::IniFile ini(path);
    ini.Load();
    const ethernet::ScrambleKey key = ethernet::ReadScrambleKey(ini);
    EXPECT_EQ(key.k, (std::array<uint32_t, 4>{1, 2, 3, 0xFF}));
    EXPECT_EQ(key.delta, 0x10u);
    // An ini file that does not exist still loads, and the key then falls back to the default.
    shell::IniFile none(dir + "/missing.ini");
    none.Load();
    EXPECT_EQ(ethernet::ReadScrambleKey(none).delta, ethernet::DefaultScrambleKey().delta);
}

// The session against the simulated module, with scripted answers to the
// input dialog.
class EthernetSession : public sim::testing::SimLinkFixture {
  protected:
    // The services record everything the session shows or asks, so tests can check the dialog
    // without a window.
    EthernetSession() {
        ethernet::NetConfigServices s;
        // The text the dialog offers is recorded before it is replaced; an unset answer stands for
        // a cancelled dialog, which returns false.
        s.input = [this](const std::string&, const std::string& prompt, std::string& text) {
            offered.push_back(text);
            prompts.push_back(prompt);
            if (!answer) {
                return false;
            }
            text = *answer;
            return true;
        };
        s.sound = [this](int sound) { sounds.push_back(sound); };
        s.log = [this](const std::string& line) { log.push_back(line); };
        s.statusText = [this](const std::string& t) { status = t; };
        s.note = [this](const std::string& t) { note = t; };
        // Answers every question with messageAnswer, which the load tests set to decline or
        // accept.
        s.message = [this](const std::string& text, int, int) {
            questions.push_back(text);
            return messageAnswer;
        };
        // Files the session makes for itself, such as the load backup, go into the run's folder
        // under the given prefix.
        s.newConfigFile = [](std::string_view prefix) {
            return TestDir() + std::string(prefix) + "_session.txt";
        };
        // The session is made last, after all services are in place.
        session.emplace(odi, 1, ethernet::DefaultScrambleKey(), s);
    }
    sim::SimNet& Net() { return Device().Net(); }
    // Reads the simulated module's record directly, without going through the session.
    uint8_t RecordByte(size_t at) { return static_cast<uint8_t>(Net().record[at]); }
    std::string RecordBytes(size_t at, size_t n) { return Net().record.substr(at, n); }
    bool Logged(std::string_view text) const {
        for (const std::string& l : log) {
            if (l.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::optional<std::string> answer;
    std::vector<std::string> offered;
    std::vector<std::string> prompts;
    std::vector<int> sounds;
    std::vector<std::string> log;
    std::string status;
    std::string note;
    std::vector<std::string> questions;
    int messageAnswer = shell::kAnswerOk;
    std::optional<ethernet::NetConfigSession> session;
};

TEST_F(EthernetSession, ReadFillsTheFieldsAndParameters) {
    // Byte 1 is the flag byte; 0x60 shows as DHCP on.
    Net().record[1] = 0x60;
    session->ReadNetConfig();
    const ethernet::NetConfigShown& s = session->Shown();
    EXPECT_EQ(s.useDhcp, "1");
    EXPECT_EQ(s.ipAddress, "192.168.0.10");
    EXPECT_EQ(s.netBiosName, "KESTRANE7710");
    EXPECT_EQ(s.broadcastPort, "30303");
    EXPECT_EQ(s.smtp[0], "kmc7710@example.com");
    EXPECT_EQ(session->PasswordLength(), 4u);
    EXPECT_EQ(s.timeZone, "60");
    EXPECT_EQ(s.ntpEnabled, "1");
    EXPECT_FALSE(s.daylightSaving.empty());
    EXPECT_FALSE(session->RereadPending());
    EXPECT_TRUE(session->RecordRead());
}

// First a full read, so the short read below has to clear fields it had filled.
TEST_F(EthernetSession, ShortRecordLeavesTheFieldsEmpty) {
    session->ReadNetConfig();
    ASSERT_TRUE(session->RecordRead());
    // At 200 bytes the record is under the 256 it needs, so it decodes as no record.
    Net().record.resize(200);
    session->ReadNetConfig();
    EXPECT_EQ(session->Shown().ipAddress, "");
    EXPECT_EQ(session->Shown().smtp[0], "");
    EXPECT_FALSE(session->RereadPending());  // keeps its state
    EXPECT_FALSE(session->RecordRead());
    // A file now would hold the empty fields: SAVE refuses.
    EXPECT_EQ(session->Save(TestDir() + "eth_never.txt"), ethernet::NetSaveResult::kNoRecord);
}

// Each case first puts its before bytes into the record and sets the name capacity to 12, then
// reads so the dialog offers the current value, then clears the device log so only the edit's own
// commands remain.
TEST_F(EthernetSession, EditsWriteWhatTheFieldTakes) {
    // How an edit ends: written and committed, left alone (cancelled), or
    // refused (nothing written, the failure sound and a note).
    enum class End { kWritten, kLeft, kRefused };
    struct Case {
        const char* what;
        std::function<void(ethernet::NetConfigSession&)> edit;
        std::optional<std::string> answer;
        size_t at;
        std::string before;
        std::string offered;
        std::string after;
        End end;
    };
    // The flag byte's "1" stands for 0x40. Writing 0 clears 0x20 as well (0x60 becomes 0x00), and
    // writing 1 to 0x20 gives 0x40, not 0x60.
    const auto flag = [](auto& s) { s.EditNetFlag(1, "DHCP enable", 6); };
    const auto port = [](auto& s) { s.EditNetPort(2, "Broadcast port"); };
    const auto address = [](auto& s) { s.EditNetAddress(36, "IP address"); };
    const std::string ip = Hex("C0 A8 00 0A");
    // Ports are written little-endian: 1234 is 0x04D2, stored as D2 04, and 65535 is the highest
    // port taken.
    const Case cases[] = {
        {"DHCP off clears bit 5 too", flag, "0", 1, Hex("60"), "1", Hex("00"), End::kWritten},
        {"DHCP on", flag, "1", 1, Hex("20"), "0", Hex("40"), End::kWritten},
        {"DHCP flag beyond 0 and 1", flag, "3", 1, Hex("20"), "0", Hex("20"), End::kRefused},
        {"DHCP flag not a number", flag, "on", 1, Hex("20"), "0", Hex("20"), End::kRefused},
        {"port", port, "1234", 2, Hex("5F 76"), "30303", Hex("D2 04"), End::kWritten},
        {"port 65535", port, "65535", 2, Hex("5F 76"), "30303", Hex("FF FF"), End::kWritten},
        {"port beyond 16 bits", port, "99999", 2, Hex("5F 76"), "30303", Hex("5F 76"),
         End::kRefused},
        {"port beyond 32 bits", port, "4294967297", 2, Hex("5F 76"), "30303", Hex("5F 76"),
         End::kRefused},
        {"port not a number", port, "12x", 2, Hex("5F 76"), "30303", Hex("5F 76"), End::kRefused},
        {"port emptied", port, "", 2, Hex("5F 76"), "30303", Hex("5F 76"), End::kRefused},
        {"address", address, "10.1.2.3", 36, ip, "192.168.0.10", Hex("0A 01 02 03"), End::kWritten},
        {"address of three parts", address, "10.1.2", 36, ip, "192.168.0.10", ip, End::kRefused},
        {"address of five parts", address, "1.2.3.4.5", 36, ip, "192.168.0.10", ip, End::kRefused},
        {"address part beyond a byte", address, "10.0.0.300", 36, ip, "192.168.0.10", ip,
         End::kRefused},
        {"address of words", address, "a.b.c.d", 36, ip, "192.168.0.10", ip, End::kRefused},
        {"address part empty", address, "10..0.1", 36, ip, "192.168.0.10", ip, End::kRefused},
        {"cancelled", [](auto& s) { s.EditNetPort(8, "Server port"); }, std::nullopt, 8,
         Hex("11 27"), "10001", Hex("11 27"), End::kLeft},
        {"name cut to capacity", [](auto& s) { s.EditNetName(48, 49, "NETBIOS name"); },
         "ABCDEFGHIJKLMNOPQRS", 49, "KESTRANE7710", "KESTRANE7710", "ABCDEFGHIJKL", End::kWritten},
        {"name padded", [](auto& s) { s.EditNetName(48, 49, "NETBIOS name"); }, "AB", 49,
         "KESTRANE7710", "KESTRANE7710", std::string("AB\0\0\0\0\0\0\0\0\0\0", 12), End::kWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Net().record.replace(c.at, c.before.size(), c.before);
        Net().record[48] = 12;
        const uint32_t commits = Net().commits;
        offered.clear();
        note.clear();
        answer = c.answer;
        session->ReadNetConfig();
        Device().ClearLog();
        c.edit(*session);
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered[0], c.offered);
        EXPECT_EQ(RecordBytes(c.at, c.after.size()), c.after);
        // A commit and the logged command happen only when something is written; a cancelled or
        // refused edit sends neither.
        EXPECT_EQ(Net().commits, commits + (c.end == End::kWritten ? 1 : 0));
        EXPECT_EQ(Device().LastLogged(0x09, 0x0015) != nullptr, c.end == End::kWritten);
        // DIDA sounds for a write, KEY for a cancel and GLUCK for a refusal.
        EXPECT_EQ(sounds.back(), c.end == End::kWritten ? common::SND_DIDA
                                 : c.end == End::kLeft  ? common::SND_KEY
                                                        : common::SND_GLUCK);
        EXPECT_EQ(note.empty(), c.end != End::kRefused) << note;
        // Every edit, even a refused or cancelled one, leaves a reread pending.
        EXPECT_TRUE(session->RereadPending());
    }
    // The note names what the field takes.
    answer = "99999";
    // Runs with the last case's state; only the note's wording is checked.
    session->EditNetPort(2, "Broadcast port");
    EXPECT_EQ(note, "Out of range: enter a whole number in 0..65535");
    answer = "10.0.0.300";
    session->EditNetAddress(36, "IP address");
    // Only the start of the note is fixed.
    EXPECT_EQ(note.rfind("Not an address: enter four numbers 0..255", 0), 0u) << note;
}

// The edit writes the configured address at 36, while the shown one is the address in use; the
// module only shows the new one after the NetControl call.
TEST_F(EthernetSession, TheModuleAppliesTheStaticAddressOnRestart) {
    answer = "10.1.2.3";
    session->EditNetAddress(36, "IP address");
    session->ReadNetConfig();
    EXPECT_EQ(session->Shown().ipAddress, "192.168.0.10");  // still the one in use
    EXPECT_TRUE(link::NetControl(odi, 2).Ok());
    session->ReadNetConfig();
    EXPECT_EQ(session->Shown().ipAddress, "10.1.2.3");
}

TEST_F(EthernetSession, NameCapacityBeyondTheFieldIsTakenAs16) {
    // 0xFF is taken as the full 16 bytes, so 16 are offered and a 20-letter answer is cut to 16.
    Net().record[48] = '\xFF';
    Net().record.replace(49, 16, "ABCDEFGHIJKLMNOP");
    answer = "0123456789ABCDEFGHIJ";
    session->EditNetName(48, 49, "NETBIOS name");
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(RecordBytes(49, 16), "0123456789ABCDEF");
    // The mail block after the name is untouched.
    EXPECT_EQ(RecordBytes(65, 19), "kmc7710@example.com");
}

TEST_F(EthernetSession, MailBlockIsWrittenCutAndNeverLogsThePassword) {
    session->ReadNetConfig();
    // A text that fits writes the block and sounds DIDA; the log shows the password only as
    // asterisks.
    session->SmtpEnter(ethernet::SmtpTexts::kPassword, "Geheim99");
    EXPECT_EQ(sounds.back(), common::SND_DIDA);
    const ethernet::SmtpTexts t = ethernet::SplitSmtp(RecordBytes(65, 127));
    EXPECT_EQ(t.text[ethernet::SmtpTexts::kPassword], "Geheim99");
    EXPECT_EQ(t.text[ethernet::SmtpTexts::kSender], "kmc7710@example.com");
    EXPECT_FALSE(Logged("Geheim99"));
    EXPECT_TRUE(Logged("********"));

    // 120 letters plus the other texts and their NULs pass 127 bytes. The block is cut, the sound
    // is KEY instead of DIDA, and the status line names the limit.
    session->SmtpEnter(ethernet::SmtpTexts::kSubject, std::string(120, 'S'));
    EXPECT_EQ(sounds.back(), common::SND_KEY);
    EXPECT_NE(status.find("(127)"), std::string::npos);
    EXPECT_EQ(Net().record.size(), 256u);
    // Byte 250 is the first MAC byte, which must survive a cut block.
    EXPECT_EQ(RecordByte(250), 0x00);  // the MAC behind the block is untouched
}

TEST_F(EthernetSession, SaveThenLoadRestoresTheConfiguration) {
    const std::string path = TestDir() + "NETCFG_roundtrip.txt";
    session->ReadNetConfig();
    session->SmtpEnter(ethernet::SmtpTexts::kSender, "Pump <alarm@site>");
    session->SmtpEnter(ethernet::SmtpTexts::kPassword, "p4ss word");
    // Reads again so Save writes what the module now holds.
    session->ReadNetConfig();
    ASSERT_EQ(session->Save(path), ethernet::NetSaveResult::kSaved);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read or write the file, since it holds the scrambled password.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::string> lines;
    ASSERT_TRUE(common::ReadLines(path, lines));
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0], "FileType=<QMT_EthernetConfig>");
    EXPECT_EQ(lines[7], "UseDHCP=<0>");
    // The password line is scrambled: neither the clear text nor its hex may appear on any line.
    EXPECT_EQ(lines[23].find("p4ss"), std::string::npos);
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find(link::PlHexDump("p4ss")), std::string::npos) << l;
    }

    // Another configuration in the module; the load brings the saved one back.
    const std::string saved = Net().record;
    // Empties the mail block and changes the configured address and the server port, so the load
    // has something to restore.
    Net().record.replace(65, 127, std::string(127, '\0'));
    Net().record.replace(36, 4, Hex("01 02 03 04"));
    Net().record.replace(8, 2, Hex("00 00"));
    const uint32_t commits = Net().commits;
    EXPECT_EQ(session->Load(path), ethernet::NetLoadResult::kComplete);
    EXPECT_EQ(sounds.back(), common::SND_DIDA);
    // The load commits at least once.
    EXPECT_GT(Net().commits, commits);
    // Only the DHCP bit of the flag byte is the file's: the rest stays.
    EXPECT_EQ(Net().record, saved);
    const ethernet::SmtpTexts t = ethernet::SplitSmtp(RecordBytes(65, 127));
    EXPECT_EQ(t.text[ethernet::SmtpTexts::kSender], "Pump <alarm@site>");
    EXPECT_EQ(t.text[ethernet::SmtpTexts::kPassword], "p4ss word");
    EXPECT_FALSE(Logged("p4ss"));
    // The question listed the changes, the password masked, and named the
    // backup, which holds the configuration before the load.
    ASSERT_EQ(questions.size(), 1u);
    // Each change is listed as old -> new, and the password only as *** on both sides.
    EXPECT_NE(questions[0].find("record 0: IPAddress 1.2.3.4 -> 192.168.0.10\n"), std::string::npos)
        << questions[0];
    EXPECT_NE(questions[0].find("record 0: SmtpPassWord *** -> ***\n"), std::string::npos);
    EXPECT_EQ(questions[0].find("p4ss"), std::string::npos);
    // The backup is made before the load writes anything, so it holds the module's values as
    // changed above.
    const std::string backup = TestDir() + "NETCFG_BACKUP_session.txt";
    EXPECT_NE(questions[0].find(backup), std::string::npos);
    std::vector<std::string> backupLines;
    ASSERT_TRUE(common::ReadLines(backup, backupLines));
    EXPECT_EQ(backupLines[2], "IPAddress=<1.2.3.4>");
    EXPECT_EQ(backupLines[9], "ServerPort=<0>");
    // Removed so the next load's backup starts fresh.
    std::remove(backup.c_str());
}

// A file is checked whole before the module is touched; what it does not
// name keeps the module's value.
TEST_F(EthernetSession, LoadChecksTheWholeFileAndKeepsWhatItDoesNotName) {
    const std::string dir = TestDir();
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + name) << text;
        return dir + name;
    };
    // DHCP off, so a load that turns it on shows in byte 1.
    Net().record[1] = 0x20;
    const std::string before = Net().record;
    struct Refused {
        const char* name;
        std::string text;
        ethernet::NetLoadResult result;
        const char* said;
    };
    const Refused refused[] = {
        {"unknown key", "UseDHCP=<TRUE>\r\nComment=<x>\r\nNtpPort=<124>\r\n",
         ethernet::NetLoadResult::kRefused, "line 3, key Comment: unknown key"},
        {"port beyond 16 bits", "NtpPort=<99999>\r\n", ethernet::NetLoadResult::kRefused,
         "line 2, key NtpPort: 99999 is outside 0..65535"},
        {"address of 5 parts", "GatewayIP=<1.2.3.4.5>\r\n", ethernet::NetLoadResult::kRefused,
         "line 2, key GatewayIP"},
        {"mail texts over 127 bytes", "SmtpServer=<" + std::string(125, 'm') + ">\r\n",
         ethernet::NetLoadResult::kRefused, "line 2, key SmtpServer: the mail texts take"},
        {"name over its capacity", "NetBiosName=<" + std::string(17, 'n') + ">\r\n",
         ethernet::NetLoadResult::kRefused, "line 2, key NetBiosName"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        questions.clear();
        Device().ClearLog();
        const std::string file =
            write("NETCFG_bad.txt", "FileType=<QMT_EthernetConfig>\r\n" + r.text);
        EXPECT_EQ(session->Load(file), r.result);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find(r.said), std::string::npos) << questions[0];
        // A refused file sends no writes at all and leaves the record as it was.
        EXPECT_EQ(test::Writes(Device().Log()), std::vector<std::string>{});
        EXPECT_EQ(Net().record, before);
        EXPECT_EQ(sounds.back(), common::SND_GLUCK);
    }

    // A password saved with another key is not written; the module keeps
    // its own, and the rest loads.
    const std::string odd = write("NETCFG_odd.txt",
                                  "FileType=<QMT_EthernetConfig>\r\nUseDHCP=<TRUE>\r\n"
                                  "NtpPort=<124>\r\nSmtpPassWord=<notscrambled>\r\n");
    // The module's password, to check that the odd file leaves it alone.
    const std::string password = ethernet::SplitSmtp(RecordBytes(65, 127)).text[5];
    EXPECT_EQ(session->Load(odd), ethernet::NetLoadResult::kComplete);
    EXPECT_TRUE(Logged("key SmtpPassWord: saved with another scramble key"));
    // The load sets only the DHCP bit, 0x40, and keeps 0x20, giving 0x60; NtpPort 124 lands
    // little-endian as 7C 00.
    EXPECT_EQ(RecordByte(1), 0x60);
    EXPECT_EQ(RecordBytes(6, 2), Hex("7C 00"));
    EXPECT_EQ(ethernet::SplitSmtp(RecordBytes(65, 127)).text[5], password);
    EXPECT_EQ(RecordBytes(8, 2), before.substr(8, 2));  // not named: kept

    // Declined: nothing written.
    write("NETCFG_yes.txt", "FileType=<QMT_EthernetConfig>\r\nUseDHCP=<yes>\r\n");
    // Declining the question must stop the load before any write.
    messageAnswer = shell::kAnswerCancel;
    Device().ClearLog();
    EXPECT_EQ(session->Load(dir + "NETCFG_yes.txt"), ethernet::NetLoadResult::kDeclined);
    EXPECT_EQ(test::Writes(Device().Log()), std::vector<std::string>{});
    messageAnswer = shell::kAnswerOk;
    EXPECT_EQ(session->Load(dir + "NETCFG_yes.txt"), ethernet::NetLoadResult::kComplete);
    EXPECT_EQ(RecordByte(1), 0x20);

    // A file of another type is refused on its first line and changes nothing.
    const std::string other = write("NETCFG_other.txt",
                                    "FileType=<QMT_LoggerConfiguration>\r\n"
                                    "UseDHCP=<1>\r\n");
    EXPECT_EQ(session->Load(other), ethernet::NetLoadResult::kWrongType);
    EXPECT_EQ(sounds.back(), common::SND_GLUCK);
    EXPECT_EQ(RecordByte(1), 0x20);

    // A commit that does not answer 1 leaves the load incomplete.
    Net().record[0] = 0;
    EXPECT_EQ(session->Load(dir + "NETCFG_odd.txt"), ethernet::NetLoadResult::kIncomplete);
    std::remove((dir + "NETCFG_BACKUP_session.txt").c_str());
}

}  // namespace
