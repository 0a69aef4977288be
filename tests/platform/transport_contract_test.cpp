// One contract for every transport backend, run against the scripted
// transport, the serial-port backend over a pseudo-terminal, and the network
// backend against a serial server played on 127.0.0.1 (raw TCP, telnet with
// COM port control, TLS).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "link/ScriptedTransport.h"
#include "link/transports/RemoteTransport.h"
#include "link/transports/SerialPorts.h"
#include "tests/support/LoopbackServer.h"

using namespace mzt::link;

namespace {

// A backend under test plus the device side of its wire.
class Harness {
  public:
    // Each backend's harness owns the transport and plays the device on its wire; the contract
    // tests reach both only through this interface.
    virtual ~Harness() = default;
    virtual Transport& transport() = 0;
    virtual std::string serial() = 0;
    virtual std::string description() = 0;
    // Bytes the device sends now.
    virtual void DeviceSends(const std::string& bytes) = 0;
    // Bytes the device has received so far.
    virtual std::string DeviceReceived() = 0;
    // Whether the backend blocks until all n bytes arrive (a real stream).
    virtual bool streams() const = 0;
    // The device goes away.
    virtual void Unplug() = 0;
};

// The device side here is the scripted transport's own fields: bytes the device sends are appended
// to stale, and what the backend wrote is kept as separate writes that DeviceReceived joins.
class ScriptedHarness : public Harness {
  public:
    // One bridge is listed, and serial() and description() repeat its values so the listing test
    // can compare them.
    ScriptedHarness() { wire_.bridges = {{"Kestrane Controller", "KC000001"}}; }
    Transport& transport() override { return wire_; }
    std::string serial() override { return "KC000001"; }
    std::string description() override { return "Kestrane Controller"; }
    void DeviceSends(const std::string& bytes) override { wire_.stale += bytes; }
    std::string DeviceReceived() override {
        std::string all;
        for (const std::string& w : wire_.writes) {
            all += w;
        }
        return all;
    }
    bool streams() const override { return false; }
    void Unplug() override { wire_.unplugged = true; }

  private:
    ScriptedTransport wire_;
};

class PtyHarness : public Harness {
  public:
    // The master end plays the device; since scan is off, the backend lists only this path.
    PtyHarness() {
        char name[256] = {};
        int slave = -1;
        EXPECT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
        ::close(slave);  // the transport opens the port by its path
        path_ = name;
        TtyOptions o;
        o.scan = false;
        o.explicitPorts = {path_};
        tty_ = std::make_unique<TtyTransport>(o);
    }
    ~PtyHarness() override {
        // The transport is destroyed before the master is closed, so the port is closed while its
        // terminal still exists.
        tty_.reset();
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    Transport& transport() override { return *tty_; }
    std::string serial() override { return path_; }
    std::string description() override { return "Kestrane Controller (" + path_ + ")"; }
    void DeviceSends(const std::string& bytes) override {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Let the line discipline pass the bytes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Gathers everything the master has, and returns only after 50 ms of quiet.
    std::string DeviceReceived() override {
        std::string all;
        char buf[256];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                break;
            }
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0) {
                break;
            }
            all.append(buf, static_cast<size_t>(r));
        }
        return all;
    }
    bool streams() const override { return true; }
    // Closing the master makes the slave's path go away, which the open transport must report as a
    // lost device.
    void Unplug() override {
        ::close(master_);
        master_ = -1;
    }
    int master() const { return master_; }

  private:
    int master_ = -1;
    std::string path_;
    std::unique_ptr<TtyTransport> tty_;
};

