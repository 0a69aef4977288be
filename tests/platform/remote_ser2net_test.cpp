// mzt-cli through ser2net on 127.0.0.1 to mzt-sim's terminal, over raw TCP,
// RFC 2217 and TLS (a certificate made here with openssl): the system data,
// the status, a parameter write and an event log read-out; a server that
// cannot be trusted refused before any frame; a server that stops in the
// middle of a read-out. Without ser2net or openssl the tests say so and skip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimController.h"
#include "tests/support/Program.h"
#include "tests/support/Ser2net.h"
#include "tests/support/SimProcess.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

// Both programs are taken from the build tree the test was compiled against, not looked up on
// PATH.
const char* const kCli = MZT_BINARY_DIR "/mzt-cli";
const char* const kSim = MZT_BINARY_DIR "/mzt-sim";

// The lines of commands mzt-sim --verbose printed ("50/0002 ParmWrite").
size_t CommandLines(const std::string& simErr) {
    static const std::regex command("^[0-9A-F]{2}/[0-9A-F]{4} ");
    size_t n = 0;
    std::istringstream in(simErr);
    for (std::string line; std::getline(in, line);) {
        // Only a count is kept: a test compares the count before and after an attempt, and an
        // unchanged count means no command reached the simulator.
        n += std::regex_search(line, command) ? 1 : 0;
    }
    return n;
}

std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // A trailing CR is dropped so lines written with CRLF compare equal to plain text, e.g.
        // "THERE WERE ERRORS, FILE MAY BE CORRUPTED!\r".
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::string FileOf(const std::string& out) {
    // The 6 is the length of "File=<": "File=<Events/a.txt>\n" gives "Events/a.txt". With no
    // "File=<" the result is empty, FileLines then opens nothing and returns no lines; with no
    // ">\n" after it the rest of the output is taken.
    const size_t at = out.find("File=<");
    return at == std::string::npos ? std::string()
                                   : out.substr(at + 6, out.find(">\n", at) - at - 6);
}

class Ser2netTest : public ::testing::Test {
  protected:
    // A skip here comes before mkdtemp, so dir_ stays empty and TearDown removes nothing.
    void SetUp() override {
        ser2net_ = mzt::test::FindSer2net();
        if (ser2net_.empty()) {
            GTEST_SKIP() << "ser2net is not installed (Debian package ser2net; scripts/deps.sh "
                            "test installs it): the serial server tests cannot run";
        }
        char dir[] = "/tmp/mzt_ser2net_test_XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which is why the template is a writable array and
        // not a string literal.
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        server_.Stop();
        sim_.Stop();
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }

    void StartSim(const std::vector<std::string>& args) {
        ASSERT_TRUE(sim_.Start(kSim, args, true));
        // Twice the simulator's boot-silent time, so that period is over before any client speaks
        // to the terminal.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(2 * mzt::sim::SimController::kBootSilentMs));
    }

    // A key and a self-signed certificate for `altNames`, made with openssl.
    bool MakeCertificate(const std::string& name, const std::string& altNames) {
        // -nodes leaves the key without a pass phrase so ser2net can load it; the files are named
        // <name>.key and <name>.crt in dir_, which is where Serve looks for them by the same name.
        const mzt::test::ProgramRun r = mzt::test::RunProgram(
            "/usr/bin/openssl",
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", dir_ + "/" + name + ".key", "-out", dir_ + "/" + name + ".crt", "-days",
             "1", "-subj", "/CN=mzt-test", "-addext", "subjectAltName=" + altNames});
        return r.status == 0;
    }

    // ser2net serving the simulator's terminal by `scheme`; the port text,
    // empty (with the reason in serveFailure_) when ser2net does not start.
    std::string Serve(const std::string& scheme, const std::string& cert = "server") {
        const uint16_t port = mzt::test::FreeLoopbackPort();
        std::string accepter = "tcp";
        // The accepter is ser2net's own description of the listening side: plain tcp, telnet with
        // RFC 2217 on top of tcp, or ssl with this test's key and certificate on top of tcp.
        if (scheme == "rfc2217") {
            accepter = "telnet(rfc2217),tcp";
        } else if (scheme == "tls") {
            accepter =
                "ssl(key=" + dir_ + "/" + cert + ".key,cert=" + dir_ + "/" + cert + ".crt),tcp";
        }
        // Any earlier server goes first, so each transport in a loop gets a fresh ser2net on a
        // fresh port.
        server_.Stop();
        if (!server_.Start(ser2net_, accepter, port, sim_.Path())) {
            serveFailure_ = "ser2net cannot be started here: " + server_.Failure();
            return {};
        }
        return scheme + "://127.0.0.1:" + std::to_string(port);
    }

    mzt::test::ProgramRun Cli(const std::vector<std::string>& args) {
        const fs::path home = fs::current_path();
        // The working directory is process-wide; mzt-cli runs in dir_ so the files it writes (the
        // event read-out, the COM log) land there and go with it, and the old directory is
        // restored before returning.
        fs::current_path(dir_);
        mzt::test::ProgramRun r = mzt::test::RunProgram(kCli, args);
        fs::current_path(home);
        return r;
    }

    std::string ser2net_;
    std::string serveFailure_;
    std::string dir_;
    mzt::test::SimProcess sim_;
    mzt::test::Ser2net server_;
};

