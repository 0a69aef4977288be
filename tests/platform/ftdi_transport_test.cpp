// The libftdi1 backend against a fake library: listing, open by serial
// number with the line settings, the order of detaching and re-attaching
// the kernel's driver, read time-outs and a bridge that fails.
#ifdef MZT_HAVE_FTDI

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "link/transports/FtdiLibrary.h"
#include "link/transports/FtdiTransport.h"
#include "link/transports/TransportFactory.h"
#include "tests/support/TempDir.h"
#include "tests/support/WithoutRoot.h"

using namespace mzt::link;

namespace {

// The bridges on the bus and every call the backend made, as
// "<call>#<context>" (contexts numbered from 1 as they are made).
struct Bus {
    struct Bridge {
        int bus;
        int address;
        std::string description;
        std::string serial;
        bool busy = false;  // its strings cannot be read
    };
    std::vector<Bridge> bridges;
    std::vector<std::string> calls;
    int contexts = 0;
    int live = 0;  // contexts not freed yet
    bool refuseBaud = false;
    // Chunks the open bridge delivers, one per read; "" delivers nothing.
    std::deque<std::string> arriving;
    bool readFails = false;
    std::string written;

    int Count(const std::string& call) const {
        return static_cast<int>(std::count_if(
            calls.begin(), calls.end(), [&](const auto& c) { return c.rfind(call, 0) == 0; }));
    }
    // Position of the first call that starts with `call`; -1 when none.
    int IndexOf(const std::string& call) const {
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].rfind(call, 0) == 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Both calls were made, `first` before `then`.
    bool InOrder(const std::string& first, const std::string& then) const {
        const int a = IndexOf(first);
        const int b = IndexOf(then);
        return a >= 0 && b >= 0 && a < b;
    }
};

class FakeContext : public FtdiContext {
  public:
    FakeContext(Bus& bus, int id) : bus_(bus), tag_("#" + std::to_string(id)) { ++bus_.live; }
    ~FakeContext() override {
        Note("free");
        --bus_.live;
    }
    bool Find(std::vector<FtdiFound>& found) override {
        Note("find");
        found_ = bus_.bridges;
        for (const Bus::Bridge& b : found_) {
            found.push_back({b.bus, b.address});
        }
        return true;
    }
    bool Strings(size_t index, std::string& description, std::string& serial) override {
        Note("strings");
        if (index >= found_.size() || found_[index].busy) {
            return false;
        }
        description = found_[index].description;
        serial = found_[index].serial;
        return true;
    }
    void DetachAndReattach() override { Note("detach-reattach"); }
    bool Open(size_t index) override {
        Note("open " + found_.at(index).serial);
        return true;
    }
    void SetTimeouts(int readMs, int writeMs) override {
        Note("timeouts " + std::to_string(readMs) + " " + std::to_string(writeMs));
    }
    bool SetBaudRate(int baud) override {
        Note("baud " + std::to_string(baud));
        return !bus_.refuseBaud;
    }
    bool SetLine8N1() override {
        Note("8N1");
        return true;
    }
    bool SetLatencyTimer(uint8_t ms) override {
        Note("latency " + std::to_string(ms));
        return true;
    }
    int Read(uint8_t* buf, int n) override {
        if (bus_.readFails) {
            return -1;
        }
        if (bus_.arriving.empty()) {
            return 0;
        }
        std::string& chunk = bus_.arriving.front();
        const int k = std::min(n, static_cast<int>(chunk.size()));
        std::copy(chunk.begin(), chunk.begin() + k, buf);
        chunk.erase(0, static_cast<size_t>(k));
        if (chunk.empty()) {
            bus_.arriving.pop_front();
        }
        return k;
    }
    int Write(const uint8_t* buf, int n) override {
        bus_.written.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
        return n;
    }
    bool FlushRx() override {
        Note("flush-rx");
        bus_.arriving.clear();
        return true;
    }
    bool FlushTx() override {
        Note("flush-tx");
        return true;
    }
    void Close() override { Note("close"); }

  private:
    void Note(const std::string& call) { bus_.calls.push_back(call + tag_); }
    Bus& bus_;
    std::string tag_;
    std::vector<Bus::Bridge> found_;
};

class FakeLibrary : public FtdiLibrary {
  public:
    explicit FakeLibrary(Bus& bus) : bus_(bus) {}
    std::unique_ptr<FtdiContext> NewContext() override {
        return std::make_unique<FakeContext>(bus_, ++bus_.contexts);
    }

