/*
 * Tests serial port discovery from a fake sysfs tree, the tty transport's list of scanned and
 * explicit ports, the chain transport's merging and routing of Open, the transport factory's kind
 * names, and how ReadAssembler gathers bytes across fetches. SysfsFixture builds its tree in a
 * temporary folder for each test and removes it afterwards. FakeSource drives ReadAssembler with a
 * scripted fetch callback and a clock that only its pause callback moves, so time-outs behave the
 * same on every run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/ScriptedTransport.h"
#include "link/transports/ReadAssembler.h"
#include "link/transports/SerialPorts.h"
#include "link/transports/TransportFactory.h"
#include "tests/support/TempDir.h"

using namespace mzt::link;
namespace fs = std::filesystem;

namespace {

// A sysfs tree with three USB serial ports and one built-in port.
class SysfsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        root = mzt::test::MakeTempDir("mzt-sysfs-");
        // The folder is emptied here, and the create_directories calls below build the tree again
        // from scratch.
        fs::remove_all(root);
        AddUsbPort("ttyUSB0", "1-1", "Kestrane Controller", "KC000001");
        AddUsbPort("ttyUSB1", "1-2", "USB UART", "A1B2C3D4");
        AddUsbPort("ttyACM0", "1-3", "Kestrane Controller", "");
        fs::create_directories(root / "class/tty/ttyS0");    // not USB: ignored
        fs::create_directories(root / "class/tty/ttyUSB9");  // no device link: skipped
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path& file, const std::string& text) {
        std::ofstream(file) << text << "\n";
    }

    void AddUsbPort(const std::string& name, const std::string& usb, const std::string& product,
                    const std::string& serial) {
        // The attribute files sit on the USB device folder, two levels above the tty folder that
        // the device link points to, for example 1-1/1-1:1.0/ttyUSB0.
        const fs::path dev = root / "devices/pci0000:00/usb1" / usb;
        const fs::path port = dev / (usb + ":1.0") / name;
        fs::create_directories(port);
        Write(dev / "idVendor", "0403");
        Write(dev / "product", product);
        // With an empty serial no serial file is written, which is how ttyACM0 ends up without a
        // serial number.
        if (!serial.empty()) {
            Write(dev / "serial", serial);
        }
        fs::create_directories(root / "class/tty" / name);
        fs::create_directory_symlink(port, root / "class/tty" / name / "device");
    }

    fs::path root;
};

}  // namespace

TEST_F(SysfsFixture, ScansUsbSerialPortsWithProductAndSerial) {
    const auto ports = ScanSerialPorts(root.string(), "/devx");
    // The expected order is by name, so ttyACM0 comes first even though it was added last.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "ttyACM0");
    EXPECT_EQ(ports[0].devPath, "/devx/ttyACM0");
    EXPECT_EQ(ports[0].product, "Kestrane Controller");
    EXPECT_EQ(ports[0].serial, "");
    EXPECT_EQ(ports[1].name, "ttyUSB0");
    EXPECT_EQ(ports[1].serial, "KC000001");
    EXPECT_EQ(ports[2].name, "ttyUSB1");
    EXPECT_EQ(ports[2].product, "USB UART");
    EXPECT_EQ(ports[2].serial, "A1B2C3D4");
}

TEST_F(SysfsFixture, ListsScannedAndExplicitPorts) {
    const std::string dev = (root / "dev").string();
    fs::create_directories(dev);
    // Empty files stand in the place of device nodes. ttyUSB7 is deliberately left uncreated.
    Write(dev + "/ttyUSB0", "");
    Write(root / "other-port", "");
    TtyOptions o;
    o.sysRoot = root.string();
    o.devRoot = dev;
    o.explicitPorts = {dev + "/ttyUSB0", (root / "other-port").string(), dev + "/ttyUSB7"};
    TtyTransport tty(o);
    const auto list = tty.List();
    // Five entries: the three scanned ports plus the two explicit paths that exist.
    ASSERT_EQ(list.size(), 5u);
    // A port without a USB serial number is known by its path.
    EXPECT_EQ(list[0].description, "Kestrane Controller");
    EXPECT_EQ(list[0].serial, dev + "/ttyACM0");
    EXPECT_EQ(list[1].serial, "KC000001");
    EXPECT_EQ(list[2].description, "USB UART");
    // An explicit port takes the USB serial number when sysfs has one.
    EXPECT_EQ(list[3].description, "Kestrane Controller (" + dev + "/ttyUSB0)");
    EXPECT_EQ(list[3].serial, "KC000001");
    EXPECT_EQ(list[4].serial, (root / "other-port").string());
    // An explicit port whose path does not exist is not listed (ttyUSB7).
}

TEST(SysfsScan, MissingTreeListsNothing) {
    EXPECT_TRUE(ScanSerialPorts("/nonexistent-sysfs-root", "/dev").empty());
}

TEST(ChainTransport, EarlierBackendHidesTheSameSerialAndOpensIt) {
    auto first = std::make_unique<ScriptedTransport>();
    auto second = std::make_unique<ScriptedTransport>();
    first->bridges = {{"Kestrane Controller", "KC000001"}};
    second->bridges = {{"Kestrane Controller", "KC000001"}, {"Other", "KC000002"}};
    second->chunks = {"from-second"};
    ScriptedTransport* firstPtr = first.get();
    ScriptedTransport* secondPtr = second.get();
    std::vector<std::unique_ptr<Transport>> backends;
    backends.push_back(std::move(first));
    backends.push_back(std::move(second));
    ChainTransport chain(std::move(backends));

    // Two entries: KC000001 from the first backend, with the second backend's copy hidden, and
    // KC000002 from the second.
    const auto list = chain.List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].serial, "KC000002");

    ASSERT_EQ(chain.Open("KC000001", 100, 100), kStatusOk);
    EXPECT_TRUE(firstPtr->IsOpen());
    EXPECT_FALSE(secondPtr->IsOpen());
    // Opening a serial held by another backend closes the one opened before.
    ASSERT_EQ(chain.Open("KC000002", 100, 100), kStatusOk);
    EXPECT_FALSE(firstPtr->IsOpen());
    uint8_t buf[16];
    size_t got = 0;
    chain.Read(buf, sizeof buf, got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "from-second");
    // A failed open leaves the whole chain closed rather than keeping the earlier backend open.
    EXPECT_NE(chain.Open("NOSUCH", 100, 100), kStatusOk);
    EXPECT_FALSE(chain.IsOpen());
}

TEST(TransportFactory, KnowsItsKindsInAnyCase) {
    EXPECT_NE(MakeTransport("AUTO", {}), nullptr);
    EXPECT_NE(MakeTransport("tty", {}), nullptr);
    // Whether "ftdi" is known depends on HasFtdiBackend, so the test accepts either result as long
    // as the two agree.
    EXPECT_EQ(MakeTransport("ftdi", {}) != nullptr, HasFtdiBackend());
    EXPECT_EQ(MakeTransport("carrier-pigeon", {}), nullptr);
}

namespace {

// A source that delivers one scripted chunk per fetch, with a clock that
// moves 10 ms per pause.
struct FakeSource {
    std::deque<std::string> chunks;
    bool fail = false;
    int64_t now = 0;
    int fetches = 0;
    // Each fetch appends at most the front chunk and pops it. An empty chunk adds nothing but
    // still counts as a successful fetch. A set fail flag makes the fetch return false. The two
    // lambdas after this one are the clock and the pause.
    ReadAssembler reader{[this](std::deque<uint8_t>& out) {
                             ++fetches;
                             if (fail) {
                                 return false;
                             }
                             if (!chunks.empty()) {
                                 out.insert(out.end(), chunks.front().begin(),
                                            chunks.front().end());
                                 chunks.pop_front();
                             }
                             return true;
                         },
                         [this] { return now; }, [this] { now += 10; }};

    std::string Read(size_t n, uint32_t timeout, bool* ok = nullptr) {
        // The buffer is sized for n bytes and then cut down to the count actually read.
        std::string buf(n, '\0');
        size_t got = 0;
        const bool r = reader.Read(reinterpret_cast<uint8_t*>(buf.data()), n, timeout, got);
        if (ok != nullptr) {
            *ok = r;
        }
        buf.resize(got);
        return buf;
    }
};

}  // namespace

TEST(ReadAssembler, WaitsForAllBytesAcrossFetches) {
    FakeSource s;
    s.chunks = {"", "a", "", "bc", "def"};
    // The chunks add up to 6 bytes after "def" arrives. 5 are returned and the sixth stays
    // buffered.
    EXPECT_EQ(s.Read(5, 1000), "abcde");
    uint32_t waiting = 0;
    EXPECT_TRUE(s.reader.Waiting(waiting));
    EXPECT_EQ(waiting, 1u);  // "f" stays for the next read
    EXPECT_EQ(s.Read(1, 1000), "f");
}

TEST(ReadAssembler, TimeOutYieldsWhatCame) {
    FakeSource s;
    s.chunks = {"ab"};
    // After "ab", every empty fetch is followed by a 10 ms pause until the clock reaches 100, so
    // it stops somewhere between 100 and 110.
    EXPECT_EQ(s.Read(5, 100), "ab");
    EXPECT_GE(s.now, 100);
    EXPECT_LE(s.now, 110);
    // A zero time-out still takes one look, one only, and takes what it finds.
    const int before = s.fetches;
    const int64_t at = s.now;
    EXPECT_EQ(s.Read(3, 0), "");
    EXPECT_EQ(s.fetches, before + 1);
    EXPECT_EQ(s.now, at);
    s.chunks = {"xyz"};
    EXPECT_EQ(s.Read(3, 0), "xyz");
}

TEST(ReadAssembler, FailedSourceReportsItAndKeepsWhatCame) {
    FakeSource s;
    s.chunks = {"ab"};
    uint32_t waiting = 0;
    // Waiting fetches "ab" into the buffer before the source fails, which is why the Read below
    // still returns it.
    EXPECT_TRUE(s.reader.Waiting(waiting));
    s.fail = true;
    bool ok = true;
    EXPECT_EQ(s.Read(5, 100, &ok), "ab");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(s.reader.Waiting(waiting));
}