struct Transport {
    const char* scheme;
    std::vector<std::string> options;
    // Set for the schemes that carry the PIN in plain text, where mzt-cli must warn.
    bool cleartext;
};

TEST_F(Ser2netTest, ServesTheControllerOverEachTransport) {
    StartSim({"--until-stdin-closes", "--verbose", "--event-blocks", "40"});
    if (!MakeCertificate("server", "IP:127.0.0.1")) {
        GTEST_SKIP() << "openssl cannot make a certificate: the TLS case cannot run";
    }
    const std::vector<Transport> transports = {
        {"tcp", {}, true},
        {"rfc2217", {"--baud", "19200"}, true},
        {"tls", {"--ca", dir_ + "/server.crt"}, false},
    };
    // Each transport adds 15, writing 75, 90 and 105 in turn, so a value left by the previous
    // transport cannot pass the check for the next.
    int utc = 60;
    for (const Transport& t : transports) {
        SCOPED_TRACE(t.scheme);
        const std::string url = Serve(t.scheme);
        if (url.empty()) {
            GTEST_SKIP() << serveFailure_;
        }
        // All commands run in one mzt-cli call, joined by "--", over the one connection to the URL
        // Serve returned.
        std::vector<std::string> args = {"--port", url,        "--timeout",
                                         "2000",   "--comlog", dir_ + "/com.log"};
        args.insert(args.end(), t.options.begin(), t.options.end());
        utc += 15;
        const std::vector<std::string> commands = {
            "info", "--",     "status", "--",  "param", "set",  "3815",    std::to_string(utc),
            "--",   "events", "--",     "raw", "C0",    "0025", "02000000"};
        args.insert(args.end(), commands.begin(), commands.end());
        const mzt::test::ProgramRun r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("deviceType=<KMC7710>\nserialNumber=<0004711>"));
        EXPECT_THAT(r.out, HasSubstr("Command=<status>\nerrorCode=<"));
        EXPECT_THAT(r.out, HasSubstr("Command=<param set 3815 " + std::to_string(utc) +
                                     ">\nvalue=<" + std::to_string(utc) + ">"));
        const std::vector<std::string> lines = FileLines(FileOf(r.out));
        // The event read-out file must be long and carry no error marker on any line.
        EXPECT_GT(lines.size(), 40u);
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find("THERE WERE ERRORS"), std::string::npos);
        }
        // The COM log names the endpoint; the PIN (which 2, value 0) stays
        // masked in it.
        std::ifstream comLog(dir_ + "/com.log");
        const std::string log((std::istreambuf_iterator<char>(comLog)),
                              std::istreambuf_iterator<char>());
        EXPECT_THAT(log, HasSubstr("Remote=<" + url + ">"));
        EXPECT_THAT(log, HasSubstr("Tx:(000C) FB0C00C02500********"));
        // The PIN went out readable only after the one warning.
        if (t.cleartext) {
            EXPECT_THAT(r.err, HasSubstr("mzt-cli: WARNING=<" + url + " is not encrypted"));
        } else {
            EXPECT_THAT(r.err, Not(HasSubstr("WARNING")));
        }
    }
    // The RFC 2217 server set the terminal to the rate asked for.
    EXPECT_THAT(sim_.StandardError("line 19200 8N1", 2000), HasSubstr("line 19200 8N1"));
}