  private:
    Bus& bus_;
};

// A backend over the fake, with a clock that moves 10 ms per pause.
struct Rig {
    Bus bus;
    int64_t now = 0;
    std::unique_ptr<FtdiTransport> ftdi;

    explicit Rig(uint32_t baud = 9600) {
        bus.bridges = {{1, 4, "Kestrane Controller", "KC000001"},
                       {1, 7, "USB UART", "A1B2C3D4"},
                       {2, 3, "Kestrane Controller", "KC000002"}};
        ftdi = std::make_unique<FtdiTransport>(
            baud, std::make_unique<FakeLibrary>(bus), [this] { return now; },
            [this] { now += 10; });
    }

    std::vector<std::string> Serials() {
        std::vector<std::string> serials;
        for (const BridgeInfo& b : ftdi->List()) {
            serials.push_back(b.serial);
        }
        return serials;
    }
    std::string Read(size_t n, int* status = nullptr) {
        std::string buf(n, '\0');
        size_t got = 0;
        const int s = ftdi->Read(reinterpret_cast<uint8_t*>(buf.data()), n, got);
        if (status != nullptr) {
            *status = s;
        }
        buf.resize(got);
        return buf;
    }
};

}  // namespace

TEST(FtdiTransport, ListsEachBridgeAndAsksItsStringsOnce) {
    Rig r;
    r.bus.bridges[1].busy = true;
    EXPECT_EQ(r.Serials(), (std::vector<std::string>{"KC000001", "KC000002"}));
    EXPECT_EQ(r.ftdi->List()[1].description, "Kestrane Controller");
    // Busy bridges are asked again until they answer; the others come from the cache.
    r.bus.bridges[1].busy = false;
    EXPECT_EQ(r.Serials(), (std::vector<std::string>{"KC000001", "A1B2C3D4", "KC000002"}));
    r.Serials();
    // Once per bridge, and the busy one at each of the two lists after the first.
    EXPECT_EQ(r.bus.Count("strings"), 3 + 2);
    // A bridge that has gone leaves the list; another at its place is asked anew.
    r.bus.bridges.erase(r.bus.bridges.begin());
    EXPECT_EQ(r.Serials(), (std::vector<std::string>{"A1B2C3D4", "KC000002"}));
    r.bus.bridges.push_back({1, 4, "Kestrane Controller", "KC000009"});
    EXPECT_EQ(r.Serials(), (std::vector<std::string>{"A1B2C3D4", "KC000002", "KC000009"}));
}

