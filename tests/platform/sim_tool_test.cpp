// mzt-sim as a tool: it serves until a signal (standard input only with
// --until-stdin-closes), keeps a symbolic link to its terminal with --link,
// and explains itself with --help and --version.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/BuildInfo.h"
#include "tests/support/Program.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// MZT_BINARY_DIR is a string macro from the build, so the adjacent literals join into the path of
// the built simulator.
const std::string kSim = MZT_BINARY_DIR "/mzt-sim";
// The length 8 is given explicitly because the frame holds zero bytes, which would otherwise end
// the string at the first one.
const std::string kProbe("\xFB\x08\x00\x00\x00\x00\xFF\xFE", 8);
// The exact bytes the simulator must answer the probe with; Probe reads until at least this many
// have come.
const std::string kProbeAnswer("\xFB\x08\x00\x80\x01\x00\x7E\xFE", 8);

// Sends the probe to the terminal at `path` and returns what came back.
std::string Probe(const std::string& path) {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        // This text can never equal kProbeAnswer, so a comparison fails and still shows which path
        // was at fault.
        return "cannot open " + path;
    }
    // Raw mode keeps the line discipline from translating or holding back the binary frame; the
    // results of these calls are not checked, so a failure shows up only as a wrong answer.
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    std::string got;
    // Reading starts only after a complete write; a short write returns an empty string.
    if (::write(fd, kProbe.data(), kProbe.size()) == static_cast<ssize_t>(kProbe.size())) {
        while (got.size() < kProbeAnswer.size()) {
            pollfd p{fd, POLLIN, 0};
            char buf[64];
            // Each piece may take up to 5000 ms to come; a time-out or poll error ends the loop
            // with whatever came so far.
            if (::poll(&p, 1, 5000) <= 0) {
                break;
            }
            // A read may return fewer or more bytes than are still missing; with more, the result
            // is longer than the answer and the comparison fails.
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r <= 0) {
                break;
            }
            got.append(buf, static_cast<size_t>(r));
        }
    }
    ::close(fd);
    return got;
}

// Returns the target as stored in the link, or an empty string when the path is no link or cannot
// be read, so comparisons fail instead of throwing.
std::string LinkTarget(const std::string& path) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    return ec ? "" : target.string();
}

bool Exited(int status, int code) {
    // Wait returns -1 when the process has not ended in time, so -1 is rejected before the wait
    // macros look at it; death by a signal also gives false.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// Each test gets a fresh temporary directory, and link_ is a path inside it for the simulator's
// --link; TearDown removes the directory with anything left in it.
class SimToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string dir = mzt::test::MakeTempDir("mzt_sim_tool_").string();
        dir_ = dir;
        link_ = dir_ + "/kestrane";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string dir_;
    std::string link_;
};

TEST_F(SimToolTest, ServesWithItsInputClosedUntilASignalEndsIt) {
    // Each signal gets a new simulator on the same link path, so each round must leave the link
    // removed for the next.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        mzt::test::SimProcess sim;
        ASSERT_TRUE(sim.Start(kSim, {"--link", link_}));
        sim.CloseStdin();  // a background job's input: no reason to stop
        EXPECT_EQ(Probe(sim.Path()), kProbeAnswer);
        // No exit within 300 ms after standard input closed shows that closed input alone does not
        // stop it.
        EXPECT_EQ(sim.Wait(300), -1) << "stopped without a signal";
        sim.Signal(sig);
        EXPECT_TRUE(Exited(sim.Wait(), 0));
        // symlink_status does not follow the link, so a link left dangling still counts as left
        // behind; plain exists() would follow it and say false.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link_))) << "link left behind";
    }
}

TEST_F(SimToolTest, StopsWhenItsInputClosesOnlyWhenAskedTo) {
    mzt::test::SimProcess sim;
    ASSERT_TRUE(sim.Start(kSim, {"--until-stdin-closes", "--link", link_}));
    // Probing through the link, not the terminal path, also shows that the link resolves to the
    // served terminal.
    EXPECT_EQ(Probe(link_), kProbeAnswer);
    sim.CloseStdin();
    EXPECT_TRUE(Exited(sim.Wait(), 0));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_))) << "link left behind";
}