class RemoteHarness : public Harness {
  public:
    RemoteHarness(mzt::test::LoopbackServer::Kind kind, const char* scheme)
        : certificate_("IP:127.0.0.1"), server_(Setup(kind, certificate_)) {
        std::string error;
        // The server's URL for the scheme is parsed into the address that the transport connects
        // to and whose Url() serves as the listed serial.
        address_ = *ParseRemoteAddress(server_.Url(scheme), error);
        RemoteOptions options;
        options.caFile = certificate_.File();
        remote_ = std::make_unique<RemoteTransport>(address_, options);
    }
    Transport& transport() override { return *remote_; }
    std::string serial() override { return address_.Url(); }
    std::string description() override { return RemoteDescription(address_); }
    void DeviceSends(const std::string& bytes) override {
        ASSERT_TRUE(server_.Ready());
        server_.SendData(bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string DeviceReceived() override { return server_.TakeData(); }
    bool streams() const override { return true; }
    // Closes the server's end of the client connection, then waits so the transport can notice
    // before the next query.
    void Unplug() override {
        server_.CloseClient();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

  private:
    static mzt::test::LoopbackServer::Setup Setup(mzt::test::LoopbackServer::Kind kind,
                                                  mzt::test::TestCertificate& certificate) {
        mzt::test::LoopbackServer::Setup s;
        s.kind = kind;
        s.certificate = &certificate;
        return s;
    }
    mzt::test::TestCertificate certificate_;
    mzt::test::LoopbackServer server_;
    RemoteAddress address_;
    std::unique_ptr<RemoteTransport> remote_;
};

using Factory = std::unique_ptr<Harness> (*)();

class TransportContract : public ::testing::TestWithParam<Factory> {
  protected:
    // A fresh harness per test, built by the factory that the instantiation passes as the
    // parameter.
    void SetUp() override { h = GetParam()(); }
    void Open() { ASSERT_EQ(h->transport().Open(h->serial(), 100, 100), kStatusOk); }
    // Asks for n bytes and shrinks the buffer to the count actually read; Read must report success
    // even when fewer came.
    std::string ReadN(size_t n) {
        std::string buf(n, '\0');
        size_t got = 0;
        EXPECT_EQ(h->transport().Read(reinterpret_cast<uint8_t*>(buf.data()), n, got), kStatusOk);
        buf.resize(got);
        return buf;
    }
    std::unique_ptr<Harness> h;
};

}  // namespace

TEST_P(TransportContract, ListsTheBridgeWithDescriptionAndSerial) {
    const auto list = h->transport().List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].description, h->description());
    EXPECT_EQ(list[0].serial, h->serial());
}

TEST_P(TransportContract, OpensOnlyAListedSerialAndClosesTwiceHarmlessly) {
    // "NOSUCH01" is not listed, so the open fails and must leave the transport closed.
    EXPECT_NE(h->transport().Open("NOSUCH01", 100, 100), kStatusOk);
    EXPECT_FALSE(h->transport().IsOpen());
    Open();
    EXPECT_TRUE(h->transport().IsOpen());
    h->transport().Close();
    h->transport().Close();
    EXPECT_FALSE(h->transport().IsOpen());
    uint32_t waiting = 0;
    EXPECT_NE(h->transport().QueueStatus(waiting), kStatusOk);
    // got starts at 1 so a failed read that did not set it to zero is caught.
    size_t got = 1;
    uint8_t b;
    EXPECT_NE(h->transport().Read(&b, 1, got), kStatusOk);
    EXPECT_EQ(got, 0u);
}

TEST_P(TransportContract, WritesReachTheDevice) {
    Open();
    const std::string frame("\xFB\x08\x00\x00\x00\x00\xFF\xFE", 8);
    size_t written = 0;
    EXPECT_EQ(
        h->transport().Write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), written),
        kStatusOk);
    EXPECT_EQ(written, frame.size());
    EXPECT_EQ(h->DeviceReceived(), frame);
}

TEST_P(TransportContract, CountsReadsAndPurgesWaitingBytes) {
    Open();
    h->DeviceSends("abcdef");
    uint32_t waiting = 0;
    ASSERT_EQ(h->transport().QueueStatus(waiting), kStatusOk);
    // Six bytes sent give 6 waiting; reading 4 leaves 2, and purging both directions must leave 0.
    EXPECT_EQ(waiting, 6u);
    EXPECT_EQ(ReadN(4), "abcd");
    ASSERT_EQ(h->transport().QueueStatus(waiting), kStatusOk);
    EXPECT_EQ(waiting, 2u);
    EXPECT_EQ(h->transport().Purge(true, true), kStatusOk);
    ASSERT_EQ(h->transport().QueueStatus(waiting), kStatusOk);
    EXPECT_EQ(waiting, 0u);
}

