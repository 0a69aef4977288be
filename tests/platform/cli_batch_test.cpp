// mzt-cli run in-process against simulated controllers that the test owns
// (virtual time): several commands over one link, the choice of bridge by
// --serial, the options handed to the transport, the forms of options and
// of a command's help, failures told in words, and the commands after a
// lost link.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "link/transports/TransportFactory.h"
#include "sim/SimClock.h"
#include "sim/SimController.h"
#include "sim/SimTransport.h"
#include "tests/support/TempDir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Controllers on one virtual clock, booted, each behind its own bridge.
struct Rig {
    // The devices share one clock, so virtual time moves for all of them together. `devices` and
    // `serials` pair up by index. `faults` is copied into each transport when the maker runs, so
    // it must be set before RunIn.
    mzt::sim::VirtualClock clock;
    std::vector<std::unique_ptr<mzt::sim::SimController>> devices;
    std::vector<std::string> serials;
    mzt::sim::SimFaults faults;
    // The options the transport was made for.
    mzt::cli::CliOptions seen;

    // The clock is moved on by kBootSilentMs once, after all controllers are made, so every device
    // starts from the same moment.
    explicit Rig(std::vector<std::string> bridgeSerials) : serials(std::move(bridgeSerials)) {
        for (size_t i = 0; i < serials.size(); ++i) {
            devices.push_back(std::make_unique<mzt::sim::SimController>(clock));
        }
        clock.AdvanceMs(mzt::sim::SimController::kBootSilentMs);
    }

    // The maker captures `this`, so the Rig must outlive every RunIn that uses it. Each call wraps
    // the same devices in new transports, chained in the order of `serials`, so the device logs
    // add up across runs. `seen` keeps the options of the latest call.
    mzt::cli::TransportMaker Maker() {
        return [this](const mzt::cli::CliOptions& o) -> std::unique_ptr<mzt::link::Transport> {
            seen = o;
            std::vector<std::unique_ptr<mzt::link::Transport>> bridges;
            for (size_t i = 0; i < devices.size(); ++i) {
                auto t = std::make_unique<mzt::sim::SimTransport>(*devices[i], clock, serials[i]);
                t->Faults() = faults;
                bridges.push_back(std::move(t));
            }
            return std::make_unique<mzt::link::ChainTransport>(std::move(bridges));
        };
    }

    // Requests device i received with this command code.
    size_t Received(size_t i, uint8_t cmd) const {
        const auto& log = devices[i]->Log();
        return static_cast<size_t>(
            std::count_if(log.begin(), log.end(), [cmd](const auto& e) { return e.cmd == cmd; }));
    }
    // A count of 0 here means the device received nothing at all, not even the probe.
    size_t ReceivedAll(size_t i) const { return devices[i]->Log().size(); }
};

struct CliResult {
    // -1 stays only if RunCli never set a status.
    int status = -1;
    std::string out;
    std::string err;
};

