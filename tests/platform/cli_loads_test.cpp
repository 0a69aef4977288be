// Loads of configuration files through mzt-cli against one simulated
// controller that the test can look into: a refused file changes nothing
// and writes nothing, a load cut short says exactly which channels are on
// the device, and its backup puts the device back as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliCommands.h"
#include "common/TaggedFile.h"
#include "limits/LimitLogic.h"
#include "link/Commands.h"
#include "link/Odi.h"
#include "sim/SimController.h"
#include "sim/SimLimitators.h"
#include "sim/SimNet.h"
#include "sim/SimParameters.h"
#include "sim/SimSdCard.h"
#include "sim/SimSystem.h"
#include "sim/SimTransport.h"
#include "tests/support/CliOnSimulator.h"
#include "tests/support/SimWrites.h"

namespace mzt {
namespace {

using ::testing::HasSubstr;

using test::CliResult;

// Cli runs mzt-cli commands against the fixture's simulator, and Path names files inside the
// test's own folder.
class CliLoadsTest : public test::CliOnSimulatorTest {
  protected:
    CliLoadsTest() : CliOnSimulatorTest("mzt_cli_loads_") {}

    // Everything a load may change: the settings as the save commands write
    // them, the logger table, the module's records and its parameters, and
    // the maintenance switch.
    std::string State() {
        // Both save commands write to the same file, so each is read back before the next
        // overwrites it.
        std::ostringstream s;
        for (const char* kind : {"limitators", "multiplexer"}) {
            const std::string path = Path("state.txt");
            EXPECT_EQ(Cli({kind, "save", path}).status, 0);
            std::ifstream f(path, std::ios::binary);
            s << std::string(std::istreambuf_iterator<char>(f), {});
        }
        // The logger table, written as code/track pairs.
        for (const auto& e : sim.Device().SdCard().logger) {
            s << e.code << '/' << e.track << ' ';
        }
        const sim::SimNet& net = sim.Device().Net();
        // Both the record and the committed copy of the network settings are included, so a change
        // to either one shows.
        s << '\n' << link::PlHexDump(net.record) << '\n' << link::PlHexDump(net.committed) << '\n';
        for (const uint16_t p : {3800, 3810, 3820}) {
            // Missing parameters print as -1, so a parameter that appears or vanishes also changes
            // the state.
            s << sim.Device().Parameters().Value(p, -1) << ' ';
        }
        s << sim.Device().System().maintenance;
        return s.str();
    }
    void Write(const std::string& name, const std::string& text) {
        // Binary mode keeps the test's chosen line ends, including the CR-only and LF-only cases.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
};

// A limitators file header; count is the number of channel lines the file promises.
std::string Lmts(const std::string& channelLines, const char* count = "1") {
    return std::string("FileType=<QMT_LimitatorsConfiguration>\r\ncount=<") + count + ">\r\n" +
           channelLines;
}
std::string Lmux(const std::string& channelLines, const char* count = "1") {
    return std::string("FileType=<QMT_LMultiplexerConfiguration>\r\ncount=<") + count + ">\r\n" +
           channelLines;
}
// One valid channel line; each case alters a single key of it so that only that key can be at
// fault.
const std::string kLmtsLine =
    "index=<0> typ=<1> src=<401A0030> limitA=<1600> hystA=<10> limitB=<0> hystB=<0> max=<100> "
    "inc=<10> dec=<10> label=<Overspeed A>\r\n";
const std::string kLmuxLine =
    "index=<0> typ=<1> prio=<1> rel=<0> relT1=<10> relT2=<50> relCnt=<0> label=<GW1>\r\n";

TEST_F(CliLoadsTest, DamagedFilesAreRefusedWholeAndChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> command;  // the file is appended
        std::string text;
        size_t line;
        // An empty key means the message ends right after the line number.
        const char* key;
    };
    // Replaces the first occurrence of from; every case uses a from that is present in the line.
    auto with = [](std::string line, const std::string& from, const std::string& to) {
        line.replace(line.find(from), from.size(), to);
        return line;
    };
    const std::vector<Case> cases = {
        {"junk number",
         {"limitators", "load"},
         Lmts(with(kLmtsLine, "limitA=<1600>", "limitA=<1x6>")),
         3,
         "limitA"},
        {"beyond 32 bits",
         {"limitators", "load"},
         Lmts(with(kLmtsLine, "limitA=<1600>", "limitA=<4294967297>")),
         3,
         "limitA"},
        {"max 0", {"limitators", "load"}, Lmts(with(kLmtsLine, "max=<100>", "max=<0>")), 3, "max"},
        {"inc 70000",
         {"limitators", "load"},
         Lmts(with(kLmtsLine, "inc=<10>", "inc=<70000>")),
         3,
         "inc"},
        {"typ 300",
         {"limitators", "load"},
         Lmts(with(kLmtsLine, "typ=<1>", "typ=<300>")),
         3,
         "typ"},
        {"missing key",
         {"limitators", "load"},
         Lmts(with(kLmtsLine, " hystB=<0>", "")),
         3,
         "hystB"},
        {"index abc",
         {"limitators", "load"},
         Lmts(kLmtsLine + with(kLmtsLine, "index=<0>", "index=<abc>"), "2"),
         4,
         "index"},
        {"index twice", {"limitators", "load"}, Lmts(kLmtsLine + kLmtsLine, "2"), 4, "index"},
        {"cut short", {"limitators", "load"}, Lmts(kLmtsLine, "4"), 2, "count"},
        {"label of 33",
         {"limitators", "load"},
         Lmts(with(kLmtsLine, "Overspeed A", std::string(33, 'x'))),
         3,
         "label"},
        {"binary label",
         {"limitators", "load"},
         Lmts(with(kLmtsLine, "Overspeed A", std::string("a\x01\x02", 3))),
         3,
         "label"},
        {"CR only, bad src",
         {"limitators", "load"},
         "FileType=<QMT_LimitatorsConfiguration>\rcount=<1>\r" +
             with(kLmtsLine, "src=<401A0030>", "src=<1234567890>"),
         3,
         "src"},
        {"relay 9", {"multiplexer", "load"}, Lmux(with(kLmuxLine, "rel=<0>", "rel=<9>")), 3, "rel"},
        {"relT1 36001",
         {"multiplexer", "load"},
         Lmux(with(kLmuxLine, "relT1=<10>", "relT1=<36001>")),
         3,
         "relT1"},
        {"prio 16, LF only",
         {"multiplexer", "load"},
         "FileType=<QMT_LMultiplexerConfiguration>\ncount=<1>\n" +
             with(kLmuxLine, "prio=<1>", "prio=<16>"),
         3,
         "prio"},
        {"header only",
         {"logger", "config", "load"},
         "FileType=<QMT_LoggerConfiguration>\r\nx\r\n",
         2,
         ""},
        {"target 99999",
         {"logger", "config", "load"},
         "FileType=<QMT_LoggerConfiguration>\r\nCode=<401A0030> Target=<99999>\r\n",
         2,
         "Target"},
        {"code not hex",
         {"logger", "config", "load"},
         "FileType=<QMT_LoggerConfiguration>\r\nCode=<40G> Target=<0>\r\n",
         2,
         "Code"},
        {"port 99999",
         {"netcfg", "load"},
         "FileType=<QMT_EthernetConfig>\r\nServerPort=<99999>\r\n",
         2,
         "ServerPort"},
        {"address of 3 parts",
         {"netcfg", "load"},
         "FileType=<QMT_EthernetConfig>\r\nGatewayIP=<10.0.1>\r\n",
         2,
         "GatewayIP"},
        {"address of 5 parts",
         {"netcfg", "load"},
         "FileType=<QMT_EthernetConfig>\r\nIPAddress=<10.0.0.1.5>\r\n",
         2,
         "IPAddress"},
        {"mail texts too long",
         {"netcfg", "load"},
         "FileType=<QMT_EthernetConfig>\r\nSmtpSubject=<" + std::string(130, 's') + ">\r\n",
         2,
         "SmtpSubject"},
        {"unknown key",
         {"netcfg", "load"},
         "FileType=<QMT_EthernetConfig>\r\nServerPrt=<80>\r\n",
         2,
         "ServerPrt"},
        {"parameter out of range",
         {"netcfg", "load"},
         "FileType=<QMT_EthernetConfig>\r\nSmtpEnabled=<7>\r\n",
         2,
         "SmtpEnabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("in.txt", c.text);
        // State runs save commands of its own, so it is taken before the log is cleared and its
        // reads are not counted as the load's traffic.
        const std::string before = State();
        sim.Device().ClearLog();
        std::vector<std::string> args = c.command;
        args.push_back(Path("in.txt"));
        const CliResult r = Cli(args);
        // Every case must be refused as bad input, never as a device failure.
        EXPECT_EQ(r.status, cli::kExitInput) << r.out << r.err;
        const std::string where = "mzt-cli: " + Path("in.txt") + ": line " +
                                  std::to_string(c.line) +
                                  (*c.key != '\0' ? std::string(", key ") + c.key + ":" : ":");
        EXPECT_THAT(r.err, HasSubstr(where));
        // No write at all reaches the device and nothing it holds changes.
        EXPECT_EQ(test::Writes(sim.Device().Log()), std::vector<std::string>{});
        EXPECT_EQ(State(), before);
    }
    // A refused file is rejected before any backup is taken, so no backup folder is ever created.
    EXPECT_FALSE(std::filesystem::exists(Path("Config")));
    EXPECT_FALSE(std::filesystem::exists(Path("Logger")));
}

TEST_F(CliLoadsTest, LoadCutShortSaysWhatIsOnTheDeviceAndItsBackupUndoesIt) {
    const std::string before = State();
    ASSERT_EQ(Cli({"limitators", "save", Path("now.txt")}).status, 0);
    std::vector<std::string> lines;
    ASSERT_TRUE(common::ReadLines(Path("now.txt"), lines));
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        const size_t at = line.find(" label=<");
        if (i >= 2) {
            line = line.substr(0, at) + " label=<changed " + std::to_string(i - 2) + ">";
        }
        text += line + "\r\n";
    }
    Write("new.txt", text);

