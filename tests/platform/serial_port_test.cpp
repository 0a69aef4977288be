// The serial-port backend on pseudo-terminals: ports given by long paths,
// ports whose path goes away (and the connection manager falling back to
// the other one), the port's settings at close, low latency, and why a port
// cannot be opened.
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/Odi.h"
#include "link/transports/SerialPorts.h"
#include "shell/Settings.h"
#include "shell/Shell.h"
#include "tests/core/shell_rig.h"
#include "tests/support/TempDir.h"
#include "tests/support/WithoutRoot.h"

using namespace mzt::link;
namespace fs = std::filesystem;

namespace {

// A pseudo-terminal whose slave side is the port; closing the master makes
// the slave's path go away.
struct Pty {
    int master = -1;
    std::string path;

    Pty() {
        int slave = -1;
        char name[256] = {};
        EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        path = name;
    }
    ~Pty() { Hangup(); }
    void Hangup() {
        if (master >= 0) {
            ::close(master);
            master = -1;
        }
    }
};

std::vector<std::string> Serials(TtyTransport& tty) {
    std::vector<std::string> serials;
    for (const BridgeInfo& b : tty.List()) {
        serials.push_back(b.serial);
    }
    return serials;
}

TtyTransport ExplicitPorts(std::vector<std::string> paths, uint32_t baud = 9600) {
    TtyOptions o;
    o.scan = false;
    o.explicitPorts = std::move(paths);
    o.baud = baud;
    return TtyTransport(o);
}

}  // namespace

TEST(SerialPortTest, APortWhosePathHasGoneLeavesTheList) {
    Pty a;
    Pty b;
    TtyTransport tty = ExplicitPorts({a.path, b.path});
    EXPECT_EQ(Serials(tty), (std::vector<std::string>{a.path, b.path}));
    ASSERT_EQ(tty.Open(a.path, 50, 50), kStatusOk);
    a.Hangup();
    ASSERT_FALSE(fs::exists(a.path));
    EXPECT_EQ(Serials(tty), (std::vector<std::string>{b.path}));
    uint32_t waiting = 0;
    EXPECT_NE(tty.QueueStatus(waiting), kStatusOk);  // the open port reports the loss
    EXPECT_EQ(tty.Open(a.path, 50, 50), kStatusDeviceNotFound);
}

TEST(SerialPortTest, LongPathsOpenWhole) {
    // A link as long as /dev/serial/by-id/... names (80 characters).
    Pty pty;
    const mzt::test::TempDir dir("mzt-by-id-");
    std::string name = "usb-Kestrane_Controller_KC000001-if00-port0";
    const size_t pad = 80 - std::min<size_t>(80, (dir / name).string().size());
    name += std::string(pad, 'x');
    const fs::path link = dir / name;
    fs::create_symlink(pty.path, link);
    ASSERT_GE(link.string().size(), 80u);

    TtyTransport tty = ExplicitPorts({link.string()});
    Odi odi(&tty);
    odi.OdiInit(100);
    ASSERT_EQ(odi.GetFTDeviceCount(), 1u);
    EXPECT_EQ(odi.GetFTDeviceSerialNo(0), link.string());
    ASSERT_TRUE(odi.OdiOpen(link.string()));
    EXPECT_EQ(odi.OdiSerialNo(), link.string());
    // Bytes reach the port behind the link.
    const uint8_t probe[] = {0xFB, 0x08, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFE};
    EXPECT_EQ(odi.Unit().Write(probe, sizeof probe), sizeof probe);
    uint8_t got[8] = {};
    EXPECT_EQ(::read(pty.master, got, sizeof got), 8);
    EXPECT_TRUE(std::equal(got, got + 8, probe));
    odi.OdiClose();
    fs::remove_all(dir);
}

