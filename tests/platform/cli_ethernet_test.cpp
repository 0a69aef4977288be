// mzt-cli's Ethernet commands: netcfg save and load against the in-process
// simulator, and discover against fake devices on loopback addresses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/Payload.h"
#include "link/UdpSocket.h"
#include "sim/SimAnnouncer.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the built mzt-cli binary with the given arguments, feeding input on its standard input, and
// returns its exit status with what it wrote to stdout and stderr.
mzt::test::ProgramRun RunCli(const std::vector<std::string>& args, const std::string& input = {}) {
    return mzt::test::RunProgram(MZT_BINARY_DIR "/mzt-cli", args, input);
}

// Each test gets a fresh temporary folder holding the file under test, and TearDown deletes that
// folder with everything a load left in it.
class CliNetCfgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string dir = mzt::test::MakeTempDir("mzt_cli_netcfg_").string();
        dir_ = dir;
        path_ = dir_ + "/NETCFG_test.txt";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Runs in the temporary folder, where a load puts its backup.
    mzt::test::ProgramRun RunHere(const std::vector<std::string>& args,
                                  const std::string& input = {}) {
        // The working directory belongs to the whole process, so it is put back right after the
        // run; otherwise every later test would run from a folder TearDown has removed.
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        mzt::test::ProgramRun r = RunCli(args, input);
        std::filesystem::current_path(here);
        return r;
    }
    // Reads in binary mode so the saved file's CRLF line ends reach the assertions unchanged.
    std::string ReadFile() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
    std::string path_;
};

TEST_F(CliNetCfgTest, SavedFileLoadsBackIntoTheModule) {
    // Save, change the configured address and the mail block, load, read back.
    const std::string wipe = "raw 09 0015 4100" + std::string(2 * 127, '0');
    // One batch read from stdin ("-"): save first captures the simulator's settings, the two raw
    // writes change them, load restores them, and the two raw reads show what the module now
    // holds.
    const mzt::test::ProgramRun r =
        RunHere({"--simulate", "batch", "-"},
                "netcfg save " + path_ + "\nraw 09 0015 24000A000005\n" + wipe + "\nnetcfg load " +
                    path_ + "\nraw 09 0014 24000400\nraw 09 0014 41007F00\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("File=<" + path_ + ">"));
    EXPECT_THAT(r.out, HasSubstr("Load=<complete>"));
    // The backup lands under Config in the working directory, which is why this runs through
    // RunHere.
    EXPECT_THAT(r.out, HasSubstr("Backup=<" + dir_ + "/Config/NETCFG_BACKUP_"));
    // The configured address 192.168.0.10 is back.
    EXPECT_THAT(r.out, HasSubstr("Command=<raw 09 0014 24000400>\nResult=<0>\nPayload=<C0A8000A>"));
    // So is the mail block with its password "demo".
    EXPECT_THAT(r.out, HasSubstr(mzt::link::PlHexDump(std::string("kmc\0demo\0", 9))));

    // The saved file is readable and writable by its owner only, since it carries the mail
    // password.
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string file = ReadFile();
    EXPECT_THAT(file, HasSubstr("FileType=<QMT_EthernetConfig>\r\n"));
    EXPECT_THAT(file, HasSubstr("IPAddress=<192.168.0.10>\r\n"));
    EXPECT_THAT(file, HasSubstr("SmtpPassWord=<"));
    // The password is written to the file neither as plain text nor as its hex dump, and never
    // echoed on stderr.
    EXPECT_THAT(file, Not(HasSubstr("demo")));
    EXPECT_THAT(file, Not(HasSubstr(mzt::link::PlHexDump("demo"))));
    EXPECT_THAT(r.err, Not(HasSubstr("demo")));
}

TEST_F(CliNetCfgTest, ForeignFilesAndUsage) {
    // A file of another type is refused at its first line with exit status 3.
    std::ofstream(path_) << "FileType=<QMT_LoggerConfiguration>\r\n";
    mzt::test::ProgramRun r = RunHere({"--simulate", "netcfg", "load", path_});
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.err, HasSubstr(path_ + ": line 1, key FileType: not a QMT_EthernetConfig file"));

    // An unknown key refuses the whole file: nothing of it is loaded.
    std::ofstream(path_) << "FileType=<QMT_EthernetConfig>\r\nComment=<x>\r\nNtpPort=<124>\r\n";
    r = RunHere({"--simulate", "netcfg", "load", path_});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(path_ + ": line 2, key Comment: unknown key"));

    // A file holding only the server port changes only the server port.
    std::ofstream(path_) << "FileType=<QMT_EthernetConfig>\r\nServerPort=<10002>\r\n";
    // A dry run only lists the differences between device and file; 10001 is the port the
    // simulator holds, so exactly one change is counted.
    r = RunHere({"--simulate", "netcfg", "load", "--dry-run", path_});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Change=<netcfg> Channel=<0> Field=<ServerPort> Device=<10001> File=<10002>\n"
              "Changes=<1>\n");

    // Each of these is a usage error: a missing subcommand, file or option value, a host name
    // where an address is wanted, a negative time, port 0 and an unknown option. All exit with 2
    // and print nothing on stdout.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"netcfg"},
                                                 {"netcfg", "save"},
                                                 {"netcfg", "put", "x"},
                                                 {"discover", "--target"},
                                                 {"discover", "--target", "localhost"},
                                                 {"discover", "--seconds", "-1"},
                                                 {"discover", "--udp-port", "0"},
                                                 {"discover", "--bogus", "1"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        r = RunCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliEthernetHelpTest, HelpNamesTheEthernetCommands) {
    const mzt::test::ProgramRun r = RunCli({"--help"});
    EXPECT_EQ(r.status, 0);
    // The help must name both netcfg forms, the incomplete-load marker, the discover options, the
    // broadcast address and the device count line.
    for (const char* part : {"netcfg save FILE", "netcfg load FILE", "Load=<incomplete>",
                             "discover [--seconds N] [--target ADDRESS] [--udp-port PORT]",
                             "255.255.255.255", "Devices=<count>"}) {
        EXPECT_THAT(r.out, HasSubstr(part));
    }
}

