// The built mzt-cli against the in-process simulator (--simulate) and against
// mzt-sim served on a pseudo-terminal (--port): output, exit statuses, usage
// errors and the COM log file.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <gtest/gtest.h>
#include <chrono>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliCommands.h"
#include "sim/SimController.h"
#include "tests/support/Program.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WithoutRoot.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

using CliRun = mzt::test::ProgramRun;

// Runs the built mzt-cli with `input` on its standard input.
CliRun RunCli(const std::vector<std::string>& args, const std::string& input = {}) {
    // The result's status, out and err are what the tests below compare; MZT_BINARY_DIR gives the
    // folder the built programs are in.
    return mzt::test::RunProgram(MZT_BINARY_DIR "/mzt-cli", args, input);
}

// Splits text at '\n', dropping the line ends. A final '\n' yields no empty last element.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Keeps the part of each line before its first "=<". A line without "=<" is kept whole, since find
// gives npos and substr then takes all of it. Comparing these lists checks both which fields are
// printed and their order.
std::vector<std::string> Keys(const std::string& text) {
    std::vector<std::string> keys;
    for (const std::string& line : Lines(text)) {
        keys.push_back(line.substr(0, line.find("=<")));
    }
    return keys;
}

// The 19 keys info prints, in record order. Fields without a known meaning keep their word, long
// and text names.
const std::vector<std::string> kSystKeys = {
    "word0",           "word1",        "long2",      "word3",  "boardRevision",
    "optionBits",      "modelNumber",  "hardwareId", "word10", "word11",
    "firmwareVersion", "text2",        "text3",      "text4",  "text5",
    "deviceType",      "serialNumber", "nickname",   "text9"};

// The simulated identity as `info` prints it.
const char* const kSimIdentity[] = {
    "modelNumber=<7710>\n",
    "hardwareId=<2148008451>\n",  // 0x80080203
    "boardRevision=<6>\n",
    "optionBits=<12884902207>\n",  // 0x000000030000013F
    "firmwareVersion=<V2.41.07 2026-03-18>\n",
    "text2=<BL 1.12>\n",
    "deviceType=<KMC7710>\n",
    "serialNumber=<0004711>\n",
    "nickname=<DemoRig>\n",
};