TEST_P(TransportContract, ReadOfMoreThanArrivesYieldsWhatCameAfterTheTimeOut) {
    Open();
    h->DeviceSends("xy");
    // Two of five bytes come, so the read ends at the 100 ms time-out with "xy"; the next read
    // gets nothing, still with a good status.
    EXPECT_EQ(ReadN(5), "xy");
    EXPECT_EQ(ReadN(3), "");  // silence: nothing, after the time-out
}

TEST_P(TransportContract, UnpluggedDeviceFailsTheQueueQuery) {
    Open();
    uint32_t waiting = 0;
    // The first query must succeed, so the failure after Unplug is due to the unplugging alone.
    EXPECT_EQ(h->transport().QueueStatus(waiting), kStatusOk);
    h->Unplug();
    EXPECT_NE(h->transport().QueueStatus(waiting), kStatusOk);
}

using Kind = mzt::test::LoopbackServer::Kind;
std::unique_ptr<Harness> Scripted() {
    return std::make_unique<ScriptedHarness>();
}
std::unique_ptr<Harness> SerialPort() {
    return std::make_unique<PtyHarness>();
}
std::unique_ptr<Harness> Tcp() {
    return std::make_unique<RemoteHarness>(Kind::kRaw, "tcp");
}
std::unique_ptr<Harness> Rfc2217() {
    return std::make_unique<RemoteHarness>(Kind::kTelnet, "rfc2217");
}
std::unique_ptr<Harness> Tls() {
    return std::make_unique<RemoteHarness>(Kind::kTls, "tls");
}
std::string BackendName(const ::testing::TestParamInfo<Factory>& param) {
    // The names are indexed by position in the Values list below, so both must keep the same
    // order.
    const char* const names[] = {"Scripted", "SerialPort", "Tcp", "Rfc2217", "Tls"};
    return names[param.index];
}
INSTANTIATE_TEST_SUITE_P(Backends, TransportContract,
                         ::testing::Values(&Scripted, &SerialPort, &Tcp, &Rfc2217, &Tls),
                         BackendName);

TEST(SerialPortBackend, ReadBlocksUntilAllBytesHaveCome) {
    PtyHarness h;
    // The 2000 ms read time-out is far longer than the 80 ms delay of the late bytes, so a read
    // returning all five shows it waited for them rather than timing out: "ab" now plus "cde"
    // later gives "abcde".
    ASSERT_EQ(h.transport().Open(h.serial(), 2000, 100), kStatusOk);
    h.DeviceSends("ab");
    const int master = h.master();
    std::thread late([master] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        ASSERT_EQ(::write(master, "cde", 3), 3);
    });
    std::string buf(5, '\0');
    size_t got = 0;
    EXPECT_EQ(h.transport().Read(reinterpret_cast<uint8_t*>(buf.data()), 5, got), kStatusOk);
    late.join();
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(buf, "abcde");
}

TEST(SerialPortBackend, SecondOpenOfTheSamePortIsRefused) {
    PtyHarness h;
    ASSERT_EQ(h.transport().Open(h.serial(), 100, 100), kStatusOk);
    TtyOptions o;
    o.scan = false;
    o.explicitPorts = {h.serial()};
    TtyTransport other(o);
    // A second transport on the same path is refused while the first holds the port, and opens
    // once the first has closed.
    EXPECT_NE(other.Open(h.serial(), 100, 100), kStatusOk);
    h.transport().Close();
    EXPECT_EQ(other.Open(h.serial(), 100, 100), kStatusOk);
}

TEST(SerialPortBackend, RejectsAnUnsupportedBaudRate) {
    PtyHarness h;
    TtyOptions o;
    o.scan = false;
    o.baud = 12345;
    o.explicitPorts = {h.serial()};
    TtyTransport odd(o);
    // 12345 is no supported rate, so Open fails even though the path is listed; IsSupportedBaud is
    // then checked directly for both rates.
    EXPECT_NE(odd.Open(h.serial(), 100, 100), kStatusOk);
    EXPECT_TRUE(IsSupportedBaud(9600));
    EXPECT_FALSE(IsSupportedBaud(12345));
}