TEST_F(SimToolTest, LinkNamesTheTerminalAndReplacesOnlyALink) {
    struct Case {
        const char* what;
        std::function<void()> before;  // what is at the link's path beforehand
        bool served;
    };
    const std::string other = dir_ + "/other";
    // Only an empty path or a symbolic link (dangling or to a file) may be replaced; a regular
    // file or a folder makes the simulator exit with 1 and leave it as it was.
    const std::vector<Case> cases = {
        {"nothing there", [] {}, true},
        {"a stale link", [&] { fs::create_symlink("/dev/pts/no-such-terminal", link_); }, true},
        {"a link to a file",
         [&] {
             std::ofstream(other) << "x";
             fs::create_symlink(other, link_);
         },
         true},
        {"a file", [&] { std::ofstream(link_) << "keep me"; }, false},
        {"a folder", [&] { fs::create_directory(link_); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both paths are cleared first, so nothing from the previous case changes the outcome.
        fs::remove_all(link_);
        fs::remove_all(other);
        c.before();
        mzt::test::SimProcess sim;
        // Start returns false when the simulator ends without printing a terminal path, as in the
        // refused cases.
        EXPECT_EQ(sim.Start(kSim, {"--link", link_}), c.served);
        if (c.served) {
            EXPECT_EQ(LinkTarget(link_), sim.Path());
            EXPECT_EQ(Probe(link_), kProbeAnswer);
            EXPECT_TRUE(Exited(sim.Stop(), 0));
            EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
        } else {
            EXPECT_TRUE(Exited(sim.Wait(), 1));
            // Left as it was.
            if (fs::is_regular_file(link_)) {
                std::ifstream in(link_);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
            } else {
                EXPECT_TRUE(fs::is_directory(fs::symlink_status(link_)));
            }
        }
        // The file behind a replaced link must keep its content: replacing the link must not write
        // through it.
        if (fs::exists(other)) {
            std::ifstream in(other);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
        }
    }
}

TEST_F(SimToolTest, ALinkTakenOverByAnotherSimulatorStaysWithIt) {
    mzt::test::SimProcess first;
    ASSERT_TRUE(first.Start(kSim, {"--link", link_}));
    mzt::test::SimProcess second;
    ASSERT_TRUE(second.Start(kSim, {"--link", link_}));
    // The second simulator points the link at its own terminal; stopping the first must leave that
    // link alone, and only the second's stop removes it.
    EXPECT_EQ(LinkTarget(link_), second.Path());
    EXPECT_TRUE(Exited(first.Stop(), 0));
    EXPECT_EQ(LinkTarget(link_), second.Path());
    EXPECT_TRUE(Exited(second.Stop(), 0));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
}

TEST_F(SimToolTest, ThePortNameWorksAcrossRestarts) {
    // Unplug and plug in again, played by stopping and starting the simulator.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        mzt::test::SimProcess sim;
        ASSERT_TRUE(sim.Start(kSim, {"--link", link_}));
        // The command-line tool must reach the device through the link after each start, and exit
        // with 1 once the simulator has stopped and the link is gone.
        const mzt::test::ProgramRun r =
            mzt::test::RunProgram(MZT_BINARY_DIR "/mzt-cli", {"--port", link_, "info"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("serialNumber=<0004711>\n"));
        EXPECT_TRUE(Exited(sim.Stop(), 0));
        const mzt::test::ProgramRun gone =
            mzt::test::RunProgram(MZT_BINARY_DIR "/mzt-cli", {"--port", link_, "info"});
        EXPECT_EQ(gone.status, 1);
    }
}

TEST(SimToolUsageTest, HelpListsEveryOptionOnALineOfItsOwn) {
    const mzt::test::ProgramRun r = mzt::test::RunProgram(kSim, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> optionLines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        // Option lines begin with two spaces and "--"; the name runs from there to the next space,
        // so "  --link PATH" gives "--link".
        if (line.rfind("  --", 0) == 0) {
            optionLines.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    // A vector comparison checks the order of the options in the help text as well as their set.
    EXPECT_EQ(optionLines, (std::vector<std::string>{
                               "--link", "--until-stdin-closes", "--silent-after", "--turnaround",
                               "--bytes-per-second", "--max-list-channels", "--refuse",
                               "--event-blocks", "--wander", "--announce", "--wrapped-logger",
                               "--verbose", "--list-commands", "--version", "--help"}));

    const mzt::test::ProgramRun v = mzt::test::RunProgram(kSim, {"--version"});
    EXPECT_EQ(v.status, 0);
    // The output must be exactly the shared version line plus a newline.
    EXPECT_EQ(v.out, mzt::shell::VersionLine("mzt-sim") + "\n");
}

// A bad option is named in one line with the program and where to look.
TEST(SimToolUsageTest, BadOptionsExitWithTwoAndOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* what;
    };
    // A missing value and an empty value give different messages; each case must exit with 2,
    // print nothing on standard output and exactly one line on standard error.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--link"}, "--link needs a value"},
        {{"--link", ""}, "--link does not take ''"},
        {{"--silent-after", "x"}, "--silent-after does not take 'x'"},
        {{"--refuse", "100"}, "--refuse does not take '100'"},
        {{"--wander", "3815"}, "--wander needs CODE:MS, not '3815'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const mzt::test::ProgramRun r = mzt::test::RunProgram(kSim, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("mzt-sim: ") + c.what + ". Try 'mzt-sim --help'.\n");
    }
}

}  // namespace
