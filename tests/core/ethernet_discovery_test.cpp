// Discovery: announcements read as a table of datagrams, the device list's
// rules (one row per address, text order, no spoofed or own rows, at most
// 512 rows), and fake devices announcing over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "ethernet/Discovery.h"
#include "link/UdpSocket.h"
#include "sim/SimAnnouncer.h"

namespace {

using namespace mzt::ethernet;

// Joins the lines with sep, which is a carriage return by default. A separator is added only once
// out already holds text, so an empty list gives an empty string and there is no separator at the
// end.
std::string Lines(std::initializer_list<std::string_view> lines, std::string_view sep = "\r") {
    std::string out;
    for (std::string_view l : lines) {
        if (!out.empty()) {
            out += sep;
        }
        out += l;
    }
    return out;
}

const std::string kFull =
    Lines({"DEV01", "00:11:22:33:44:55", "10.0.0.7", "5000", "KESI DHCP/PWR event", "STATIC", "P1",
           "TypeA", "opt", "1.02", "123", "Pump", "G1", "3"});

// Each case names only the cells it expects. Every other column must come back empty, and a case
// that expects rejection only checks that no row is returned.
TEST(Announcement, ReadsTheLinesIntoColumns) {
    struct Case {
        const char* what;
        std::string datagram;
        std::map<DeviceColumn, std::string> cells;  // columns not named are empty
        bool accepted = true;
    };
    const Case cases[] = {
        {"static section",
         kFull,
         {{kColName, "DEV01"},
          {kColMac, "00:11:22:33:44:55"},
          {kColIp, "10.0.0.7"},
          {kColPort, "5000"},
          {kColProject, "P1"},
          {kColDevice, "TypeA"},
          {kColOptions, "opt"},
          {kColFirmware, "1.02"},
          {kColSerial, "123"},
          {kColNickName, "Pump"},
          {kColGroup, "G1"},
          {kColPosition, "3"}}},
        {"client address, LF ignored, spaces trimmed, marker in any case",
         Lines({" D2 ", "AA", "10.0.0.8", "1", "10.0.0.99", "BB", "kesi dhcp/pwr EVENT", "junk",
                "dynamic", "  12h ", "green", "0"},
               "\r\n"),
         {{kColName, "D2"},
          {kColMac, "AA"},
          {kColIp, "10.0.0.8"},
          {kColPort, "1"},
          {kColClientIp, "10.0.0.99"},
          {kColClientMac, "BB"},
          {kColOnTime, "12h "},
          {kColAmpel, "green"},
          {kColErrorCode, "0"}}},
        {"marker without its spaces is none",
         Lines({"N", "M", "10.0.0.1", "2", "KESIDHCP/PWR EVENT"}),
         {},
         false},
        {"header as the last line starts nothing",
         Lines({"N", "M", "10.0.0.1", "2", "KESI DHCP/PWR event", "STATIC"}),
         {{kColName, "N"}, {kColMac, "M"}, {kColIp, "10.0.0.1"}, {kColPort, "2"}}},
        {"client address but no marker in line 7",
         Lines({"N", "M", "10.0.0.1", "2", "10.0.0.3", "CM", "other", "KESI DHCP/PWR event"}),
         {},
         false},
        {"no marker", Lines({"N", "M", "10.0.0.1", "2", "hello"}), {}, false},
        {"marker too early", Lines({"KESI DHCP/PWR event", "M", "10.0.0.1"}), {}, false},
        {"marker beyond 255 bytes", std::string(260, 'x') + "\rKESI DHCP/PWR event", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ASSERT_EQ returns from the whole test, so a wrong accept or reject ends all later cases
        // too, not just this one.
        const std::optional<DeviceRow> row = ParseAnnouncement(c.datagram);
        ASSERT_EQ(row.has_value(), c.accepted);
        if (!row) {
            continue;
        }
        // Every column is compared, not only the named ones, so a value that lands in the wrong
        // column fails. The column header is printed to show which one.
        for (int col = 0; col < kColumnCount; ++col) {
            const auto it = c.cells.find(static_cast<DeviceColumn>(col));
            EXPECT_EQ((*row)[col], it == c.cells.end() ? "" : it->second)
                << DeviceColumns()[col].header;
        }
    }
}

TEST(Announcement, DottedAddresses) {
    for (const char* good : {"10.0.0.7", "255.255.255.255", "0.0.0.0"}) {
        EXPECT_TRUE(IsDottedIpv4(good)) << good;
    }
    // The refusals cover three or five parts, 256, a letter, an empty part, a leading space, a
    // four-digit part and a trailing control byte.
    for (const char* bad : {"", "10.0.0", "10.0.0.7.1", "10.0.0.256", "10.0.0.x", "10..0.7",
                            " 10.0.0.7", "1000.0.0.7", "10.0.0.7\x01"}) {
        EXPECT_FALSE(IsDottedIpv4(bad)) << bad;
    }
    // An empty or "0" port text falls back to 30303, and any other number, such as 30304, is used
    // as given.
    EXPECT_EQ(DiscoveryPort("30304"), 30304);
    EXPECT_EQ(DiscoveryPort(""), 30303);
    EXPECT_EQ(DiscoveryPort("0"), 30303);
    EXPECT_EQ(InjectionDatagram().size(), 16u);
}

std::string AnnouncementFrom(const std::string& ip, const std::string& name = "DEV") {
    return Lines({name, "00:11:22:33:44:55", ip, "5000", "KESI DHCP/PWR event"});
}

TEST(DeviceList, RowsFollowTheRules) {
    std::vector<std::string> log;
    DeviceGrid::Services s;
    s.log = [&log](const std::string& l) { log.push_back(l); };
    s.now = [] { return mzt::common::DateTime{2026, 3, 18, 12, 0, 0}; };
    s.userLevel = 3;
    DeviceGrid grid(s);
    grid.SetOwnAddress("10.0.0.1");

    EXPECT_TRUE(grid.OnAnnouncement(AnnouncementFrom("10.0.0.9"), "10.0.0.9"));
    EXPECT_TRUE(grid.OnAnnouncement(AnnouncementFrom("10.0.0.10"), "10.0.0.10"));
    // Same address as the first row: it replaces that row's name instead of adding a row, yet
    // still counts as accepted.
    EXPECT_TRUE(grid.OnAnnouncement(AnnouncementFrom("10.0.0.9", "AGAIN"), "10.0.0.9"));
    // The own address, a spoofed address, and an address that is no address.
    EXPECT_FALSE(grid.OnAnnouncement(AnnouncementFrom("10.0.0.1"), "10.0.0.1"));
    EXPECT_FALSE(grid.OnAnnouncement(AnnouncementFrom("10.0.0.9", "FAKE"), "10.0.0.66"));
    EXPECT_FALSE(grid.OnAnnouncement(AnnouncementFrom("10.0.0.x"), "10.0.0.x"));
    ASSERT_EQ(grid.Rows().size(), 2u);
    EXPECT_EQ(grid.Rows()[0][kColIp], "10.0.0.10");
    EXPECT_EQ(grid.Rows()[0][kColIdx], "1");
    EXPECT_EQ(grid.Rows()[1][kColIp], "10.0.0.9");
    EXPECT_EQ(grid.Rows()[1][kColName], "AGAIN");
    EXPECT_EQ(grid.Rows()[1][kColIdx], "2");
    EXPECT_NE(std::find(log.begin(), log.end(), "2026-03-18_12:00:00 FOUND:10.0.0.9"), log.end());
    // Every log byte must be at least 0x20, so the carriage returns of the datagram never reach a
    // log line.
    for (const std::string& l : log) {
        for (char c : l) {
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "control byte in log line " << l;
        }
    }

    grid.AddRemoteDevice("far.example", "192.0.2.5", 1500);
    ASSERT_EQ(grid.Rows().size(), 3u);
    EXPECT_EQ(grid.Rows()[2][kColIp], "192.0.2.5");
    EXPECT_EQ(grid.Rows()[2][kColPort], "1500");
    EXPECT_EQ(grid.Rows()[2][kColDevice], "?");
    // An empty address adds no row.
    grid.AddRemoteDevice("unresolved", "", 1500);
    EXPECT_EQ(grid.Rows().size(), 3u);
}

TEST(DeviceList, AFloodStopsAt512Rows) {
    DeviceGrid grid;
    // i / 250 gives the third part 0 to 2 and i % 250 the fourth, so all 600 addresses differ. For
    // example, i = 512 gives 10.1.2.12.
    for (int i = 0; i < 600; ++i) {
        const std::string ip = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250);
        grid.OnAnnouncement(AnnouncementFrom(ip), ip);
    }
    EXPECT_EQ(grid.Rows().size(), kMaxDeviceRows);
    // A known device still updates its row when the list is full.
    EXPECT_TRUE(grid.OnAnnouncement(AnnouncementFrom("10.1.0.0", "NEWNAME"), "10.1.0.0"));
    EXPECT_EQ(grid.Rows()[0][kColName], "NEWNAME");
    // The last Idx is 512, so numbering stays dense up to the cap.
    EXPECT_EQ(grid.Rows().back()[kColIdx], "512");
}

// Fake devices on 127.0.0.2 and up; one at 127.0.0.5 claims 127.0.0.2's
// address. The listener on 127.0.0.1 queries the announcer and takes what
// arrives.
TEST(DiscoveryLoopback, ListsTheDevicesThatAnnounceThemselves) {
    using mzt::sim::SimAnnouncementText;
    std::vector<mzt::sim::SimAnnouncedDevice> devices = {
        {"127.0.0.2", SimAnnouncementText("D2", "00:00:00:00:00:02", "127.0.0.2", 1, "T", "2")},
        {"127.0.0.3", SimAnnouncementText("D3", "00:00:00:00:00:03", "127.0.0.3", 1, "T", "3")},
        {"127.0.0.4", SimAnnouncementText("D4", "00:00:00:00:00:04", "127.0.0.4", 1, "T", "4")},
        {"127.0.0.5", SimAnnouncementText("EVIL", "66:66:66:66:66:66", "127.0.0.2", 1, "T", "5")},
    };
    mzt::sim::SimAnnouncer announcer;
    // Binding to port 0 and closing again yields a free port number for the announcer to listen
    // on.
    UdpSocket probe;
    ASSERT_TRUE(probe.Bind("127.0.0.2", 0));
    const uint16_t queryPort = probe.LocalPort();
    probe.Close();
    ASSERT_TRUE(announcer.Start("127.0.0.2", queryPort, devices));

    std::mutex m;
    DeviceGrid grid;
    grid.SetOwnAddress("127.0.0.1");
    UdpListener listener;
    // The mutex keeps this callback and the polling loop below from touching the grid at the same
    // time.
    ASSERT_TRUE(listener.Start("127.0.0.1", 0, [&](Datagram d) {
        const std::lock_guard<std::mutex> lock(m);
        grid.OnAnnouncement(d.data, d.sender);
    }));
    ASSERT_TRUE(listener.SendTo("127.0.0.2", queryPort, kDiscoverQuery));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t rows = 0;
    // Polls for up to five seconds until three rows exist and the announcer has counted exactly
    // one query.
    while (std::chrono::steady_clock::now() < until) {
        {
            const std::lock_guard<std::mutex> lock(m);
            rows = grid.Rows().size();
        }
        if (rows >= 3 && announcer.Queries() == 1) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Give the spoofed datagram time to arrive after the others.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    listener.Stop();
    announcer.Stop();
    ASSERT_EQ(grid.Rows().size(), 3u);
    // D2's row keeps its own name and MAC, so the spoofed datagram changed nothing.
    EXPECT_EQ(grid.Rows()[0][kColIp], "127.0.0.2");
    EXPECT_EQ(grid.Rows()[0][kColName], "D2");
    EXPECT_EQ(grid.Rows()[0][kColMac], "00:00:00:00:00:02");
    EXPECT_EQ(grid.Rows()[1][kColIp], "127.0.0.3");
    EXPECT_EQ(grid.Rows()[2][kColIp], "127.0.0.4");
    EXPECT_EQ(grid.Rows()[2][kColSerial], "4");
}

}  // namespace