TEST(SerialPortTest, ThePortsSettingsAreRestoredAtClose) {
    Pty pty;
    // Someone else holds the port in a cooked mode at 4800 baud.
    const int other = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    termios cooked{};
    ASSERT_EQ(::tcgetattr(other, &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    ::cfsetispeed(&cooked, B4800);
    ::cfsetospeed(&cooked, B4800);
    ASSERT_EQ(::tcsetattr(other, TCSANOW, &cooked), 0);
    ASSERT_EQ(::tcgetattr(other, &cooked), 0);

    TtyTransport tty = ExplicitPorts({pty.path}, 115200);
    ASSERT_EQ(tty.Open(pty.path, 50, 50), kStatusOk);
    termios open{};
    ASSERT_EQ(::tcgetattr(other, &open), 0);
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw while open
    EXPECT_EQ(open.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(::cfgetospeed(&open), static_cast<speed_t>(B115200));

    tty.Close();
    termios after{};
    ASSERT_EQ(::tcgetattr(other, &after), 0);
    EXPECT_EQ(after.c_lflag, cooked.c_lflag);
    EXPECT_EQ(after.c_iflag, cooked.c_iflag);
    EXPECT_EQ(after.c_oflag, cooked.c_oflag);
    EXPECT_EQ(after.c_cflag, cooked.c_cflag);
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B4800));
    ::close(other);
}

TEST(SerialPortTest, APortThatRefusesLowLatencyStillOpens) {
    // Pseudo-terminals do not know TIOCSSERIAL: the request is refused.
    Pty pty;
    TtyTransport tty = ExplicitPorts({pty.path});
    ASSERT_EQ(tty.Open(pty.path, 50, 50), kStatusOk);
    EXPECT_FALSE(tty.LowLatency());
    EXPECT_TRUE(tty.IsOpen());
}

TEST(SerialPortTest, TheConnectionManagerFallsBackWhenTheOpenPortGoes) {
    auto a = std::make_unique<Pty>();
    auto b = std::make_unique<Pty>();
    TtyTransport tty = ExplicitPorts({a->path, b->path});
    mzt::sim::VirtualClock clock;
    mzt::shelltest::FakeServices services(clock);
    Odi odi(&tty);
    mzt::shell::Settings settings;
    settings.startUpDelay = 0;
    settings.timeOutMs = 20;  // nobody answers the probes here
    mzt::shell::Shell shell(odi, services, settings, 0, false);
    odi.SetLinkLostHandler([&shell](bool c) { shell.LinkLostHandler(c); });
    shell.Start();
    const std::string first = odi.OdiSerialNo();
    ASSERT_TRUE(first == a->path || first == b->path) << first;
    const std::string second = first == a->path ? b->path : a->path;

    (first == a->path ? a : b)->Hangup();
    for (int i = 0; i < 3; ++i) {
        shell.Tick();
    }
    EXPECT_EQ(odi.OdiSerialNo(), second);
    EXPECT_TRUE(odi.Opened());
    const std::vector<std::string>& items = shell.View().deviceItems;
    EXPECT_EQ(std::count_if(
                  items.begin(), items.end(),
                  [&](const std::string& item) { return item.find(first) != std::string::npos; }),
              0)
        << "the gone port is still listed: " << ::testing::PrintToString(items);
}

namespace {

// Opens `path` as a port given on the command line and returns what the
// backend says about it afterwards ("ok" when it opened).
std::string OpenTrouble(const std::string& path) {
    TtyTransport tty = ExplicitPorts({path});
    tty.List();
    const int status = tty.Open(path, 50, 50);
    return status == kStatusOk ? "ok:" + tty.Trouble() : tty.Trouble();
}

}  // namespace

TEST(SerialPortTest, AnOpenThatFailsSaysWhyInTheSystemsWords) {
    Pty pty;
    const mzt::test::TempDir dir("mzt-trouble-");
    const std::string missing = (dir / "ttyUSB9").string();
    const std::string plainFile = (dir / "notes.txt").string();
    std::ofstream(plainFile) << "no port";
    // Someone else holds the port.
    Pty held;
    const int holder = ::open(held.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    struct Case {
        std::string path;
        std::string said;
    };
    const Case cases[] = {
        {pty.path, "ok:"},
        {missing, missing + " does not exist"},
        {held.path, "cannot open " + held.path + ": it is in use by another program"},
        {plainFile, "cannot open " + plainFile + ": it is no serial port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OpenTrouble(c.path), c.said);
    }
    ::close(holder);
}

TEST(SerialPortTest, APortWithoutPermissionNamesTheGroupToJoin) {
    // Root opens any port whatever its mode: the open runs in a child that
    // has given up root.
    Pty pty;
    ASSERT_EQ(::chmod(pty.path.c_str(), 0), 0);
    const std::optional<std::string> said =
        mzt::test::RunWithoutRoot([&pty] { return OpenTrouble(pty.path); });
    ASSERT_TRUE(said.has_value()) << "the child could not give up root";
    EXPECT_EQ(*said, "cannot open " + pty.path +
                         ": Permission denied; join the group dialout (sudo usermod -aG dialout "
                         "$USER) and log in again");
}

TEST(SerialPortTest, TheConnectionManagerSaysWhyOnceAndForgetsItWhenTheCauseGoes) {
    const mzt::test::TempDir dir("mzt-trouble-");
    const std::string port = (dir / "ttyUSB0").string();
    TtyTransport tty = ExplicitPorts({port});
    mzt::sim::VirtualClock clock;
    mzt::shelltest::FakeServices services(clock);
    Odi odi(&tty);
    mzt::shell::Settings settings;
    settings.startUpDelay = 0;
    settings.timeOutMs = 20;  // nobody answers the probes here
    mzt::shell::Shell shell(odi, services, settings, 0, false);
    odi.SetLinkLostHandler([&shell](bool c) { shell.LinkLostHandler(c); });
    std::vector<std::string> log;
    std::vector<std::string> said;
    shell.SetLogLine([&log](const std::string& line) { log.push_back(line); });
    shell.SetErrorOutput([&said](const std::string& text) { said.push_back(text); });
    shell.ShowNote("Settings are not saved", true);
    const std::string gone = port + " does not exist";

    shell.Start();
    for (int i = 0; i < 5; ++i) {
        shell.Tick();
    }
    // Said once, however many ticks try again; the note stays meanwhile.
    EXPECT_EQ(said, std::vector<std::string>{gone});
    EXPECT_EQ(std::count(log.begin(), log.end(), "PortOpen=<" + gone + ">"), 1);
    EXPECT_EQ(shell.View().note, gone);

    // The port comes: it opens, and the note gives way to the lasting one.
    Pty pty;
    fs::create_symlink(pty.path, port);
    shell.Tick();
    EXPECT_TRUE(odi.Opened());
    EXPECT_EQ(shell.OpenTrouble(), "");
    EXPECT_EQ(shell.View().note, "Settings are not saved");

    // It goes again: a new occasion, said again.
    pty.Hangup();
    fs::remove(port);
    for (int i = 0; i < 3; ++i) {
        shell.Tick();
    }
    EXPECT_EQ(said, (std::vector<std::string>{gone, gone}));
    EXPECT_EQ(shell.View().note, gone);
}