TEST_F(Ser2netTest, UntrustedServerIsRefusedBeforeAnyFrame) {
    StartSim({"--until-stdin-closes", "--verbose"});
    if (!MakeCertificate("server", "IP:127.0.0.1") || !MakeCertificate("other", "IP:127.0.0.1")) {
        GTEST_SKIP() << "openssl cannot make a certificate: the TLS case cannot run";
    }
    struct Case {
        const char* name;
        std::string host;
        std::string ca;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"wrong CA", "127.0.0.1", dir_ + "/other.crt", "certificate is refused"},
        {"wrong host name", "localhost", dir_ + "/server.crt", "mismatch"},
        {"system store only", "127.0.0.1", "", "certificate is refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string url = Serve("tls");
        if (url.empty()) {
            GTEST_SKIP() << serveFailure_;
        }
        url.replace(url.find("127.0.0.1"), 9, c.host);
        const size_t commandsBefore = CommandLines(sim_.StandardError("", 100));
        std::vector<std::string> args = {"--port", url, "info"};
        if (!c.ca.empty()) {
            args.insert(args.begin(), {"--ca", c.ca});
        }
        const mzt::test::ProgramRun r = Cli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr("mzt-cli: cannot open " + url + ": "));
        EXPECT_THAT(r.err, HasSubstr(c.reason));
        // An unchanged count shows the refusal came during the handshake, before any frame was
        // sent on.
        EXPECT_EQ(CommandLines(sim_.StandardError("", 200)), commandsBefore)
            << "a frame reached the controller";
    }
}

TEST_F(Ser2netTest, ServerStoppedMidReadOutEndsWithinTheTimeOut) {
    constexpr int kTimeoutMs = 2000;
    // 3,000 blocks with a turnaround of 1 make the read-out long enough to cut in the middle.
    StartSim({"--until-stdin-closes", "--event-blocks", "3000", "--turnaround", "1"});
    const std::string url = Serve("tcp");
    if (url.empty()) {
        GTEST_SKIP() << serveFailure_;
    }
    const fs::path home = fs::current_path();
    // The child takes its working directory at spawn, so it is restored right after.
    fs::current_path(dir_);
    mzt::test::Child cli = mzt::test::Spawn(
        kCli, {"--port", url, "--timeout", std::to_string(kTimeoutMs), "events"}, false, true);
    fs::current_path(home);
    ASSERT_GT(cli.pid, 0);
    // Once the read-out has begun (its file is there; 3,000 blocks take
    // seconds), the server goes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    // The error_code overloads keep a not yet created Events directory from throwing; the wait
    // gives up after 20 s.
    while (std::chrono::steady_clock::now() < until &&
           (!fs::is_directory(dir_ + "/Events", ec) ||
            fs::directory_iterator(dir_ + "/Events", ec) == fs::directory_iterator())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A little more time, so blocks are being read when the server stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server_.Stop();
    const auto stopped = std::chrono::steady_clock::now();
    std::string out;
    std::string err;
    // Both pipes are polled together: reading one to its end while the child blocks writing the
    // other would hang both.
    pollfd fds[2] = {{cli.out, POLLIN, 0}, {cli.err, POLLIN, 0}};
    for (int open = 2; open > 0;) {
        // Nothing for 10 s ends the loop; waitpid below then waits for the child.
        if (::poll(fds, 2, 10000) <= 0) {
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) {
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n <= 0) {
                // A read of 0 is end of file; a negative fd is ignored by poll, and the loop ends
                // when both pipes have closed.
                fds[k].fd = -1;
                --open;
            } else {
                (k == 0 ? out : err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(cli.pid, &status, 0), cli.pid);
    const auto ended = std::chrono::steady_clock::now();
    ::close(cli.out);
    ::close(cli.err);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    // The end must come within the read time-out after the stop: the close is noticed, not waited
    // out.
    EXPECT_LT(ended - stopped, std::chrono::milliseconds(kTimeoutMs));
    EXPECT_THAT(err, HasSubstr("cut short"));
    const std::vector<std::string> lines = FileLines(FileOf(out));
    ASSERT_GE(lines.size(), 3u) << out;
    // The marker is the second-to-last line, so the file must have at least 3 lines for this index
    // and a read-out before it.
    EXPECT_EQ(lines[lines.size() - 2], "THERE WERE ERRORS, FILE MAY BE CORRUPTED!");
}

}  // namespace