TEST(CliSimulateTest, InfoPrintsEverySystemFieldInRecordOrder) {
    const CliRun r = RunCli({"--simulate", "info"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The key list checks completeness and order; the HasSubstr loop below checks only the values
    // the simulator holds fixed.
    EXPECT_EQ(Keys(r.out), kSystKeys);
    for (const char* line : kSimIdentity) {
        EXPECT_THAT(r.out, HasSubstr(line));
    }
    EXPECT_EQ(r.err, "");
}

TEST(CliSimulateTest, StatusPrintsEveryStatusFieldInRecordOrder) {
    const CliRun r = RunCli({"--simulate", "status"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each field with a unit is followed by its value as the window shows it.
    std::vector<std::string> keys = {"errorCode",
                                     "word1",
                                     "systemState",
                                     "word3",
                                     "lamp",
                                     "operatingTime",
                                     "operatingTimeHours",
                                     "upTime",
                                     "upTimeHours",
                                     "loopTime",
                                     "loopTimeMs",
                                     "t1000",
                                     "t1000Ms",
                                     "t100",
                                     "t100Ms",
                                     "t50",
                                     "t50Ms",
                                     "t10",
                                     "t10Ms",
                                     "temperature0",
                                     "temperature0Celsius",
                                     "temperature1",
                                     "temperature1Celsius"};
    // The twelve moduleStates entries, indexes 0 to 11, come between temperature1Celsius and
    // sdCardState.
    for (int i = 0; i < 12; ++i) {
        keys.push_back("moduleStates[" + std::to_string(i) + "]");
    }
    for (const char* k : {"sdCardState", "moduleState13", "csubState", "dgrtState", "lmtsState",
                          "moduleState17", "lmuxState", "moduleState19"}) {
        keys.push_back(k);
    }
    // An exact comparison: an added, missing or reordered field fails the test.
    EXPECT_EQ(Keys(r.out), keys);
    // Healthy (-1), I/O cards and fieldbus present, 41.2 degrees at power-on.
    for (const char* line : {"errorCode=<-1>\n", "moduleStates[3]=<2>\n", "moduleStates[9]=<2>\n",
                             "lmuxState=<2>\n", "temperature0=<412>\n", "temperature1=<385>\n",
                             "temperature0Celsius=<41.2>\n", "temperature1Celsius=<38.5>\n",
                             "t10=<180>\nt10Ms=<0.180>\n", "loopTime=<2>\nloopTimeMs=<2>\n"}) {
        EXPECT_THAT(r.out, HasSubstr(line));
    }
    // Hours with their hundredths (operating time) and thousandths (up
    // time), cut as the window cuts them.
    const auto value = [&r](const std::string& key) {
        // Finds "\n" + key + "=<" and skips its 1 + key.size() + 2 characters to reach the value.
        // The leading '\n' keeps a key from matching the end of a longer one, but it also means
        // the key must not be on the first output line.
        const size_t at = r.out.find("\n" + key + "=<") + key.size() + 3;
        return r.out.substr(at, r.out.find('>', at) - at);
    };
    // Worked example: operatingTime 5430 s is 1 h and 1830 s. 1830 * 100 / 3600 = 50 gives "1.50".
    // The same upTime gives 1830 * 1000 / 3600 = 508, so "1.508". Integer division cuts and never
    // rounds.
    const uint64_t operating = std::stoull(value("operatingTime"));
    const uint64_t up = std::stoull(value("upTime"));
    char hours[64];
    std::snprintf(hours, sizeof hours, "%llu.%02llu",
                  static_cast<unsigned long long>(operating / 3600),
                  static_cast<unsigned long long>(operating % 3600 * 100 / 3600));
    EXPECT_EQ(value("operatingTimeHours"), hours);
    std::snprintf(hours, sizeof hours, "%llu.%03llu", static_cast<unsigned long long>(up / 3600),
                  static_cast<unsigned long long>(up % 3600 * 1000 / 3600));
    EXPECT_EQ(value("upTimeHours"), hours);
}

// Commands run against a freshly started simulator each time.
struct CommandCase {
    std::vector<std::string> args;
    // The exit status expected from mzt-cli for this case.
    int status;
    std::string out;  // the whole of stdout; "" with status 0: parameter 3815
    const char* err;  // a part of stderr ("" = stderr empty)
};

TEST(CliSimulateTest, CommandsAndTheirExitStatus) {
    const std::vector<CommandCase> cases = {
        {{"list"}, 0, "Kestrane Controller SIM USB:[SIM00001]\n", ""},
        {{"param", "get", "3815"},
         0,
         "code=<3815>\nposition=<41>\nvalue=<60>\nminimum=<-720>\nmaximum=<840>\n"
         "defaultValue=<60>\nname=<Clock.UtcDifference>\ndescription=<UTC difference>\n"
         "unit=<min>\nflags=<0>\naddress=<8356>\narrayIndex=<0>\n",
         ""},
        // Position 41 in the list is the same parameter.
        {{"param", "get", "41"}, 0, "", ""},
        {{"param", "set", "3815", "-120"}, 0, "value=<-120>\n", ""},
        // Outside the parameter's range: refused before anything is written.
        {{"param", "set", "3815", "5000"}, 3, "", "mzt-cli: key VALUE: 5000 is outside -720..840"},
        {{"param", "get", "9999"}, 1, "", "refused"},
        {{"raw", "00", "0000"}, 0, "Result=<0>\nPayload=<0100>\n", ""},
        {{"raw", "0x44", "4", "000100000400"}, 0, "Result=<0>\nPayload=<1D1C1F1E>\n", ""},
        {{"raw", "77", "0"}, 1, "Result=<-6>\nPayload=<>\n", "refused"},
    };
    // Status 0 comes with answered commands, 1 with a device refusal (Result=<-6>) or an unknown
    // parameter, and 3 with a value refused against the range read from the device before any
    // write.
    for (const CommandCase& c : cases) {
        std::vector<std::string> args{"--simulate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = RunCli(args);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(r.status, c.status) << r.err;
        // An empty out with status 0 only requires the record of 3815 to begin the output, as
        // "param get 41" must reach the same parameter. With any other status an empty out means
        // stdout must be empty.
        if (c.out.empty() && c.status == 0) {
            EXPECT_THAT(r.out, HasSubstr("code=<3815>\nposition=<41>\n"));
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        // An empty err means stderr must be empty; otherwise it need only contain the given text.
        if (*c.err == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_THAT(r.err, HasSubstr(c.err));
        }
    }
}

TEST(CliSimulateTest, BatchFromStandardInputOverOneLink) {
    const CliRun r =
        RunCli({"--simulate", "batch", "-"}, "param set 3815 -120\nparam get 3815\nraw 77 0\n");
    // One run and one simulated device: the value set by the first line is read back by the
    // second. The refused third line still prints its Result, and it turns the whole batch's
    // status into 1.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Command=<param set 3815 -120>\nvalue=<-120>\n"
                                 "Command=<param get 3815>\ncode=<3815>\nposition=<41>\n"
                                 "value=<-120>\n"));
    EXPECT_THAT(r.out, HasSubstr("\nCommand=<raw 77 0>\nResult=<-6>\nPayload=<>\n"));
    EXPECT_THAT(r.err, HasSubstr("refused"));
}

TEST(CliUsageTest, UsageErrorsExitWithTwoAndTouchNoDevice) {
    // Word and argument errors, out-of-range numbers, malformed hex, bad --timeout values, options
    // without their value, an unknown option, and --simulate combined with --serial or --port.
    // Every case must exit 2, print nothing on stdout and start its message with "mzt-cli: ".
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"info", "extra"},
        {"list", "x"},
        {"param"},
        {"param", "get"},
        {"param", "put", "1"},
        {"param", "get", "x"},
        {"param", "get", "65536"},
        {"param", "get", "-1"},
        {"param", "set", "1"},
        {"raw"},
        {"raw", "00"},
        {"raw", "100", "0"},
        {"raw", "0", "10000"},
        {"raw", "0", "0", "123"},
        {"raw", "0", "0", "zz"},
        {"raw", "0", "0", "00", "00"},
        {"--timeout", "0", "info"},
        {"--timeout", "x", "info"},
        {"--timeout", "60001", "info"},
        {"--port"},
        {"--serial", "", "info"},
        {"--comlog"},
        {"--simulate", "--serial", "X", "info"},
        {"--port", "/dev/null", "--simulate", "info"},
        {"--frobnicate", "info"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr("mzt-cli: "));
    }
}

TEST(CliUsageTest, BadValuesExitWithThreeWithoutTheHelpHint) {
    // 1.5 is no whole number. 2147483648 is one above the largest 32-bit signed value, and
    // 4294967297 is 2^32 + 1. Such values are bad input (status 3) rather than usage errors, so no
    // --help hint is given.
    const std::vector<std::vector<std::string>> cases = {
        {"param", "set", "1", "1.5"},
        {"param", "set", "1", "2147483648"},
        {"param", "set", "1", "4294967297"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr("mzt-cli: key VALUE: '" + args[3] + "' is not"));
        EXPECT_THAT(r.err, Not(HasSubstr("--help")));
    }
}

TEST(CliUsageTest, HelpExplainsEveryCommandAndOption) {
    const CliRun r = RunCli({"--help"});
    EXPECT_EQ(r.status, 0);
    // Every option and command must be named with its argument words, together with the output
    // keys and the exit-status section.
    for (const char* part : {"--simulate",
                             "--port PATH",
                             "--serial SN",
                             "--timeout MS",
                             "--baud N",
                             "--comlog FILE",
                             "list",
                             "info",
                             "status",
                             "param get N",
                             "param set N VALUE",
                             "raw CMD SUB [HEX]",
                             "Result=<code>",
                             "Payload=<hex>",
                             "COMMAND -- COMMAND",
                             "batch -",
                             "Command=<",
                             "Exit status",
                             "limitators save FILE",
                             "limitators load FILE",
                             "multiplexer save FILE"}) {
        EXPECT_THAT(r.out, HasSubstr(part));
    }
    // How device texts and short answers are printed.
    for (const char* part : {"short answer (N of M bytes)", "below 0x20 and the byte 0x7F", "\\xNN",
                             "backslash as \\\\"}) {
        EXPECT_THAT(r.out, HasSubstr(part));
    }
    EXPECT_EQ(r.err, "");
}

class CliComLogTest : public ::testing::Test {
  protected:
    // Each test gets its own temporary folder, so the log file never exists before a test unless
    // the test creates it.
    void SetUp() override {
        const std::string dir = mzt::test::MakeTempDir("mzt_cli_test_").string();
        dir_ = dir;
        path_ = dir_ + "/com.log";
    }
    void TearDown() override {
        // The log goes first because rmdir removes only an empty folder.
        std::remove(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    std::string ReadLog() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_;
    std::string path_;
};

TEST_F(CliComLogTest, EveryTransactionIsLoggedToAPrivateFileWithThePinMasked) {
    // PinSet 0xC0/0x0025: which 1, PIN 0x1234.
    const CliRun r = RunCli({"--simulate", "--comlog", path_, "raw", "C0", "25", "01003412"});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // Only the owner may read and write the log, 0600, as masked PINs aside it records every byte
    // sent.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string log = ReadLog();
    // The probe and the PinSet, each sent and answered.
    EXPECT_THAT(log, HasSubstr(" Tx:(0008) FB0800000000FFFE\n"));
    EXPECT_THAT(log, HasSubstr(" Rx:(0008) FB08008001007EFE\n"));
    // The PinSet payload is replaced by asterisks in the log, one per hex digit of 01003412.
    EXPECT_THAT(log, HasSubstr(" Tx:(000C) FB0C00C02500********"));
    EXPECT_THAT(log, HasSubstr(" Rx:(0006) FB060040"));
    // The PIN appears nowhere in the log, in either direction.
    EXPECT_THAT(log, Not(HasSubstr("01003412")));
}

TEST_F(CliComLogTest, AnExistingLogIsReplacedAndMadePrivate) {
    {
        std::ofstream old(path_);
        old << "old contents\n";
    }
    // A readable-by-all log from before must end up replaced and private.
    ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
    const CliRun r = RunCli({"--simulate", "--comlog", path_, "info"});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string log = ReadLog();
    EXPECT_THAT(log, Not(HasSubstr("old contents")));
    // Only this run's transactions remain in the log.
    EXPECT_THAT(log, HasSubstr(" Tx:(0008) FB0800060000F9FE\n"));
}

TEST_F(CliComLogTest, UnwritableLogIsAUsageError) {
    // A log in a folder that does not exist cannot be opened, which counts as a usage error
    // (status 2) before any device work.
    const CliRun r = RunCli({"--simulate", "--comlog", dir_ + "/missing/com.log", "info"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("cannot write"));
}

// mzt-sim on a pseudo-terminal, started with the given options.
class CliPortTest : public ::testing::Test {
  protected:
    void Start(const std::vector<std::string>& simArgs) {
        std::vector<std::string> args{"--until-stdin-closes"};
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        // --until-stdin-closes is put first so mzt-sim ends when the SimProcess closes its input.
        // Start fails when mzt-sim prints no pseudo-terminal path.
        ASSERT_TRUE(sim_.Start(MZT_BINARY_DIR "/mzt-sim", args)) << "mzt-sim printed no path";
        // Requests sent while the simulated controller boots would go unanswered, so Start waits
        // twice its boot silence.
        path_ = sim_.Path();
        // The controller is silent while it boots.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(2 * mzt::sim::SimController::kBootSilentMs));
    }

    mzt::test::SimProcess sim_;
    std::string path_;
};

TEST_F(CliPortTest, InfoOverThePseudoTerminalPrintsTheSimulatedIdentity) {
    Start({});
    // info over a real pseudo-terminal must print the same keys and identity as the in-process
    // simulator.
    const CliRun r = RunCli({"--port", path_, "info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Keys(r.out), kSystKeys);
    for (const char* line : kSimIdentity) {
        EXPECT_THAT(r.out, HasSubstr(line));
    }
    const CliRun list = RunCli({"--port", path_, "list"});
    EXPECT_EQ(list.status, 0);
    // With --port, list names the port path in both places where the simulator shows its own name
    // and serial.
    EXPECT_EQ(list.out, "Kestrane Controller (" + path_ + ") USB:[" + path_ + "]\n");
}

TEST_F(CliPortTest, APortPathLongerThan49CharactersOpens) {
    Start({});
    const std::string dir = mzt::test::MakeTempDir("mzt_cli_port_").string();
    const std::string link =
        std::string(dir) + "/usb-Kestrane_Controller_KC000001-if00-port0-by-id";
    // The link must be longer than 49 characters for the test to mean anything; it points at the
    // simulator's pseudo-terminal.
    ASSERT_GT(link.size(), 49u);
    ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);
    const CliRun r = RunCli({"--port", link, "status"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("errorCode=<-1>\n"));
    ::unlink(link.c_str());
    ::rmdir(dir.c_str());
}

TEST_F(CliPortTest, SilentDeviceExitsWithOne) {
    Start({"--silent-after", "0"});
    // The 100 ms timeout keeps the wait for the silent device short.
    const CliRun r = RunCli({"--port", path_, "--timeout", "100", "info"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("does not answer"));
}

TEST_F(CliPortTest, RefusedCommandExitsWithOne) {
    Start({"--refuse", "06"});
    // info is refused while status on the same simulator is still answered, so the refusal hits
    // one command and does not break the link.
    const CliRun r = RunCli({"--port", path_, "info"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("refused"));
    const CliRun status = RunCli({"--port", path_, "status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("errorCode=<-1>\n"));
}

// An independent fake controller on a pseudo-terminal: it takes request
// frames apart and writes whatever bytes `answer(command, sub)` gives back,
// so that an answer can be cut short, consist of a busy frame only or carry
// hostile texts.
class FakeController {
  public:
    using Answer = std::function<std::string(uint8_t command, uint16_t sub)>;

    // Opens a pseudo-terminal pair. If that fails, path_ stays empty and no thread starts.
    explicit FakeController(Answer answer) : answer_(std::move(answer)) {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            return;
        }
        // cfmakeraw turns off echo, line editing and line-end translation, so the bytes mzt-cli
        // sends reach Serve unchanged.
        termios tio{};
        if (::tcgetattr(slave_, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(slave_, TCSANOW, &tio);
        }
        path_ = name;
        // From here on Serve reads the master side on its own thread, while mzt-cli opens path_ as
        // its port.
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeController() {
        // Serve checks stop_ after each poll of at most 20 ms, so the join waits no longer than
        // about that.
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(slave_);
        ::close(master_);
    }
    const std::string& Path() const { return path_; }

    // FB, length, code, payload, checksum, FE.
    static std::string Frame(uint8_t code, const std::string& payload) {
        std::string f;
        // The length counts the whole frame: start byte, two length bytes, code, checksum and end
        // byte make 6, plus the payload.
        const size_t length = payload.size() + 6;
        f += '\xFB';
        f += static_cast<char>(length & 0xFF);
        f += static_cast<char>(length >> 8);
        f += static_cast<char>(code);
        f += payload;
        f += '\0';  // the checksum, chosen so that all bytes with the end byte sum to 0
        f += '\xFE';
        unsigned sum = 0;
        for (char c : f) {
            sum += static_cast<uint8_t>(c);
        }
        // Worked example: Frame(0x83, "") is FB 06 00 83 00 FE. Its bytes sum to 0x282, the low
        // byte is 0x82, and the checksum becomes 0x100 - 0x82 = 0x7E.
        f[f.size() - 2] = static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF);
        return f;
    }
    // An acknowledgement carries the request's command plus 0x80. Ack(0x00, 01 00) gives FB 08 00
    // 80 01 00 7E FE, the same bytes the COM log test expects from the simulator's probe answer.
    static std::string Ack(uint8_t command, const std::string& payload) {
        return Frame(static_cast<uint8_t>(command + 0x80), payload);
    }

  private:
    // Collects bytes from the master side and answers each complete request in arrival order until
    // stop_ is set. A partial frame waits in in for its remaining bytes.
    void Serve() {
        std::string in;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // The 20 ms poll timeout is what lets the loop notice stop_ when no request comes.
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            char buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            // A read of nothing or an error is retried after 5 ms instead of ending the loop.
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            in.append(buf, static_cast<size_t>(n));
            // Whole request frames: FB, length (2), command, sub (2), ..., FE.
            while (in.size() >= 3) {
                // Bytes before a start byte are dropped; without any start byte all of in is
                // dropped.
                const size_t start = in.find('\xFB');
                if (start == std::string::npos) {
                    in.clear();
                    break;
                }
                in.erase(0, start);
                // The length is little-endian in bytes 1 and 2. The probe FB 08 00 00 00 00 FF FE
                // gives length 8, command 0 and sub 0.
                const size_t length = static_cast<uint8_t>(in[1]) |
                                      (static_cast<size_t>(static_cast<uint8_t>(in[2])) << 8);
                // Shorter than 8 bytes is no request; a frame not yet complete waits for the next
                // read.
                if (length < 8 || in.size() < length) {
                    break;
                }
                const auto command = static_cast<uint8_t>(in[3]);
                const auto sub = static_cast<uint16_t>(static_cast<uint8_t>(in[4]) |
                                                       (static_cast<uint8_t>(in[5]) << 8));
                // The frame leaves the buffer before it is answered, so the next loop turn starts
                // at the following request.
                in.erase(0, length);
                const std::string out = answer_(command, sub);
                // An empty answer writes nothing, leaving mzt-cli to time out. A failed write ends
                // the thread.
                if (!out.empty() && ::write(master_, out.data(), out.size()) < 0) {
                    return;
                }
            }
        }
    }

    Answer answer_;
    // -1 until openpty succeeds; the destructor closes both descriptors either way.
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    // Atomic because the destructor sets it on the test's thread while Serve reads it on its own.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Answers the probe; every other command as `rest` says.
FakeController::Answer ProbedThen(FakeController::Answer rest) {
    // Command 0 gets an acknowledgement with payload 01 00, so mzt-cli's probe succeeds before the
    // command under test. Every other request goes to rest.
    return [rest](uint8_t command, uint16_t sub) {
        if (command == 0x00) {
            return FakeController::Ack(0x00, std::string("\x01\x00", 2));
        }
        return rest(command, sub);
    };
}

// Parameter 3815 as a whole record, with the texts given.
std::string ParmRecord(const std::string& name, const std::string& description,
                       const std::string& unit) {
    std::string p("\xE7\x0E\x29\x00", 4);                     // code 3815, position 41
    p += std::string("\x88\xFF\xFF\xFF\x30\xFD\xFF\xFF", 8);  // value -120, minimum -720
    p += std::string("\x48\x03\x00\x00\x3C\x00\x00\x00", 8);  // maximum 840, default 60
    // Each text is prefixed by a single length byte. With three empty texts the record is 4 + 8 +
    // 8 + 3 + 5 = 28 bytes.
    for (const std::string* text : {&name, &description, &unit}) {
        p += static_cast<char>(text->size());
        p += *text;
    }
    p += std::string("\x00\xA4\x20\x00\x00", 5);  // flags, address 0x20A4, array index 0
    return p;
}

TEST(CliShortAnswerTest, ARecordThatDidNotArriveWholeIsNeverPrinted) {
    struct Case {
        const char* what;
        std::vector<std::string> command;
        FakeController::Answer answer;
        const char* err;
    };
    // Each case gives an answer that arrives as a frame but carries fewer bytes than the record
    // needs. mzt-cli must say how many bytes came out of how many, and print nothing.
    const std::vector<Case> cases = {
        {"parameter answer of 6 bytes",
         {"param", "get", "3815"},
         [](uint8_t c, uint16_t) {
             // Only the first 6 bytes of the record arrive.
             return FakeController::Ack(c, ParmRecord("Clock.UtcDifference", "", "").substr(0, 6));
         },
         "short answer (6 of 28 bytes)"},
        {"status: a busy frame, then silence",
         {"status"},
         [](uint8_t, uint16_t) { return FakeController::Frame(0x83, ""); },
         "short answer (0 of 53 bytes)"},
        {"info on an empty acknowledgement",
         {"info"},
         [](uint8_t c, uint16_t) { return FakeController::Ack(c, ""); },
         "short answer (0 of 39 bytes)"},
        // The parameter is read first (for its range), then written.
        {"written value answered with 3 bytes",
         {"param", "set", "3815", "-120"},
         [](uint8_t c, uint16_t sub) {
             // The request with sub 0x0001 gets the whole record; any other request gets 3 bytes
             // where the message expects 4.
             return sub == 0x0001
                        ? FakeController::Ack(c, ParmRecord("Clock.UtcDifference", "", ""))
                        : FakeController::Ack(c, std::string("\x88\xFF\xFF", 3));
         },
         "short answer (3 of 4 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fake controller per case, so no leftover bytes pass from one case to the next.
        FakeController device(ProbedThen(c.answer));
        std::vector<std::string> args{"--port", device.Path(), "--timeout", "100"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // stderr must be exactly this one line and stdout empty: none of a partial record is
        // printed.
        EXPECT_EQ(r.err, std::string("mzt-cli: ") + c.err + "\n");
    }
}

TEST(CliShortAnswerTest, DeviceTextsCannotForgeLinesOrReachTheTerminal) {
    // The name tries to close its own value with '>' and start a forged value line after a
    // newline.
    const std::string name = "UTC>\nvalue=<999";
    // An escape sequence, DEL, a tab and a CR, all of which would act on a terminal if printed
    // raw.
    const std::string description = "\x1B[2J\x7F\tend\r";
    const std::string unit = "a\\x41\xB0";  // a backslash, then an 8-bit degree sign
    FakeController device(ProbedThen([&](uint8_t c, uint16_t) {
        return FakeController::Ack(c, ParmRecord(name, description, unit));
    }));
    const CliRun r = RunCli({"--port", device.Path(), "param", "get", "3815"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // A param get prints 12 lines, so none of the texts added a line.
    EXPECT_EQ(lines.size(), 12u);
    EXPECT_THAT(r.out, HasSubstr("\nvalue=<-120>\n"));
    // The newline is printed as \x0A, so "value=<999" stays inside the name line; the '>' is left
    // as it is.
    EXPECT_THAT(r.out, HasSubstr("\nname=<UTC>\\x0Avalue=<999>\n"));
    EXPECT_THAT(r.out, HasSubstr("\ndescription=<\\x1B[2J\\x7F\\x09end\\x0D>\n"));
    // The backslash is doubled, so the text's own "\x41" cannot be read as an escape, while the
    // 8-bit byte 0xB0 passes unchanged.
    EXPECT_THAT(r.out, HasSubstr("\nunit=<a\\\\x41\xB0>\n"));
    // Every byte but '\n' is at least 0x20, read as unsigned so 0xB0 passes, and none is DEL.
    for (const char c : r.out) {
        EXPECT_TRUE(c == '\n' || static_cast<uint8_t>(c) >= 0x20) << static_cast<int>(c);
        EXPECT_NE(c, '\x7F');
    }
}

TEST(CliPortMissingTest, MissingPortExitsWithOne) {
    const CliRun r = RunCli({"--port", "/nonexistent/ttyUSB9", "info"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The whole of stderr is this one line naming the path.
    EXPECT_EQ(r.err, "mzt-cli: /nonexistent/ttyUSB9 does not exist\n");
}

TEST(CliPortMissingTest, APortWithoutPermissionSaysSoAndNamesTheGroup) {
    // Root opens any port: mzt-cli runs without root here.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // The slave end is closed at once. Only its path is needed, for a port that no one but root
    // may open once chmod removes every permission.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    const std::string port = name;
    ASSERT_EQ(::chmod(port.c_str(), 0), 0);
    // The child runs the program's code itself rather than the built file,
    // which an unprivileged user may not reach (a build in a private folder).
    const std::optional<std::string> said = mzt::test::RunWithoutRoot([&port] {
        // In the child without root, the CLI runs in-process and joins status, stdout and stderr
        // with '|' into the one string handed back.
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        const int status = mzt::cli::RunCli({"--port", port, "info"}, in, out, err);
        return std::to_string(status) + "|" + out.str() + "|" + err.str();
    });
    ::close(master);
    // An empty optional means the child could not give up root, so the permission check could not
    // run.
    ASSERT_TRUE(said.has_value()) << "the child could not give up root";
    // The open fails with the system's reason and a hint naming the group dialout; status 1 and
    // empty stdout appear as "1||".
    EXPECT_EQ(*said, "1||mzt-cli: cannot open " + port +
                         ": Permission denied; join the group dialout (sudo usermod -aG dialout "
                         "$USER) and log in again\n");
}

}  // namespace

namespace {

class CliConfigFileTest : public ::testing::Test {
  protected:
    // A fresh temporary folder per test, removed with all its contents in TearDown.
    void SetUp() override {
        const std::string dir = mzt::test::MakeTempDir("mzt_cli_cfg_").string();
        dir_ = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Runs in the temporary folder, where loads put their backups.
    CliRun RunHere(const std::vector<std::string>& args) {
        // The current folder is changed for the whole process and restored after the run, so the
        // backups a load writes land in dir_/Config.
        char here[4096];
        EXPECT_NE(::getcwd(here, sizeof here), nullptr);
        EXPECT_EQ(::chdir(dir_.c_str()), 0);
        CliRun r = RunCli(args);
        EXPECT_EQ(::chdir(here), 0);
        return r;
    }
    std::string Path(const char* name) const { return dir_ + "/" + name; }
    std::string Read(const char* name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const char* name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    std::string dir_;
};

TEST_F(CliConfigFileTest, SavedFilesLoadBackIntoTheDevice) {
    struct Case {
        const char* command;
        const char* fileType;
        const char* line;      // a channel line of the saved file
        const char* replaced;  // what it becomes before loading
    };
    // Each replaced line changes every field of the channel, including a label with a quote and a
    // '>', to see that all of them survive a load and a save.
    const Case cases[] = {
        {"limitators", "FileType=<QMT_LimitatorsConfiguration>\r\ncount=<16>\r\n",
         "index=<2> typ=<3> typStr=<Band> src=<401A0032> limitA=<44000> hystA=<200> "
         "limitB=<46000> hystB=<200> max=<100> inc=<10> dec=<10> label=<Rpm window A>",
         "index=<2> typ=<1> typStr=<Overrange> src=<401A0033> limitA=<-7> hystA=<3> "
         "limitB=<0> hystB=<0> max=<30000> inc=<1> dec=<2> label=<\"a>b\">"},
        {"multiplexer", "FileType=<QMT_LMultiplexerConfiguration>\r\ncount=<16>\r\n",
         "index=<3> typ=<2> typStr=<H-dominant> prio=<1> rel=<7> relT1=<10> relT2=<50> "
         "relCnt=<0> label=<GW4>",
         "index=<3> typ=<1> typStr=<L-dominant> prio=<15> rel=<4> relT1=<36000> relT2=<0> "
         "relCnt=<100> label=<\"a>b\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const CliRun save = RunHere({"--simulate", c.command, "save", Path("a.txt")});
        ASSERT_EQ(save.status, 0) << save.err;
        // A save prints the file's path and its 16 channels.
        EXPECT_EQ(save.out, "File=<" + Path("a.txt") + ">\nChannels=<16>\n");
        std::string text = Read("a.txt");
        // The file starts with its FileType and count lines.
        EXPECT_EQ(text.rfind(c.fileType, 0), 0u);
        const size_t at = text.find(c.line);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, std::string(c.line).size(), c.replaced);
        Write("a.txt", text);
        // Load and save again over one link: the device holds the file.
        const CliRun load = RunHere({"--simulate", c.command, "load", Path("a.txt"), "--",
                                     c.command, "save", Path("b.txt")});
        // The loaded file was written, and a backup of the device as it was went into Config in
        // the work folder.
        ASSERT_EQ(load.status, 0) << load.err;
        EXPECT_THAT(load.out, HasSubstr("Load=<complete>\n"));
        EXPECT_THAT(load.out, HasSubstr("Backup=<" + dir_ + "/Config/"));
        // Byte-for-byte equality: the device took every changed field, and saving it gives the
        // edited file back.
        EXPECT_EQ(Read("b.txt"), text);
    }
}

TEST_F(CliConfigFileTest, WrongWordsAreUsageErrors) {
    // A missing or unknown verb, a save without a file and an extra word after the file each exit
    // 2.
    const std::vector<std::vector<std::string>> cases = {
        {"limitators"},
        {"limitators", "save"},
        {"limitators", "keep", Path("a.txt")},
        {"multiplexer", "save", Path("a.txt"), "x"},
        {"multiplexer", "load", Path("a.txt"), "x"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr("mzt-cli: "));
    }
}

TEST_F(CliConfigFileTest, BadFilesExitWithThreeNamingFileLineAndKey) {
    // A valid file of the other type, with no channels.
    Write("other.txt", "FileType=<QMT_LMultiplexerConfiguration>\r\ncount=<0>\r\n");
    // Index 16 is one past the multiplexer's last channel, 15.
    Write("bad.txt",
          "FileType=<QMT_LMultiplexerConfiguration>\r\ncount=<1>\r\nindex=<16> typ=<1>\r\n");
    Write("net.txt", "FileType=<QMT_EthernetConfig>\r\nServerPort=<99999>\r\n");
    Write("log.txt", "FileType=<QMT_LoggerConfiguration>\r\nCode=<401A0030> Target=<99999>\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Each message names the file and, for content errors, the line and key. A folder given as a
    // file cannot be read, and a dry run still refuses a file that does not exist.
    const Case cases[] = {
        {{"limitators", "load", Path("missing.txt")}, Path("missing.txt") + ": no such file"},
        {{"limitators", "load", dir_}, dir_ + ": cannot be read"},
        {{"limitators", "load", Path("other.txt")},
         Path("other.txt") + ": line 1, key FileType: not a QMT_LimitatorsConfiguration file"},
        {{"multiplexer", "load", Path("bad.txt")},
         Path("bad.txt") + ": line 3, key index: 16 is outside 0..15"},
        {{"netcfg", "load", Path("net.txt")},
         Path("net.txt") + ": line 2, key ServerPort: 99999 is outside 0..65535"},
        {{"logger", "config", "load", Path("log.txt")},
         Path("log.txt") + ": line 2, key Target: 99999 is outside 0..1"},
        {{"logger", "config", "load", "--dry-run", Path("missing.txt")},
         Path("missing.txt") + ": no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args{"--simulate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = RunHere(args);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr("mzt-cli: " + c.err));
        EXPECT_THAT(r.err, Not(HasSubstr("--help")));
    }
    // Every refusal came before a backup was made.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/Config"));  // no backup either
}

TEST_F(CliConfigFileTest, DryRunShowsTheDifferenceAndWritesNothing) {
    ASSERT_EQ(RunHere({"--simulate", "limitators", "save", Path("a.txt")}).status, 0);
    // The device's own file changes nothing.
    const CliRun same = RunHere({"--simulate", "limitators", "load", "--dry-run", Path("a.txt")});
    EXPECT_EQ(same.status, 0) << same.err;
    // The dry run prints only the count when the file equals the device.
    EXPECT_EQ(same.out, "Changes=<0>\n");

    std::string text = Read("a.txt");
    const std::string from = "limitA=<44000> hystA=<200>";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    // Two fields of channel 2 are changed: limitA 44000 to 44100 and hystA 200 to 250.
    text.replace(at, from.size(), "limitA=<44100> hystA=<250>");
    Write("a.txt", text);
    const CliRun dry = RunHere({"--simulate", "limitators", "load", Path("a.txt"), "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    // Each difference is listed with the device's value and the file's value, and still no backup
    // folder appears.
    EXPECT_EQ(dry.out,
              "Change=<limitators> Channel=<2> Field=<limitA> Device=<44000> File=<44100>\n"
              "Change=<limitators> Channel=<2> Field=<hystA> Device=<200> File=<250>\n"
              "Changes=<2>\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/Config"));
}

// Runs mzt-cli with a fresh temporary folder as its current folder.
class CliCardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string dir = mzt::test::MakeTempDir("mzt_cli_card_").string();
        dir_ = dir;
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        // The starting folder, to which RunHere returns after each run.
        home_ = here;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    CliRun RunHere(const std::vector<std::string>& args) {
        EXPECT_EQ(::chdir(dir_.c_str()), 0);
        CliRun r = RunCli(args);
        EXPECT_EQ(::chdir(home_.c_str()), 0);
        return r;
    }
    // Gives the text between "File=<" and the next ">\n", or "" when no File line was printed. For
    // "File=<d/a.txt>\n" it gives "d/a.txt".
    static std::string FileOf(const std::string& out) {
        const size_t at = out.find("File=<");
        if (at == std::string::npos) {
            return {};
        }
        return out.substr(at + 6, out.find(">\n", at) - at - 6);
    }
    static std::vector<std::string> FileLines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // Files end their lines with CR LF; the CR left by getline is removed.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
        return lines;
    }

    std::string dir_;
    std::string home_;
};

TEST_F(CliCardTest, EventsDumpAndRestoreInTheWorkFolder) {
    const CliRun events = RunHere({"--simulate", "events"});
    EXPECT_EQ(events.status, 0) << events.err;
    EXPECT_EQ(events.err, "");  // no progress line: standard error is no terminal
    const std::string eventFile = FileOf(events.out);
    // The event read-out goes into Events under the current folder, with a name that begins with
    // EVENTDATA_.
    EXPECT_EQ(eventFile.rfind(dir_ + "/Events/EVENTDATA_", 0), 0u) << events.out;
    const std::vector<std::string> lines = FileLines(eventFile);
    ASSERT_GT(lines.size(), 1000u);
    EXPECT_EQ(lines[0], "FileType=<QMT_EventData>");
    EXPECT_THAT(lines[27], HasSubstr(" msg=<"));
    EXPECT_THAT(lines[lines.size() - 2], HasSubstr("-----"));

    // Blocks 2050 to 2053 inclusive: four blocks.
    const CliRun dump = RunHere({"--simulate", "dump", "2050-2053"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    const std::string dumpFile = FileOf(dump.out);
    EXPECT_EQ(dumpFile.rfind(dir_ + "/Data/SDC_DUMP_", 0), 0u) << dump.out;
    EXPECT_THAT(dump.out, HasSubstr("Blocks=<4>\n"));
    const std::vector<std::string> dumpLines = FileLines(dumpFile);
    EXPECT_EQ(dumpLines[0], "FileType=<QMT_SdcDump>");
    // Each block contributes 16 lines beginning with ":20", 64 for the four blocks.
    EXPECT_EQ(std::count_if(dumpLines.begin(), dumpLines.end(),
                            [](const std::string& l) { return l.rfind(":20", 0) == 0; }),
              4 * 16);

    const CliRun restore = RunHere({"--simulate", "restore", dumpFile});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_THAT(restore.out, HasSubstr("Blocks=<4>\n"));
    // Backup must be the first line; the rest of the output may be anything.
    EXPECT_THAT(restore.out, MatchesRegex("Backup=<" + dir_ + "/Data/SDC_BACKUP_[^>]*>\n(.|\n)*"));
    const CliRun dry = RunHere({"--simulate", "restore", "--dry-run", dumpFile});
    EXPECT_EQ(dry.status, 0) << dry.err;
    // Restoring the card's own blocks onto it changes nothing.
    EXPECT_EQ(dry.out, "Blocks=<4>\nChanges=<0>\n");

    // A refused file, a range beyond the card: bad input, exit 3, with the
    // line and the reason.
    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    std::vector<std::string> cut = dumpLines;
    cut.erase(cut.begin() + 7);
    const std::string cutFile = dir_ + "/SDC_cut.txt";
    {
        std::ofstream f(cutFile, std::ios::binary);
        for (const std::string& l : cut) {
            // Each line is ended with a CR alone.
            f << l << "\r";
        }
    }
    const Bad bad[] = {
        {{"--simulate", "restore", eventFile}, ": line 1: not a QMT_SdcDump file\n"},
        {{"--simulate", "restore", cutFile}, ": line 8: gap in block 00000802"},
        {{"--simulate", "restore", "--dry-run", cutFile}, ": line 8: gap in block 00000802"},
        {{"--simulate", "dump", "0-4294967295"},
         "mzt-cli: dump: CUST: the range 00000000-FFFFFFFF lies beyond the card, whose last "
         "block is 00762BFF\n"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.args.back());
        const auto start = std::chrono::steady_clock::now();
        const CliRun r = RunHere(b.args);
        // Each refusal must come within 20 seconds, not after a long read of the card.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(r.status, 3);
        EXPECT_THAT(r.err, HasSubstr(b.message));
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliCardTest, LoggerReadWritesALoggerDataFile) {
    const CliRun a = RunHere({"--simulate", "logger", "read", "A"});
    EXPECT_EQ(a.status, 0) << a.err;
    const std::string file = FileOf(a.out);
    EXPECT_EQ(file.rfind(dir_ + "/Logger/LOGDATA_", 0), 0u) << a.out;
    const std::vector<std::string> lines = FileLines(file);
    ASSERT_GT(lines.size(), 1000u);
    EXPECT_EQ(lines[0], "FileType=<QMT_LoggerData>");
    // The third line records the read that made the file, beginning with the track's name.
    EXPECT_EQ(lines[2].rfind("READ DLOG_A data ", 0), 0u) << lines[2];
    const auto data = std::find(lines.begin(), lines.end(), "Section=<SIGNAL_DATA>");
    ASSERT_NE(data, lines.end());
    // Time stamp, msc and the two signals logged on track A, in the columns
    // of their entries.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Section=<EOF>"), lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "THERE WERE ERRORS, FILE MAY BE CORRUPTED!"),
              0);

    // No codes of its own: the device's configured entries, in entry order,
    // are the filter and its columns; or the codes asked for.
    const auto filterOf = [](const std::vector<std::string>& l) {
        auto at = std::find(l.begin(), l.end(), "Section=<SIGNAL_FILTER>");
        std::vector<std::string> codes;
        for (++at; at < l.end() && at->rfind("---", 0) != 0; ++at) {
            codes.push_back(*at);
        }
        return codes;
    };
    // Without --codes the filter is the four codes of the device's configured entries, in entry
    // order.
    EXPECT_EQ(filterOf(lines),
              (std::vector<std::string>{"401A0000", "401A0002", "401A0030", "40100001"}));
    EXPECT_THAT(*(data + 1), MatchesRegex("2026-01-01 [0-9:]{8},0,,,2000,3000"));
    // Codes are hex: "ab" is written as the eight-digit 000000AB, after 40100001 in the order
    // given.
    const CliRun some = RunHere({"--simulate", "logger", "read", "A", "--codes", "40100001,ab"});
    EXPECT_EQ(some.status, 0) << some.err;
    const std::vector<std::string> someLines = FileLines(FileOf(some.out));
    EXPECT_EQ(filterOf(someLines), (std::vector<std::string>{"40100001", "000000AB"}));

    // A code that is not hex, an empty code between commas, an unknown track, no track and an
    // unknown verb are each usage errors, status 2.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--simulate", "logger", "read", "A", "--codes", "x1"},
          std::vector<std::string>{"--simulate", "logger", "read", "A", "--codes", "1,,2"},
          std::vector<std::string>{"--simulate", "logger", "read", "C"},
          std::vector<std::string>{"--simulate", "logger", "read"},
          std::vector<std::string>{"--simulate", "logger", "write", "A"}}) {
        const CliRun r = RunHere(wrong);
        EXPECT_EQ(r.status, 2) << wrong.back();
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliCardTest, LoggerConfigLoadThenSaveRoundTrip) {
    const std::string in = dir_ + "/LOGCFG_in.txt";
    const std::string back = dir_ + "/LOGCFG_back.txt";
    {
        std::ofstream f(in);
        // The middle entry has code 00000000 and is left empty; the last has a label.
        f << "FileType=<QMT_LoggerConfiguration>\r\n"
             "Code=<401A0030> Target=<1>\r\n"
             "Code=<00000000> Target=<0>\r\n"
             "Label=<x> Code=<80100001> Target=<0>\r\n";
    }
    // One run, one simulated device: load, then save what it holds.
    const CliRun r = RunHere(
        {"--simulate", "logger", "config", "load", in, "--", "logger", "config", "save", back});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Load=<complete>\n"));
    EXPECT_THAT(r.out, HasSubstr("Backup=<" + dir_ + "/Logger/LOGCFG_BACKUP_"));
    const std::vector<std::string> lines = FileLines(back);
    // The FileType line and two entries: the empty middle entry is not saved.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "FileType=<QMT_LoggerConfiguration>");
    EXPECT_EQ(lines[1].rfind("Code=<401A0030> Interval=<00000000> Target=<1> ", 0), 0u) << lines[1];
    // The index left empty in the file stays empty: the second entry is 2.
    EXPECT_EQ(lines[2].rfind("Code=<80100001> Interval=<00000000> Target=<0> ", 0), 0u) << lines[2];
    EXPECT_THAT(lines[2], HasSubstr("(dif)>"));

    // Only configuration files are loaded.
    const CliRun refused = RunHere({"--simulate", "logger", "config", "load", dir_ + "/none.txt"});
    // A file that does not exist is bad input, status 3, and no load happens.
    EXPECT_EQ(refused.status, 3);
    EXPECT_THAT(refused.err, HasSubstr(dir_ + "/none.txt: no such file"));
}

TEST_F(CliCardTest, ReadOutCutShortExitsWithOneAndMarksTheFile) {
    mzt::test::SimProcess sim;
    // Identity, two parameters, partition, card, then a few blocks.
    ASSERT_TRUE(
        sim.Start(MZT_BINARY_DIR "/mzt-sim", {"--until-stdin-closes", "--silent-after", "20"}));
    std::this_thread::sleep_for(
        std::chrono::milliseconds(2 * mzt::sim::SimController::kBootSilentMs));
    // A 100 ms timeout lets the read-out notice the silent device quickly.
    const CliRun r = RunHere({"--port", sim.Path(), "--timeout", "100", "events"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("cut short"));
    const std::vector<std::string> lines = FileLines(FileOf(r.out));
    ASSERT_GE(lines.size(), 3u);
    // The file still ends with its closing line, after the corruption warning.
    EXPECT_EQ(lines[lines.size() - 2], "THERE WERE ERRORS, FILE MAY BE CORRUPTED!");
}

// A closed terminal (SIGHUP) or a termination request (SIGTERM) cuts a
// read-out as Ctrl+C does: it stops between two transactions, its file is
// marked incomplete and named, and the block where it stopped is said. A
// second signal ends the program at once.
TEST_F(CliCardTest, SignalsCutAReadOutAndMarkItsFile) {
    struct Case {
        // The signal sent, how many times, the expected exit status, and the simulated line speed
        // passed as --bytes-per-second.
        int signal;
        int count;
        int status;
        const char* bytesPerSecond;
    };
    // The second signal follows the first while a block answer is still on
    // the (slower) line: signals of one kind sent together would be taken
    // as one.
    const Case cases[] = {
        {SIGHUP, 1, 1, "20000"}, {SIGTERM, 1, 1, "20000"}, {SIGHUP, 2, 128 + SIGHUP, "2000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + " x" + std::to_string(c.count));
        // Removes the previous case's Events folder, so the wait below finds only this run's file.
        std::filesystem::remove_all(dir_ + "/Events");
        mzt::test::SimProcess sim;
        // A line slow enough that the whole ring takes minutes.
        ASSERT_TRUE(sim.Start(MZT_BINARY_DIR "/mzt-sim",
                              {"--until-stdin-closes", "--bytes-per-second", c.bytesPerSecond}));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(2 * mzt::sim::SimController::kBootSilentMs));
        // The spawned program starts in dir_, so its Events folder is made there.
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
        const mzt::test::Child child = mzt::test::Spawn(
            MZT_BINARY_DIR "/mzt-cli", {"--port", sim.Path(), "events"}, false, true);
        ASSERT_EQ(::chdir(home_.c_str()), 0);
        ASSERT_GT(child.pid, 0);
        // Wait until the read-out has written some records.
        std::string file;
        // Waits at most 600 × 50 ms, 30 s, for a file over 8000 bytes. The error_code overload
        // keeps a not-yet-created Events folder from throwing.
        for (int i = 0; i < 600 && file.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(dir_ + "/Events", ec)) {
                if (e.file_size() > 8000) {
                    file = e.path().string();
                }
            }
        }
        ASSERT_FALSE(file.empty());
        // 40 ms between signals, so two signals of one kind are not merged into one.
        for (int k = 0; k < c.count; ++k) {
            if (k > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            ::kill(child.pid, c.signal);
        }
        std::string out;
        std::string err;
        char buf[4096];
        // Reading to the end of stdout returns only once the program has closed it by exiting.
        for (ssize_t n; (n = ::read(child.out, buf, sizeof buf)) > 0;) {
            out.append(buf, static_cast<size_t>(n));
        }
        for (ssize_t n; (n = ::read(child.err, buf, sizeof buf)) > 0;) {
            err.append(buf, static_cast<size_t>(n));
        }
        ::close(child.out);
        ::close(child.err);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        // The program must exit by itself even on the second signal. With SIGHUP that is 128 + 1 =
        // 129.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << err;
        const std::vector<std::string> lines = FileLines(file);
        ASSERT_GE(lines.size(), 3u);
        // After one signal the file is named on stdout and marked as corrupt. After a second,
        // nothing is printed on stdout.
        if (c.count == 1) {
            EXPECT_EQ(FileOf(out), file);
            EXPECT_THAT(err, ::testing::ContainsRegex(
                                 "mzt-cli: the read-out was cut short at block [0-9A-F]{8}; "
                                 "the file is marked incomplete"));
            EXPECT_EQ(lines[lines.size() - 2], "THERE WERE ERRORS, FILE MAY BE CORRUPTED!");
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

// The simulator's card whose logger B ring has wrapped (64 blocks, its next
// block partly written): the read-out has every record of the ring once,
// oldest first. Entry 0's value is the record's sequence number.
TEST_F(CliCardTest, WrappedLoggerRingReadsOutWholeAndInOrder) {
    mzt::test::SimProcess sim;
    ASSERT_TRUE(sim.Start(MZT_BINARY_DIR "/mzt-sim", {"--until-stdin-closes", "--wrapped-logger"}));
    std::this_thread::sleep_for(
        std::chrono::milliseconds(2 * mzt::sim::SimController::kBootSilentMs));
    // Only entry 0's code is read, so each data line's last column is that entry's value.
    const CliRun r = RunHere({"--port", sim.Path(), "logger", "read", "B", "--codes", "401A0000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = FileLines(FileOf(r.out));
    auto at = std::find(lines.begin(), lines.end(), "Section=<SIGNAL_DATA>");
    ASSERT_NE(at, lines.end());
    std::vector<uint64_t> seqs;
    for (++at; at < lines.end() && at->rfind("---", 0) != 0; ++at) {
        // The value after the last comma on each data line.
        seqs.push_back(std::stoull(at->substr(at->rfind(',') + 1)));
    }
    // Two laps of 64 blocks, ten more blocks and three records: 1107
    // records, of which the ring holds the last 512.
    std::vector<uint64_t> want;
    // 1107 - 512 = 595, so the expected numbers run from 595 to 1106, oldest first.
    for (uint64_t n = 1107 - 512; n < 1107; ++n) {
        want.push_back(n);
    }
    EXPECT_EQ(seqs, want);
}

// --verbose prints every command however long the simulator runs, also
// after its command log has dropped its older half.
TEST(SimVerboseTest, EveryCommandIsPrintedOnALongRun) {
    const mzt::test::Child sim = mzt::test::Spawn(
        MZT_BINARY_DIR "/mzt-sim", {"--until-stdin-closes", "--verbose"}, true, true);
    ASSERT_GT(sim.pid, 0);
    std::string path;
    // The first line mzt-sim prints on stdout is its pseudo-terminal path, read one byte at a time
    // up to the newline.
    for (char c; ::read(sim.out, &c, 1) == 1 && c != '\n';) {
        path += c;
    }
    ASSERT_FALSE(path.empty());
    std::string err;
    // Reads stderr while the batch runs, so the verbose output of 5000 commands cannot fill the
    // pipe and stall mzt-sim.
    std::thread drain([&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(sim.err, buf, sizeof buf)) > 0;) {
            err.append(buf, static_cast<size_t>(n));
        }
    });
    std::this_thread::sleep_for(
        std::chrono::milliseconds(2 * mzt::sim::SimController::kBootSilentMs));
    // Enough commands for the simulator's command log to drop its older half at least once.
    constexpr int kCommands = 5000;
    std::string batch;
    for (int i = 0; i < kCommands; ++i) {
        batch += "raw 06 0000\n";
    }
    const CliRun r = RunCli({"--port", path, "batch", "-"}, batch);
    EXPECT_EQ(r.status, 0) << r.err;
    ::close(sim.in);
    // Closing stdin makes mzt-sim end, which lets the drain's read reach the end.
    drain.join();
    int status = 0;
    ::waitpid(sim.pid, &status, 0);
    ::close(sim.out);
    ::close(sim.err);
    size_t printed = 0;
    // Counts every printed line for the command, stepping one character past each match.
    for (size_t at = 0; (at = err.find("06/0000 SysRead\n", at)) != std::string::npos; ++at) {
        ++printed;
    }
    EXPECT_EQ(printed, static_cast<size_t>(kCommands));
}

// On a terminal the progress line of a card operation reaches 100 % and is
// ended before the program goes on.
TEST_F(CliCardTest, ProgressOnATerminalReachesTheEndAndEndsItsLine) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The child writes its stderr to the pseudo-terminal and its stdout to /dev/null. 126 and 127
    // mark a failed chdir and a failed exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir_.c_str()) != 0) {
            ::_exit(126);
        }
        ::dup2(slave, STDERR_FILENO);
        // stdout is sent to /dev/null, so only the progress on stderr reaches the terminal.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(master);
        ::execl(MZT_BINARY_DIR "/mzt-cli", "mzt-cli", "--simulate", "dump", "2050-2099",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    std::string terminal;
    char buf[4096];
    // The parent's slave end was closed, so once the child has exited the master stops giving data
    // and the loop ends.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) {
        terminal.append(buf, static_cast<size_t>(n));
    }
    ::close(master);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The dump of blocks 2050 to 2099 must succeed; the progress check below only reads the
    // terminal's output.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The terminal turns the line end into CR LF.
    EXPECT_THAT(terminal, HasSubstr("\rReading SDC 49/49 (100%)\r\n")) << terminal;
}

}  // namespace