TEST(CliDiscoverTest, ListsLoopbackDevicesAndDropsTheSpoofer) {
    using mzt::sim::SimAnnouncementText;
    // A free port on the query address.
    mzt::ethernet::UdpSocket probe;
    // Binding port 0 makes the system pick a free port; the socket is closed again so the
    // announcer can bind that same port.
    ASSERT_TRUE(probe.Bind("127.0.0.2", 0));
    const uint16_t port = probe.LocalPort();
    probe.Close();
    mzt::sim::SimAnnouncer announcer;
    ASSERT_TRUE(announcer.Start(
        "127.0.0.2", port,
        {{"127.0.0.3", SimAnnouncementText("B", "00:00:00:00:00:03", "127.0.0.3", 9, "K", "3")},
         {"127.0.0.2", SimAnnouncementText("A", "00:00:00:00:00:02", "127.0.0.2", 9, "K", "2")},
         {"127.0.0.9", SimAnnouncementText("X", "66:66:66:66:66:66", "127.0.0.2", 9, "K", "9")}}));
    const mzt::test::ProgramRun r = RunCli({"discover", "--seconds", "1", "--target", "127.0.0.2",
                                            "--udp-port", std::to_string(port)});
    // Stopped only after the CLI has exited, so the announcer answers for the whole one-second
    // window.
    announcer.Stop();
    EXPECT_EQ(r.status, 0) << r.err;
    // Discover sends exactly one query even though three answers come back.
    EXPECT_EQ(announcer.Queries(), 1u);
    EXPECT_THAT(r.out, HasSubstr("Device=<1>\nIP=<127.0.0.2>\nMAC=<00:00:00:00:00:02>\nPort=<9>\n"
                                 "NetBiosName=<A>\nType=<K>\n"));
    EXPECT_THAT(r.out, HasSubstr("Device=<2>\nIP=<127.0.0.3>\n"));
    // The count covers only the two genuine devices.
    EXPECT_THAT(r.out, HasSubstr("ClientMAC=<>\nDevices=<2>\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("66:66")));
}

}  // namespace
