#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/StartUp.h"
#include "tests/support/TempDir.h"

namespace mzt::shell {
namespace {

namespace fs = std::filesystem;

TEST(ShellWindowOrigin, StoredPositionOrCentred) {
    struct Case {
        int stored;
        int window;
        int screen;
        int origin;
    };
    const std::vector<Case> cases = {
        {-1, 800, 1920, 560},   {0, 800, 1920, 0},      {1919, 800, 1920, 1919},
        {1920, 800, 1920, 560}, {5000, 800, 1920, 560}, {-1, 801, 1920, 559},
        {-1, 2000, 1920, -40},  {-1, 2001, 1920, -40},  // rounded towards zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowOrigin(c.stored, c.window, c.screen), c.origin)
            << c.stored << " " << c.window << " " << c.screen;
    }
}

class ShellTempCleanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = mzt::test::MakeTempDir("mzt_shell_temp_");
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
    }
    void TearDown() override { fs::remove_all(dir); }

    void Make(const fs::path& p) { std::ofstream(p) << "x"; }
    size_t Count() const {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            n += e.is_regular_file() ? 1 : 0;
        }
        return n;
    }

    fs::path dir;
};

TEST_F(ShellTempCleanTest, TwentyFilesOfAMaskGoTwentyOneStay) {
    // 21 log files (some in a sub-folder, some in upper case): none deleted.
    for (int i = 0; i < 21; ++i) {
        Make(dir / (i < 5 ? "sub" : "") / ("p" + std::to_string(i) + (i == 7 ? ".LOG" : ".log")));
    }
    // 20 text files: all deleted.
    for (int i = 0; i < 20; ++i) {
        Make(dir / (i % 2 ? "sub" : "") / ("t" + std::to_string(i) + ".txt"));
    }
    Make(dir / "keep.dat");
    Make(dir / "a.hex");
    Make(dir / "sub" / "b.mcp");
    Make(dir / "c.log.old");

    EXPECT_EQ(CleanTempFolder(dir.string()), 22u);
    EXPECT_EQ(Count(), 21u + 2u);
    EXPECT_TRUE(fs::exists(dir / "keep.dat"));
    EXPECT_TRUE(fs::exists(dir / "c.log.old"));
    EXPECT_TRUE(fs::exists(dir / "p7.LOG"));
    EXPECT_FALSE(fs::exists(dir / "a.hex"));
    EXPECT_FALSE(fs::exists(dir / "sub" / "b.mcp"));
}

TEST_F(ShellTempCleanTest, MissingFolderIsNoError) {
    EXPECT_EQ(CleanTempFolder((dir / "none").string()), 0u);
}

TEST(ShellLinkChoice, TransportBaudAndPortsFromSettingsAndOptions) {
    using K = TransportKind;
    struct Case {
        const char* name;
        K transport;   // [Config] Transport
        int32_t baud;  // [Config] Baud
        bool simulate;
        std::vector<std::string> ports;
        LinkChoice choice;
    };
    const std::string longPort = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
    const std::vector<Case> cases = {
        {"defaults", K::kAuto, 9600, false, {}, {false, "auto", 9600, {}, {}, {}}},
        {"serial ports at the configured rate",
         K::kTty,
         115200,
         false,
         {},
         {false, "tty", 115200, {}, {}, {}}},
        {"the USB bridge at the configured rate",
         K::kFtdi,
         19200,
         false,
         {},
         {false, "ftdi", 19200, {}, {}, {}}},
        {"--port with the USB bridge configured: serial ports first",
         K::kFtdi,
         9600,
         false,
         {"/dev/ttyUSB3"},
         {false, "auto", 9600, {"/dev/ttyUSB3"}, {}, {}}},
        {"--port given twice, paths whole",
         K::kTty,
         57600,
         false,
         {longPort, "/dev/ttyACM0"},
         {false, "tty", 57600, {longPort, "/dev/ttyACM0"}, {}, {}}},
        {"Transport=sim",
         K::kSim,
         115200,
         false,
         {"/dev/ttyUSB0"},
         {true, "auto", 9600, {}, {}, {}}},
        {"--simulate wins over the settings",
         K::kTty,
         9600,
         true,
         {},
         {true, "auto", 9600, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.transport = c.transport;
        settings.baud = c.baud;
        const LinkChoice got = ChooseLink(settings, c.simulate, c.ports);
        EXPECT_EQ(got.simulate, c.choice.simulate);
        if (!c.choice.simulate) {
            EXPECT_EQ(got.kind, c.choice.kind);
            EXPECT_EQ(got.baud, c.choice.baud);
            EXPECT_EQ(got.ports, c.choice.ports);
        }
    }
}

TEST(ShellLinkChoice, ConfiguredPortJoinsTheOptionsAndBadNetworkPortsAreRefused) {
    struct Case {
        const char* name;
        std::string iniPort;  // [Config] Port
        std::string iniCa;    // [Config] CaFile
        std::vector<std::string> ports;
        std::string ca;  // --ca
        std::vector<std::string> chosen;
        std::string chosenCa;
        const char* refused;  // part of the one reason, nullptr: none
    };
    const std::vector<Case> cases = {
        {"configured network port alone",
         "tls://ctl.example:4001",
         "/etc/site.pem",
         {},
         "",
         {"tls://ctl.example:4001"},
         "/etc/site.pem",
         nullptr},
        {"options first, the configured port after them",
         "rfc2217://10.0.0.9:2217",
         "",
         {"/dev/ttyUSB0"},
         "",
         {"/dev/ttyUSB0", "rfc2217://10.0.0.9:2217"},
         "",
         nullptr},
        {"configured port given again is listed once; --ca goes first",
         "tcp://127.0.0.1:4001",
         "/etc/site.pem",
         {"tcp://127.0.0.1:4001"},
         "/tmp/test-ca.pem",
         {"tcp://127.0.0.1:4001"},
         "/tmp/test-ca.pem",
         nullptr},
        {"a configured network port that does not parse is refused with its reason",
         "tcp://user:secret@ctl.example:4001",
         "",
         {"/dev/ttyUSB1"},
         "",
         {"/dev/ttyUSB1"},
         "",
         "user name or password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.port = c.iniPort;
        settings.caFile = c.iniCa;
        const LinkChoice got = ChooseLink(settings, false, c.ports, c.ca);
        EXPECT_EQ(got.ports, c.chosen);
        EXPECT_EQ(got.caFile, c.chosenCa);
        if (c.refused == nullptr) {
            EXPECT_TRUE(got.refused.empty());
        } else {
            ASSERT_EQ(got.refused.size(), 1u);
            EXPECT_NE(got.refused[0].find(c.refused), std::string::npos) << got.refused[0];
            EXPECT_EQ(got.refused[0].find("secret"), std::string::npos) << "password repeated";
        }
    }
}

}  // namespace
}  // namespace mzt::shell