// `input` stands in for standard input ("batch -" reads its lines from it); both outputs are
// caught as strings.
CliResult RunIn(Rig& rig, const std::vector<std::string>& args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    CliResult r;
    r.status = mzt::cli::RunCli(args, in, out, err, rig.Maker());
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The Command=<...> lines of an output, in order.
std::vector<std::string> CommandLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream s(out);
    for (std::string line; std::getline(s, line);) {
        // rfind at position 0 tests only whether the line starts with the tag.
        if (line.rfind("Command=<", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The command code counted as the probe that opening a link sends.
constexpr uint8_t kProbe = 0x00;

// Each row gives the expected exit status: 0 when all succeed, 1 when the worst is a device
// refusal, 2 when a usage error occurs. The batch row expects blank and comment lines dropped,
// "\r" cut off and runs of spaces or tabs read as one separator, so "\tparam   get 3815\r" shows
// as "param get 3815". After the bad line "bogus 1", the following command still runs.
TEST(CliBatchTest, CommandsShareOneLinkAndOneProbeAndTheWorstStatusWins) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::vector<std::string> commandLines;
        size_t probes;
        const char* err;  // part of stderr, "" = empty
    };
    const std::vector<Case> cases = {
        {"separated by --",
         {"info", "--", "param", "get", "3815", "--", "param", "set", "3815", "-120"},
         "",
         0,
         {"Command=<info>", "Command=<param get 3815>", "Command=<param set 3815 -120>"},
         1,
         ""},
        {"a refusal in the middle",
         {"status", "--", "raw", "77", "0", "--", "param", "get", "3815"},
         "",
         1,
         {"Command=<status>", "Command=<raw 77 0>", "Command=<param get 3815>"},
         1,
         "refused"},
        {"lines from standard input; a bad line is a usage error and the rest still runs",
         {"batch", "-"},
         "status\n\n   # a comment\r\nbogus 1\n\tparam   get 3815\r\n",
         2,
         {"Command=<status>", "Command=<bogus 1>", "Command=<param get 3815>"},
         1,
         "unknown command 'bogus'"},
        {"only list: nothing is probed",
         {"list", "--", "list"},
         "",
         0,
         {"Command=<list>", "Command=<list>"},
         0,
         ""},
        {"control bytes and backslashes in a line are shown escaped",
         {"batch", "-"},
         "raw\x1b\x7f 0\\0\n",
         2,
         {"Command=<raw\\x1B\\x7F 0\\\\0>"},
         0,
         "unknown command"},
        {"a single command keeps the plain output", {"info"}, "", 0, {}, 1, ""},
    };
    // A fresh Rig per case starts the probe count and the device log at zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig({"KC000001"});
        const CliResult r = RunIn(rig, c.args, c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(CommandLines(r.out), c.commandLines);
        EXPECT_EQ(rig.Received(0, kProbe), c.probes);
        // An empty `err` in the table means standard error must stay empty, not merely contain "".
        if (*c.err == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_THAT(r.err, HasSubstr(c.err));
        }
    }
}

// The text before the get's Command line is the set's whole block, so this equality also proves
// nothing of the get leaks into it.
TEST(CliBatchTest, BlocksHoldTheirOwnCommandsOutput) {
    Rig rig({"KC000001"});
    const CliResult r = RunIn(rig, {"param", "set", "3815", "-120", "--", "param", "get", "3815"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string get = r.out.substr(r.out.find("Command=<param get 3815>"));
    EXPECT_EQ(r.out.substr(0, r.out.find("Command=<param get")),
              "Command=<param set 3815 -120>\nvalue=<-120>\n");
    EXPECT_THAT(get, HasSubstr("\ncode=<3815>\nposition=<41>\nvalue=<-120>\n"));
}

// These are all found while the whole command line is parsed, before any link is opened: stdout
// stays empty and the device gets no request, not even the probe.
TEST(CliBatchTest, UsageErrorOnTheCommandLineTouchesNoDevice) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"info", "--", "param", "get", "x"},
             {"info", "--", "--", "status"},
             {"info", "--"},
             {"batch"},
             {"batch", "commands.txt"},
             {"info", "--", "batch", "-"},
             {"--baud", "12345", "info"},
             {"--baud", "fast", "info"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Rig rig({"KC000001"});
        const CliResult r = RunIn(rig, args);
        EXPECT_EQ(r.status, mzt::cli::kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr("mzt-cli: "));
        EXPECT_EQ(rig.ReceivedAll(0), 0u);
    }
}

// list needs no device and runs; info prints its Command line and then fails on the refused probe;
// status gets no Command line at all. The one request received is the probe.
TEST(CliBatchTest, WithoutALinkTheBatchStopsAtTheFirstDeviceCommand) {
    Rig rig({"KC000001"});
    rig.faults.Refuse(kProbe);
    const CliResult r = RunIn(rig, {"list", "--", "info", "--", "status"});
    EXPECT_EQ(r.status, mzt::cli::kExitDevice);
    EXPECT_EQ(CommandLines(r.out), (std::vector<std::string>{"Command=<list>", "Command=<info>"}));
    EXPECT_THAT(r.err, HasSubstr("does not answer"));
    EXPECT_EQ(rig.Received(0, kProbe), 1u);
    EXPECT_EQ(rig.ReceivedAll(0), 1u);  // neither info nor status sent
}

// A second Rig is used so that `seen` holds only what the failed run passed on. An unknown serial
// fails at opening, before anything is sent.
TEST(CliLinkTest, SerialChoosesTheBridgeAndBaudReachesTheTransport) {
    Rig rig({"KC000041", "KC000042"});
    const CliResult r = RunIn(rig, {"--serial", "KC000042", "--baud", "115200", "info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("deviceType=<KMC7710>\n"));
    EXPECT_EQ(rig.ReceivedAll(0), 0u);
    EXPECT_EQ(rig.Received(1, 0x06), 1u);
    EXPECT_EQ(rig.seen.link, mzt::cli::CliLink::kSerial);
    EXPECT_EQ(rig.seen.baud, 115200u);

    Rig fresh({"KC000041"});
    const CliResult missing = RunIn(fresh, {"--serial", "KC000099", "info"});
    EXPECT_EQ(missing.status, mzt::cli::kExitDevice);
    EXPECT_EQ(missing.out, "");
    EXPECT_THAT(missing.err, HasSubstr("cannot open KC000099"));
    EXPECT_EQ(fresh.ReceivedAll(0), 0u);
    EXPECT_EQ(fresh.seen.baud, mzt::cli::kDefaultBaud);
}

TEST(CliLinkTest, WithoutSerialTheFirstListedControllerIsOpened) {
    Rig rig({"KC000041", "KC000042"});
    const CliResult r = RunIn(rig, {"info"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The list is sorted; its first controller is the one opened.
    EXPECT_EQ(rig.Received(0, 0x06), 1u);
    EXPECT_EQ(rig.ReceivedAll(1), 0u);
}

// openpty gives a real pseudo-terminal whose slave path is written into `name`. After Open, the
// speed is read from the slave descriptor, which shares its settings with the terminal the
// transport opened by that path.
TEST(CliLinkTest, PortAndBaudReachTheSerialPort) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    mzt::cli::CliOptions o;
    std::string error;
    ASSERT_TRUE(mzt::cli::ParseCliArgs({"--port", name, "--baud", "57600", "info"}, o, error))
        << error;
    const std::unique_ptr<mzt::link::Transport> t = mzt::cli::CliTransport(o);
    ASSERT_NE(t, nullptr);
    const std::vector<mzt::link::BridgeInfo> listed = t->List();
    ASSERT_EQ(listed.size(), 1u);  // only the port given, no scan
    EXPECT_EQ(listed[0].serial, name);
    ASSERT_EQ(t->Open(name, 50, 50), mzt::link::kStatusOk);
    termios tio{};
    ASSERT_EQ(::tcgetattr(slave, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B57600));
    t->Close();
    ::close(slave);
    ::close(master);
}

// --name=VALUE is read as --name VALUE, for the program's options and for
// a command's own.
TEST(CliOptionFormsTest, AValueAfterEqualsIsTheSameAsTheNextWord) {
    // Each pair must parse into the same options, compared field by field, including the command
    // words.
    struct Case {
        std::vector<std::string> attached;
        std::vector<std::string> apart;
    };
    const Case cases[] = {
        {{"--port=/dev/ttyUSB3", "info"}, {"--port", "/dev/ttyUSB3", "info"}},
        {{"--port=tcp://127.0.0.1:4001", "status"}, {"--port", "tcp://127.0.0.1:4001", "status"}},
        {{"--serial=KC1", "--timeout=900", "--baud=115200", "--comlog=c.log", "info"},
         {"--serial", "KC1", "--timeout", "900", "--baud", "115200", "--comlog", "c.log", "info"}},
        // "=" inside the value stays in it.
        {{"--comlog=a=b.log", "info"}, {"--comlog", "a=b.log", "info"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.attached));
        mzt::cli::CliOptions a;
        mzt::cli::CliOptions b;
        std::string error;
        ASSERT_TRUE(mzt::cli::ParseCliArgs(c.attached, a, error)) << error;
        ASSERT_TRUE(mzt::cli::ParseCliArgs(c.apart, b, error)) << error;
        EXPECT_EQ(a.link, b.link);
        EXPECT_EQ(a.port, b.port);
        EXPECT_EQ(a.serial, b.serial);
        EXPECT_EQ(a.timeoutMs, b.timeoutMs);
        EXPECT_EQ(a.baud, b.baud);
        EXPECT_EQ(a.comLog, b.comLog);
        EXPECT_EQ(a.commands, b.commands);
    }
    // The bridge named with "=" is the one opened.
    Rig rig({"KC000041", "KC000042"});
    const CliResult r = RunIn(rig, {"--serial=KC000042", "--baud=115200", "info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rig.ReceivedAll(0), 0u);
    EXPECT_EQ(rig.Received(1, 0x06), 1u);
    EXPECT_EQ(rig.seen.baud, 115200u);
    // A command's option: both forms are read alike, here both refused alike.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"logger", "read", "a", "--codes=zz"},
          std::vector<std::string>{"logger", "read", "a", "--codes", "zz"}}) {
        Rig fresh({"KC000001"});
        const CliResult refused = RunIn(fresh, args);
        EXPECT_EQ(refused.status, mzt::cli::kExitUsage);
        EXPECT_THAT(refused.err,
                    StartsWith("mzt-cli: --codes needs non-zero hexadecimal codes joined by ',': "
                               "'zz'\n"));
        EXPECT_EQ(fresh.ReceivedAll(0), 0u);
    }
}

// A bad option of the program is one line naming it and one line saying
// where to look; nothing is opened.
TEST(CliOptionFormsTest, ABadOptionIsOneLineAndAHint) {
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    const Case cases[] = {
        {{"--bogus", "info"}, "unknown option --bogus"},
        {{"--timeout=", "info"}, "option --timeout needs a value"},
        {{"--simulate=yes", "info"}, "option --simulate takes no value"},
        {{"--baud=fast", "info"}, "--baud needs a standard rate such as 9600 or 115200: 'fast'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Rig rig({"KC000001"});
        const CliResult r = RunIn(rig, c.args);
        EXPECT_EQ(r.status, mzt::cli::kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("mzt-cli: ") + c.line + "\nTry 'mzt-cli --help'.\n");
        EXPECT_EQ(rig.ReceivedAll(0), 0u);
    }
}

// "COMMAND --help" prints the synopsis and help of the commands it names
// and exits 0 without opening anything, whatever else the words hold.
TEST(CliCommandHelpTest, ACommandsHelpNamesItsSynopsisAndSendsNothing) {
    // Help wins over everything else in the words, even when it appears in a later command of a
    // chain.
    struct Case {
        std::vector<std::string> args;
        const char* usage;  // the start of standard output
    };
    const Case cases[] = {
        {{"info", "--help"}, "Usage: mzt-cli [options] info\n\n  info "},
        {{"--simulate", "info", "-h"}, "Usage: mzt-cli [options] info\n"},
        {{"param", "--help"},
         "Usage: mzt-cli [options] param get N\n       mzt-cli [options] param set N VALUE\n"},
        {{"logger", "config", "load", "--help"},
         "Usage: mzt-cli [options] logger config load FILE [--dry-run]\n"},
        // The words are not checked: the folder is not read.
        {{"snapshot", "compare", "/nonexistent/x", "--help"},
         "Usage: mzt-cli [options] snapshot compare SNAPSHOT [SNAPSHOT]\n"},
        {{"info", "--", "dump", "--help"}, "Usage: mzt-cli [options] dump FIRST-LAST\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Rig rig({"KC000001"});
        const CliResult r = RunIn(rig, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, StartsWith(c.usage));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(rig.ReceivedAll(0), 0u);
    }
    Rig rig({"KC000001"});
    // A command that does not exist is a usage error even with --help, and no help is printed.
    const CliResult unknown = RunIn(rig, {"bogus", "--help"});
    EXPECT_EQ(unknown.status, mzt::cli::kExitUsage);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "mzt-cli: unknown command 'bogus'\nTry 'mzt-cli --help'.\n");
}

// A command's usage error points to the help of that command, or of the
// commands its first word begins.
TEST(CliCommandHelpTest, AUsageErrorPointsToTheHelpOfItsCommand) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    const Case cases[] = {
        {{"param", "get"},
         "mzt-cli: wrong number of arguments for 'param get'\nTry 'mzt-cli param get --help'.\n"},
        {{"logger", "write", "A"},
         "mzt-cli: 'logger' needs 'read A|B [--codes CODE,CODE...]', 'config save FILE' or "
         "'config load FILE [--dry-run]'\nTry 'mzt-cli logger --help'.\n"},
        {{"bogus"}, "mzt-cli: unknown command 'bogus'\nTry 'mzt-cli --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Rig rig({"KC000001"});
        const CliResult r = RunIn(rig, c.args);
        EXPECT_EQ(r.status, mzt::cli::kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(rig.ReceivedAll(0), 0u);
    }
}

// Partition letters are taken in either case.
TEST(CliCommandHelpTest, PartitionLettersInEitherCase) {
    // `home` is declared after `dir` and so is destroyed first: the working folder is given back
    // before the temporary folder is removed.
    const mzt::test::TempDir dir("mzt_cli_letters_");
    // The read-outs go to Logger/ of the current folder; the test's own is
    // given back however the test ends.
    struct Home {
        std::filesystem::path path = std::filesystem::current_path();
        ~Home() { std::filesystem::current_path(path); }
    } home;
    std::filesystem::current_path(dir.Path());
    for (const char* letter : {"a", "A", "b", "B"}) {
        SCOPED_TRACE(letter);
        Rig rig({"KC000001"});
        const CliResult r = RunIn(rig, {"logger", "read", letter, "--codes", "401A0000"});
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_THAT(r.out, StartsWith("File=<"));
        // The output starts with "File=<", so the path runs from offset 6 to the first '>'; the
        // loop leaves the third line of the file in `line`.
        std::ifstream file(r.out.substr(6, r.out.find('>') - 6));
        std::string line;
        for (int i = 0; i < 3; ++i) {
            std::getline(file, line);
        }
        // The cast to unsigned char keeps std::toupper defined for every char value.
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(*letter)));
        EXPECT_THAT(line, StartsWith(std::string("READ DLOG_") + upper + " data "));
    }
}

// A command that fails prints nothing on standard output; standard error
// says what happened in words, without result codes. Only what a command
// did before it failed stays: the answer of raw is its data.
TEST(CliFailureTest, AFailingCommandPrintsNothingAndSaysWhyInWords) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(mzt::sim::SimFaults&)> fault;
        std::string out;
        const char* err;
    };
    const std::vector<Case> cases = {
        {"a logger configuration that cannot be written",
         {"logger", "config", "save", "/nonexistent-folder/LOGCFG.txt"},
         [](mzt::sim::SimFaults&) {},
         "",
         "mzt-cli: cannot write /nonexistent-folder/LOGCFG.txt\n"},
        {"a limitators file that cannot be written",
         {"limitators", "save", "/nonexistent-folder/l.txt"},
         [](mzt::sim::SimFaults&) {},
         "",
         "mzt-cli: cannot write /nonexistent-folder/l.txt\n"},
        {"a refusal",
         {"info"},
         [](mzt::sim::SimFaults& f) { f.Refuse(0x06); },
         "",
         "mzt-cli: the device refused the command\n"},
        {"silence after the probe",
         {"--timeout", "200", "status"},
         [](mzt::sim::SimFaults& f) { f.linkDropAfter = 1; },
         "",
         "mzt-cli: no whole answer within 200 ms\n"},
        {"raw keeps its answer, which is data",
         {"raw", "77", "0"},
         [](mzt::sim::SimFaults&) {},
         "Result=<-6>\nPayload=<>\n",
         "mzt-cli: the device refused the command\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig({"KC000001"});
        // The fault is put in place before RunIn, because the transports copy `faults` when they
        // are made.
        c.fault(rig.faults);
        const CliResult r = RunIn(rig, c.args);
        EXPECT_EQ(r.status, mzt::cli::kExitDevice);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// After the link is lost in a chained run, the commands after it that
// need the device are not sent, and each says so; those that need none
// still run.
TEST(CliFailureTest, CommandsAfterALostLinkAreReportedAsNotSent) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {"on the command line",
         {"--timeout", "200", "info", "--", "status", "--", "param", "get", "3815", "--", "list"},
         ""},
        {"from standard input",
         {"--timeout", "200", "batch", "-"},
         "info\nstatus\nparam get 3815\nlist\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig({"KC000001"});
        rig.faults.linkDropAfter = 2;  // the probe and info are answered
        const CliResult r = RunIn(rig, c.args, c.input);
        EXPECT_EQ(r.status, mzt::cli::kExitDevice);
        EXPECT_EQ(CommandLines(r.out),
                  (std::vector<std::string>{"Command=<info>", "Command=<status>",
                                            "Command=<param get 3815>", "Command=<list>"}));
        // This line comes from list, which needs no device and so still runs after the link is
        // gone.
        EXPECT_THAT(r.out, HasSubstr("USB:[KC000001]\n"));
        // status itself fails with the timeout; only the command after it, param get, is reported
        // as not sent.
        EXPECT_EQ(r.err,
                  "mzt-cli: no whole answer within 200 ms\n"
                  "mzt-cli: 'param get 3815' not sent: the link to the device was lost\n");
        EXPECT_EQ(rig.Received(0, 0x50), 0u);  // no parameter read went out
    }
}

}  // namespace
