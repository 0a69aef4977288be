// mzt-cli snapshot against one simulated controller that the test can look
// into: the technician's round trip (save, ten changes through mzt-cli,
// compare, load, compare again), two snapshots compared, and refusals that
// write nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliCommands.h"
#include "common/Sha256.h"
#include "common/TaggedFile.h"
#include "sim/SimController.h"
#include "sim/SimLimitators.h"
#include "sim/SimParameters.h"
#include "sim/SimSystem.h"
#include "sim/SimTransport.h"
#include "snapshot/SnapshotFiles.h"
#include "tests/support/CliOnSimulator.h"
#include "tests/support/SimWrites.h"

namespace mzt {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using test::CliResult;

// Collects, in order, every line of text that begins with prefix. The rfind(prefix, 0) == 0 test
// is a starts-with check. getline drops each '\n', so a '\r' before it stays part of the line.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Gives the value of the first line shaped key=<value>. It cuts off the key, the "=<" and the last
// character, taken to be '>'. For "Changes=<10>" it takes 2 characters from offset 9, giving "10".
// With no such line it gives "", which the tests read as "not printed", for example an absent
// Backup line.
std::string ValueOf(const std::string& text, const std::string& key) {
    const std::vector<std::string> lines = LinesStarting(text, key + "=<");
    return lines.empty() ? "" : lines[0].substr(key.size() + 2, lines[0].size() - key.size() - 3);
}

// Pairs mzt-cli runs through Cli with direct access to the simulated device through sim. A test
// can therefore change the device behind the CLI's back and then check what the CLI reads, writes
// or refuses.
class CliSnapshotTest : public test::CliOnSimulatorTest {
  protected:
    CliSnapshotTest() : CliOnSimulatorTest("mzt_cli_snapshot_") {}