    // The transactions of a dry run are those of a load before its first
    // write, less the system read that names the backup.
    const uint32_t start = sim.Transport().Answered();
    ASSERT_EQ(Cli({"limitators", "load", "--dry-run", Path("new.txt")}).status, 0);
    const uint32_t reads = sim.Transport().Answered() - start + 1;
    const int k = 5;
    sim.Transport().Faults().linkDropAfter =
        static_cast<int>(sim.Transport().Answered() + reads) + k;
    const CliResult cut = Cli({"limitators", "load", Path("new.txt")});
    // Setting -1 turns the drop off again so the undo load further down can reach the device.
    sim.Transport().Faults().linkDropAfter = -1;
    EXPECT_EQ(cut.status, cli::kExitDevice);
    // The report lists channels 0 to 4 as written and 5 to 15 as not, matching the five writes let
    // through out of 16.
    EXPECT_THAT(cut.out,
                HasSubstr("Written=<0 1 2 3 4>\nNotWritten=<5 6 7 8 9 10 11 12 13 14 15>\n"));
    EXPECT_THAT(cut.out, HasSubstr("Load=<incomplete>\n"));
    const auto& channels = sim.Device().Limitators().channels;
    for (int i = 0; i < 16; ++i) {
        // A channel counts as changed when its label begins with "changed".
        const bool changed = channels[static_cast<size_t>(i)].label.rfind("changed", 0) == 0;
        EXPECT_EQ(changed, i < k) << i;
    }

    // The backup named before the writes loads the device back.
    const size_t at = cut.out.find("Backup=<");
    ASSERT_NE(at, std::string::npos);
    // 8 is the length of "Backup=<"; the path runs up to the next ">\n".
    const std::string backup = cut.out.substr(at + 8, cut.out.find(">\n", at) - at - 8);
    const CliResult undo = Cli({"limitators", "load", backup});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_THAT(undo.out, HasSubstr("Load=<complete>\n"));
    // Loading the backup restores every part State covers, so the device ends as it began.
    EXPECT_EQ(State(), before);
}

}  // namespace
}  // namespace mzt