TEST(FtdiTransport, OpensBySerialWithTimeoutsBaudAndLineSettings) {
    struct Case {
        uint32_t baud;
        const char* serial;
        int status;
        std::vector<std::string> after;  // calls on the opening context, in order
    };
    const Case cases[] = {
        {9600,
         "KC000002",
         kStatusOk,
         {"detach-reattach", "open KC000002", "timeouts 250 300", "baud 9600", "8N1", "latency 1"}},
        {115200,
         "KC000001",
         kStatusOk,
         {"detach-reattach", "open KC000001", "timeouts 250 300", "baud 115200", "8N1",
          "latency 1"}},
        {9600, "KC000404", kStatusDeviceNotFound, {"detach-reattach", "free"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        Rig r(c.baud);
        EXPECT_EQ(r.ftdi->Open(c.serial, 250, 300), c.status);
        EXPECT_EQ(r.ftdi->IsOpen(), c.status == kStatusOk);
        // The opening context is the second one (the first lists).
        std::vector<std::string> onOpening;
        for (const std::string& call : r.bus.calls) {
            if (call.ends_with("#2") && call.rfind("find", 0) != 0 &&
                call.rfind("strings", 0) != 0) {
                onOpening.push_back(call.substr(0, call.size() - 2));
            }
        }
        EXPECT_EQ(onOpening, c.after);
    }
}

TEST(FtdiTransport, TheKernelDriverIsDetachedOnOpenAndReattachedBeforeTheContextGoes) {
    Rig r;
    ASSERT_EQ(r.ftdi->Open("KC000001", 100, 100), kStatusOk);
    // Detach mode before the open of the same context.
    EXPECT_TRUE(r.bus.InOrder("detach-reattach#2", "open KC000001#2"));
    // Opening another bridge closes the first (re-attach) before it opens.
    ASSERT_EQ(r.ftdi->Open("KC000002", 100, 100), kStatusOk);
    EXPECT_TRUE(r.bus.InOrder("close#2", "free#2"));
    EXPECT_TRUE(r.bus.InOrder("free#2", "open KC000002#3"));
    r.ftdi->Close();
    r.ftdi->Close();  // harmless
    EXPECT_EQ(r.bus.Count("close#3"), 1);
    EXPECT_TRUE(r.bus.InOrder("close#3", "free#3"));
    EXPECT_FALSE(r.ftdi->IsOpen());

    // A line setting refused: closed again and nothing left open.
    r.bus.refuseBaud = true;
    EXPECT_EQ(r.ftdi->Open("KC000001", 100, 100), kStatusOtherError);
    EXPECT_FALSE(r.ftdi->IsOpen());
    EXPECT_TRUE(r.bus.InOrder("close#4", "free#4"));
    EXPECT_EQ(r.bus.live, 1);  // only the listing context

    // Destroyed while open: closed before freed.
    r.bus.refuseBaud = false;
    ASSERT_EQ(r.ftdi->Open("KC000001", 100, 100), kStatusOk);
    r.ftdi.reset();
    EXPECT_TRUE(r.bus.InOrder("close#5", "free#5"));
    EXPECT_EQ(r.bus.live, 0);
}

TEST(FtdiTransport, ReadsWaitForAllBytesOrTheTimeOut) {
    Rig r;
    ASSERT_EQ(r.ftdi->Open("KC000001", 100, 100), kStatusOk);
    r.bus.arriving = {"", "ab", "", "cde", "fg"};
    EXPECT_EQ(r.Read(5), "abcde");
    uint32_t waiting = 0;
    EXPECT_EQ(r.ftdi->QueueStatus(waiting), kStatusOk);
    EXPECT_EQ(waiting, 2u);
    EXPECT_EQ(r.Read(2), "fg");

    // Two bytes, then silence: the read returns them when the time-out has run out.
    r.bus.arriving = {"hi"};
    const int64_t start = r.now;
    EXPECT_EQ(r.Read(6), "hi");
    EXPECT_GE(r.now - start, 100);
    EXPECT_LE(r.now - start, 110);

    // Purging drops what waits, in the backend and in the bridge.
    r.bus.arriving = {"stale"};
    EXPECT_EQ(r.ftdi->QueueStatus(waiting), kStatusOk);
    EXPECT_EQ(waiting, 5u);
    EXPECT_EQ(r.ftdi->Purge(true, true), kStatusOk);
    EXPECT_EQ(r.ftdi->QueueStatus(waiting), kStatusOk);
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(r.bus.Count("flush-rx"), 1);
    EXPECT_EQ(r.bus.Count("flush-tx"), 1);

    size_t written = 0;
    const uint8_t frame[] = {0xFB, 0x08, 0x00};
    EXPECT_EQ(r.ftdi->Write(frame, sizeof frame, written), kStatusOk);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(r.bus.written, std::string("\xFB\x08\x00", 3));
}

TEST(FtdiTransport, AFailedBridgeReportsItUntilReopened) {
    Rig r;
    ASSERT_EQ(r.ftdi->Open("KC000001", 100, 100), kStatusOk);
    r.bus.arriving = {"ab"};
    r.bus.readFails = true;
    int status = kStatusOk;
    EXPECT_EQ(r.Read(4, &status), "");
    EXPECT_EQ(status, kStatusIoError);
    uint32_t waiting = 0;
    EXPECT_EQ(r.ftdi->QueueStatus(waiting), kStatusIoError);
    r.bus.readFails = false;
    EXPECT_EQ(r.ftdi->QueueStatus(waiting), kStatusIoError);  // stays failed
    ASSERT_EQ(r.ftdi->Open("KC000001", 100, 100), kStatusOk);
    EXPECT_EQ(r.ftdi->QueueStatus(waiting), kStatusOk);
    r.ftdi->Close();
    EXPECT_EQ(r.ftdi->QueueStatus(waiting), kStatusInvalidHandle);
    EXPECT_EQ(r.Read(1, &status), "");
    EXPECT_EQ(status, kStatusInvalidHandle);
}

#endif  // MZT_HAVE_FTDI

namespace {

// A transport that lists what it is given and has a trouble of its own.
class ListingTransport : public Transport {
  public:
    ListingTransport(std::vector<BridgeInfo> bridges, std::string trouble)
        : bridges_(std::move(bridges)), trouble_(std::move(trouble)) {}
    std::vector<BridgeInfo> List() override { return bridges_; }
    int Open(const std::string&, uint32_t, uint32_t) override { return kStatusDeviceNotOpened; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    int Read(uint8_t*, size_t, size_t& got) override {
        got = 0;
        return kStatusInvalidHandle;
    }
    int Write(const uint8_t*, size_t, size_t& written) override {
        written = 0;
        return kStatusInvalidHandle;
    }
    int Purge(bool, bool) override { return kStatusInvalidHandle; }
    int QueueStatus(uint32_t& waiting) override {
        waiting = 0;
        return kStatusInvalidHandle;
    }
    std::string Trouble() const override { return trouble_; }

  private:
    std::vector<BridgeInfo> bridges_;
    std::string trouble_;
};

}  // namespace

TEST(FtdiTransport, ABridgeWeMayNotOpenNamesTheGroupToJoin) {
    // The USB device nodes: bus 1 device 7 may not be opened, bus 2 device 3
    // may. Root may open anything: the list runs without root, and reaches
    // the nodes through a descriptor opened before (the test's own
    // temporary folder need not be open to others).
    const mzt::test::TempDir dir("mzt-usb-");
    const std::filesystem::path nodes = dir / "bus";
    std::filesystem::create_directories(nodes / "001");
    std::filesystem::create_directories(nodes / "002");
    for (const char* node : {"001/007", "002/003"}) {
        std::ofstream(nodes / node) << "";
    }
    using std::filesystem::perms;
    for (const char* folder : {"", "001", "002"}) {
        std::filesystem::permissions(nodes / folder, perms::owner_all | perms::group_read |
                                                         perms::group_exec | perms::others_read |
                                                         perms::others_exec);
    }
    std::filesystem::permissions(nodes / "001/007", perms::none);
    std::filesystem::permissions(nodes / "002/003", perms::all);
    const int held = ::open(nodes.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string root = "/proc/self/fd/" + std::to_string(held);
    struct Case {
        const char* name;
        size_t busy;  // the bridge whose strings cannot be read
        std::string said;
    };
    const Case cases[] = {
        {"no access", 1,
         "cannot open the USB bridge " + root +
             "/001/007: Permission denied; join the group plugdev (sudo usermod -aG plugdev "
             "$USER) and log in again"},
        {"busy, but ours to open", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> said = mzt::test::RunWithoutRoot([&] {
            Rig r;
            r.ftdi->SetUsbDeviceRoot(root);
            r.bus.bridges[c.busy].busy = true;
            r.ftdi->List();
            return r.ftdi->Trouble();
        });
        ASSERT_TRUE(said.has_value()) << "the child could not give up root";
        EXPECT_EQ(*said, c.said);
    }
    ::close(held);
}

TEST(FtdiTransport, AChainSaysABackendsTroubleOnlyWhenNothingIsReached) {
    struct Case {
        const char* name;
        std::vector<BridgeInfo> first;
        std::vector<BridgeInfo> second;
        std::string said;
    };
    const Case cases[] = {
        {"nothing listed", {}, {}, "first trouble"},
        {"the second backend lists a bridge", {}, {{"Kestrane Controller", "KC1"}}, ""},
        {"the first backend lists a bridge", {{"Kestrane Controller", "KC1"}}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Transport>> backends;
        backends.push_back(std::make_unique<ListingTransport>(c.first, "first trouble"));
        backends.push_back(std::make_unique<ListingTransport>(c.second, "second trouble"));
        ChainTransport chain(std::move(backends));
        chain.List();
        EXPECT_EQ(chain.Trouble(), c.said);
        // Opening a bridge nobody lists says the same; opening a listed one
        // says what its backend says.
        EXPECT_EQ(chain.Open("KC404", 10, 10), kStatusDeviceNotFound);
        EXPECT_EQ(chain.Trouble(), c.said);
        if (!c.first.empty() || !c.second.empty()) {
            EXPECT_EQ(chain.Open("KC1", 10, 10), kStatusDeviceNotOpened);
            EXPECT_EQ(chain.Trouble(), c.first.empty() ? "second trouble" : "first trouble");
        }
    }
}