    // Replaces the first occurrence of from in the file with to. Binary mode keeps CR LF line ends
    // as they are. ASSERT_NE returns only from Edit, so on a missing text the calling test goes on
    // with the file unchanged and its own checks fail later.
    void Edit(const std::string& path, const std::string& from, const std::string& to) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // Saves the device as it is now and gives the snapshot folder named on the Snapshot=<...>
    // line.
    std::string Snapshot() {
        const CliResult r = Cli({"snapshot", "save", dir_.Path().string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return ValueOf(r.out, "Snapshot");
    }
};

TEST_F(CliSnapshotTest, TheRoundTripFindsTenChangesAndPutsThemBack) {
    // Taken before any change, so every later Change line compares the changed device with this
    // untouched state.
    const std::string snapshot = Snapshot();
    ASSERT_FALSE(snapshot.empty());

    // Ten values on different pages, changed through mzt-cli.
    const std::string lmts = Path("l.txt");
    const std::string lmux = Path("m.txt");
    const std::string net = Path("n.txt");
    // Both files are saved in one run: "--" separates the two commands.
    ASSERT_EQ(Cli({"limitators", "save", lmts, "--", "multiplexer", "save", lmux}).status, 0);
    // Channel 9 of each saved file gets exactly one different field, so each of the two loads
    // below changes one value: limitA 0 to 1234 and rel 0 to 6.
    Edit(lmts, "index=<9> typ=<0> typStr=<Off> src=<00000000> limitA=<0>",
         "index=<9> typ=<0> typStr=<Off> src=<00000000> limitA=<1234>");
    Edit(lmux, "index=<9> typ=<0> typStr=<Off> prio=<0> rel=<0>",
         "index=<9> typ=<0> typStr=<Off> prio=<0> rel=<6>");
    // A network file holding only FileType and ServerPort besides its line ends.
    std::ofstream(net) << "FileType=<QMT_EthernetConfig>\r\nServerPort=<10064>\r\n";
    const std::vector<std::vector<std::string>> changes = {
        {"param", "set", "3815", "120"},
        {"param", "set", "6050", "4"},
        {"param", "set", "3020", "40"},
        {"param", "set", "3810", "0"},
        // Label 0 "Pump 9", padded to its 10 bytes.
        {"raw", "C0", "00E3",
         "0000"
         "50756D70203920202020"},
        // Line 4800: 2 points (0,0) and (33333,4444), access level 1.
        {"raw", "51", "0002",
         "C012"
         "0000"
         "0200"
         "0000"
         "0000"
         "0100"
         "00000000"
         "00000000"
         "35820000"
         "5C110000"},
        // Logger entry 3: the same signal, onto track B.
        {"raw", "07", "0010",
         "0300"
         "01001040"
         "0100"},
        {"limitators", "load", lmts},
        {"multiplexer", "load", lmux},
        {"netcfg", "load", net},
    };
    // Any failing change ends the test. The message names its first three words, such as "param
    // set 3815", with both outputs.
    for (const std::vector<std::string>& c : changes) {
        const CliResult r = Cli(c);
        ASSERT_EQ(r.status, 0) << c[0] << " " << c[1] << " " << c[2] << ": " << r.err << r.out;
    }

    const CliResult compare = Cli({"snapshot", "compare", snapshot});
    // Status 4 marks a compare that found differences. In each line A is the device now and B the
    // snapshot, as A=<120> B=<60> for parameter 3815 shows. The lines come grouped by area rather
    // than in the order the changes were made.
    EXPECT_EQ(compare.status, 4) << compare.err;
    EXPECT_THAT(
        LinesStarting(compare.out, "Change="),
        ElementsAre("Change=<parameters> Item=<3815> Field=<Value> A=<120> B=<60>",
                    "Change=<parameters> Item=<6050> Field=<Value> A=<4> B=<2>",
                    "Change=<charlines> Item=<4800> Field=<Point2> A=<33333,4444> B=<100000,20000>",
                    "Change=<display> Item=<3020> Field=<Contrast> A=<40> B=<32>",
                    "Change=<display> Item=<label0> Field=<Label> A=<Pump 9> B=<Pump 7>",
                    "Change=<limitators> Item=<9> Field=<limitA> A=<1234> B=<0>",
                    "Change=<multiplexer> Item=<9> Field=<rel> A=<6> B=<0>",
                    "Change=<logger> Item=<3> Field=<Target> A=<1> B=<0>",
                    "Change=<netcfg> Item=<module> Field=<ServerPort> A=<10064> B=<10001>",
                    "Change=<netcfg> Item=<module> Field=<NtpServerEnabled> A=<0> B=<1>"));
    // The count line agrees with the ten Change lines.
    EXPECT_EQ(ValueOf(compare.out, "Changes"), "10");

    // The dry run finds the same ten differences, exits 0 and prints no Backup line, since it
    // writes nothing.
    const CliResult dry = Cli({"snapshot", "load", snapshot, "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(ValueOf(dry.out, "Changes"), "10");
    EXPECT_EQ(ValueOf(dry.out, "Backup"), "");

    // Written lines name, per area, what the load put into the device. The logger is expected to
    // list entries 0 to 3 even though only entry 3 was changed.
    const CliResult load = Cli({"snapshot", "load", snapshot});
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(ValueOf(load.out, "Load"), "complete");
    EXPECT_THAT(
        LinesStarting(load.out, "Written="),
        ElementsAre("Written=<parameters> Items=<3815 6050>", "Written=<charlines> Items=<4800>",
                    "Written=<display> Items=<Contrast Label>", "Written=<limitators> Items=<9>",
                    "Written=<multiplexer> Items=<9>", "Written=<logger> Items=<0 1 2 3>",
                    "Written=<netcfg> Items=<ServerPort NtpServerEnabled>"));
    // The backup folder's name begins with the device type, serial number and nickname that info
    // prints for the simulator.
    const std::string backup = ValueOf(load.out, "Backup");
    EXPECT_THAT(backup, HasSubstr("/Config/KMC7710_0004711_DemoRig_"));

    // After the load the device matches the snapshot again: status 0, no Change lines and a count
    // of 0.
    const CliResult again = Cli({"snapshot", "compare", snapshot});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(LinesStarting(again.out, "Change="), std::vector<std::string>{});
    EXPECT_EQ(ValueOf(again.out, "Changes"), "0");

    // The backup against the snapshot: the same ten, read from two folders.
    const CliResult folders = Cli({"snapshot", "compare", backup, snapshot});
    EXPECT_EQ(folders.status, 4) << folders.err;
    // With two folders the first is A. The backup holds the device as it was before the load, so
    // the lines equal the earlier device-against-snapshot compare.
    EXPECT_EQ(LinesStarting(folders.out, "Change="), LinesStarting(compare.out, "Change="));
    EXPECT_EQ(Cli({"snapshot", "compare", snapshot, snapshot}).status, 0);
}

TEST_F(CliSnapshotTest, RefusedSnapshotsWriteNothing) {
    const std::string snapshot = Snapshot();
    // Any write a load makes would show here: each refusal case checks that 3815 is still 120, not
    // the snapshot's 60.
    sim.Device().Parameters().Find(3815)->value = 120;  // something a load would write
    struct Case {
        const char* name;
        std::function<std::string()> prepare;  // gives the folder to load
        std::vector<std::string> options;
        const char* message;
    };
    // Each prepare either damages a copy of the snapshot or changes the simulated device so that
    // it no longer fits the snapshot.
    const std::vector<Case> cases = {
        {"checksum",
         [&] {
             const std::string copy = Path("copy1");
             // Each damaging case works on its own copy, so the original snapshot stays whole for
             // the other cases and for the final load.
             std::filesystem::copy(snapshot, copy);
             Edit(copy + "/DISPLAY_SNAPSHOT.txt", "Contrast=<32>", "Contrast=<33>");
             return copy;
         },
         {},
         "DISPLAY_SNAPSHOT.txt: key SHA256: the file does not match its checksum"},
        {"missing file",
         [&] {
             const std::string copy = Path("copy2");
             std::filesystem::copy(snapshot, copy);
             std::filesystem::remove(copy + "/LOGCFG_SNAPSHOT.txt");
             return copy;
         },
         {},
         "LOGCFG_SNAPSHOT.txt: missing from the folder"},
        {"another device type",
         [&] {
             // Here even --other-device does not help: a snapshot of another device type is
             // refused.
             sim::UseSimModel(sim.Device(), *sim::FindSimModel("KMC7705"));
             return snapshot;
         },
         {"--other-device"},
         "SNAPSHOT.txt: key DeviceType: the snapshot is of a KMC7710; this device is a KMC7705"},
        {"another serial number",
         [&] {
             // This change is not undone at the end of the case. Being last, it only carries over
             // to the load after the loop.
             sim.Device().System().identity.serialNumber = "0009999";
             return snapshot;
         },
         {},
         "add --other-device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = c.prepare();
        // Writes looks only at log entries made after this count, so each case is judged by what
        // its own load sent.
        const size_t before = sim.Device().Log().size();
        std::vector<std::string> args = {"snapshot", "load", folder};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = Cli(args);
        // Status 3 with an empty stdout: the refusal comes before anything is printed or written.
        EXPECT_EQ(r.status, 3);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test::Writes(sim.Device().Log(), before), std::vector<std::string>{});
        EXPECT_EQ(sim.Device().Parameters().Value(3815), 120);
        // Puts the first simulated model back after every case, undoing the device-type case
        // before the next one runs.
        sim::UseSimModel(sim.Device(), sim::kSimModels[0]);
    }
    // The replacement device takes it with --other-device.
    sim.Device().System().identity.serialNumber = "0009999";
    // The same serial number mismatch that was refused above is accepted with --other-device, and
    // 3815 returns to the snapshot's 60.
    const CliResult r = Cli({"snapshot", "load", snapshot, "--other-device"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim.Device().Parameters().Value(3815), 60);
}

TEST_F(CliSnapshotTest, ALoadCutShortExitsWithOneAndNamesTheBackup) {
    const std::string snapshot = Snapshot();
    // Two differences from the snapshot, in two areas, so the load has a second area left to write
    // when the link drops.
    sim.Device().Parameters().Find(3815)->value = 120;
    sim.Device().Limitators().channels[4].hystA = 77;
    // A load reads what a dry run reads; then its first write is answered
    // and the device falls silent.
    const uint32_t start = sim.Transport().Answered();
    ASSERT_EQ(Cli({"snapshot", "load", snapshot, "--dry-run"}).status, 0);
    const uint32_t dryRunReads = sim.Transport().Answered() - start;
    // Worked example: if Answered() is 50 before the dry run and the dry run takes 30 answers, it
    // is 80 now and the limit becomes 111. The load's 30 reads and its first write are then
    // answered, and the device falls silent after that.
    sim.Transport().Faults().linkDropAfter =
        static_cast<int>(sim.Transport().Answered() + dryRunReads + 1);
    const CliResult cut = Cli({"snapshot", "load", snapshot});
    // Status 1 with Load incomplete: the parameter write reached the device (3815 now 60), but the
    // limitator channel was not written and keeps 77.
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(ValueOf(cut.out, "Load"), "incomplete");
    EXPECT_THAT(LinesStarting(cut.out, "Written="),
                ElementsAre("Written=<parameters> Items=<3815>"));
    EXPECT_THAT(LinesStarting(cut.out, "NotWritten="),
                ElementsAre("NotWritten=<limitators> Items=<4>"));
    EXPECT_THAT(cut.err, HasSubstr("could not be read back"));
    EXPECT_EQ(sim.Device().Parameters().Value(3815), 60);
    EXPECT_EQ(sim.Device().Limitators().channels[4].hystA, 77);

    // The backup it names puts the device back as it was before the load.
    const std::string backup = ValueOf(cut.out, "Backup");
    ASSERT_FALSE(backup.empty());
    // stderr names the same backup folder as the Backup line on stdout.
    EXPECT_THAT(cut.err, HasSubstr(backup));
    // -1 turns the link drop off again.
    sim.Transport().Faults().linkDropAfter = -1;
    const CliResult back = Cli({"snapshot", "load", backup});
    EXPECT_EQ(back.status, 0) << back.err;
    // Only 3815 differs from the backup, because the limitator channel was never changed, so one
    // item is written.
    EXPECT_THAT(LinesStarting(back.out, "Written="),
                ElementsAre("Written=<parameters> Items=<3815>"));
    EXPECT_EQ(ValueOf(back.out, "Load"), "complete");
    EXPECT_EQ(sim.Device().Parameters().Value(3815), 120);
    EXPECT_EQ(sim.Device().Limitators().channels[4].hystA, 77);
    // The device now equals the backup, so the compare finds nothing.
    const CliResult compare = Cli({"snapshot", "compare", backup});
    EXPECT_EQ(compare.status, 0) << compare.out;
    EXPECT_EQ(ValueOf(compare.out, "Changes"), "0");
}

// Runs the CLI in-process with empty input and captures its two outputs in string streams.
TEST(CliSnapshotUsage, HelpNamesTheSnapshotCommands) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunCli({"--help"}, in, out, err), 0);
    for (const char* line : {"  snapshot save DIR", "  snapshot compare SNAPSHOT [SNAPSHOT]",
                             "  snapshot load SNAPSHOT [--dry-run] [--other-device]"}) {
        EXPECT_THAT(out.str(), HasSubstr(std::string("\n") + line)) << line;
    }
    std::ostringstream out2, err2;
    // "snapshot load" without a folder is a usage error, status 2.
    EXPECT_EQ(cli::RunCli({"--simulate", "snapshot", "load"}, in, out2, err2), 2);
    EXPECT_THAT(err2.str(), HasSubstr("'snapshot' needs"));
    std::ostringstream out3, err3;
    // A folder that does not exist is bad input, status 3, named with the reason.
    EXPECT_EQ(cli::RunCli({"--simulate", "snapshot", "compare", "/nonexistent/x"}, in, out3, err3),
              3);
    EXPECT_THAT(err3.str(), HasSubstr("/nonexistent/x: no such folder"));
}

}  // namespace
}  // namespace mzt
