// The network backend against a serial server played on 127.0.0.1: telnet
// escapes and option talk, answers that come in pieces with telnet commands
// between them, a server that goes mid-frame, the set-ups that must fail
// before any frame is sent, and the pause between attempts to reach a server
// that is away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "link/Odi.h"
#include "link/RemoteAddress.h"
#include "link/transports/RemoteTransport.h"
#include "link/transports/TelnetCodec.h"
#include "tests/support/Frames.h"
#include "tests/support/LoopbackServer.h"

using namespace mzt::link;
using mzt::test::Hex;
using mzt::test::LoopbackServer;
using mzt::test::ResponseFrame;
using mzt::test::TestCertificate;
using ::testing::HasSubstr;

namespace {

std::string Bytes(const std::deque<uint8_t>& d) {
    return std::string(d.begin(), d.end());
}

// Feeds `stream` to a codec that has sent its opening, in pieces of `cut`
// bytes; returns the data and the replies.
std::pair<std::string, std::string> Decode(const std::string& stream, size_t cut,
                                           TelnetCodec& codec) {
    std::deque<uint8_t> data;
    std::string replies;
    for (size_t at = 0; at < stream.size(); at += cut) {
        const std::string piece = stream.substr(at, cut);
        codec.Take(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), data, replies);
    }
    return {Bytes(data), replies};
}

TEST(TelnetCodec, SeparatesDataFromCommandsInAnyCut) {
    struct Case {
        const char* name;
        std::string stream;
        std::string data;
        std::string replies;
    };
    const std::vector<Case> cases = {
        {"doubled IAC is one data byte", Hex("FB FF FF 00 FF FF FE"), Hex("FB FF 00 FF FE"), ""},
        {"NOP and go-ahead carry no data", Hex("01 FF F1 02 FF F9 03"), Hex("01 02 03"), ""},
        {"unknown offer refused once", Hex("41 FF FB 01 42"), "AB", Hex("FF FE 01")},
        {"unknown request refused", Hex("FF FD 18"), "", Hex("FF FC 18")},
        {"agreements to what was asked need no answer",
         Hex("FF FD 2C FF FD 00 FF FB 00 FF FB 03 55"), "U", ""},
        {"line state notice skipped, an IAC in its value doubled",
         Hex("10 FF FA 2C 6A FF FF FF F0 11"), Hex("10 11"), ""},
        {"carriage return stays before binary is agreed, its NUL goes", Hex("0D 00 0D 0A"),
         Hex("0D 0D 0A"), ""},
    };
    for (const Case& c : cases) {
        for (const size_t cut : {size_t{1}, size_t{2}, size_t{3}, c.stream.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(cut));
            TelnetCodec codec;
            codec.Opening();
            const auto [data, replies] = Decode(c.stream, cut, codec);
            EXPECT_EQ(data, c.data);
            EXPECT_EQ(replies, c.replies);
        }
    }
}

TEST(TelnetCodec, FollowsTheServersAnswersToComPortControl) {
    TelnetCodec codec;
    EXPECT_EQ(codec.Opening(), Hex("FF FB 2C FF FB 00 FF FD 00 FF FD 03"));
    EXPECT_FALSE(codec.ComPortAgreed());
    Decode(Hex("FF FD 2C FF FB 00 FF FD 00"), 1, codec);
    EXPECT_TRUE(codec.ComPortAgreed());
    EXPECT_FALSE(codec.ServerBaud().has_value());
    // The server's report of the baud rate (0x0001C200 = 115200), the
    // rate 0x0000FF00 with its IAC doubled.
    Decode(Hex("FF FA 2C 65 00 01 C2 00 FF F0"), 2, codec);
    EXPECT_EQ(codec.ServerBaud(), 115200u);
    Decode(Hex("FF FA 2C 65 00 00 FF FF 00 FF F0"), 1, codec);
    EXPECT_EQ(codec.ServerBaud(), 0xFF00u);
    // Binary is on both ways now: CR goes out bare and comes in bare.
    const std::string cr = Hex("0D 00");
    EXPECT_EQ(codec.Escape(reinterpret_cast<const uint8_t*>(cr.data()), cr.size()), cr);
    EXPECT_EQ(Decode(Hex("0D 00"), 1, codec).first, Hex("0D 00"));

    TelnetCodec refusing;
    refusing.Opening();
    EXPECT_EQ(Decode(Hex("FF FE 2C"), 1, refusing).second, "");  // a refusal is not answered
    EXPECT_TRUE(refusing.ComPortRefused());
    EXPECT_FALSE(refusing.ComPortAgreed());
    // A too long sub-negotiation is cut, and the stream goes on after it.
    std::string longSub = Hex("FF FA 2C 65") + std::string(200, '\x01') + Hex("FF F0 77");
    EXPECT_EQ(Decode(longSub, 7, refusing).first, "w");
    EXPECT_EQ(refusing.OverlongSubNegotiations(), 1u);
}

TEST(TelnetCodec, EscapesTheStreamAndTheLineSettings) {
    TelnetCodec codec;
    codec.Opening();
    const std::string frame = Hex("FB 09 00 FF 0D 00 FF 5A FE");
    // Before the server agreed to binary: IAC doubled, CR followed by NUL.
    EXPECT_EQ(codec.Escape(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()),
              Hex("FB 09 00 FF FF 0D 00 00 FF FF 5A FE"));
    EXPECT_EQ(TelnetCodec::LineSettings(19200),
              Hex("FF FA 2C 01 00 00 4B 00 FF F0"  // 19200 baud
                  "FF FA 2C 02 08 FF F0"           // 8 data bits
                  "FF FA 2C 03 01 FF F0"           // no parity
                  "FF FA 2C 04 01 FF F0"           // one stop bit
                  "FF FA 2C 05 01 FF F0"           // no flow control
                  "FF FA 2C 0A 00 FF F0"           // no line state notices
                  "FF FA 2C 0B 00 FF F0"));        // no modem state notices
    // A rate with a 0xFF byte in it keeps the sub-negotiation readable.
    EXPECT_EQ(TelnetCodec::LineSettings(0x0001FFFF).substr(0, 12),
              Hex("FF FA 2C 01 00 01 FF FF FF FF FF F0"));
    EXPECT_EQ(TelnetCodec::Purge(telnet::kPurgeBoth), Hex("FF FA 2C 0C 03 FF F0"));
}

// A link over the network backend to a server played by the test.
struct RemoteRig {
    TestCertificate certificate{"IP:127.0.0.1,DNS:localhost"};
    LoopbackServer server;
    std::unique_ptr<RemoteTransport> wire;
    Odi odi;

    RemoteRig(LoopbackServer::Kind kind, const char* scheme, uint32_t timeoutMs,
              RemoteOptions options = {})
        : server(Setup(kind, certificate)) {
        std::string error;
        const RemoteAddress address = *ParseRemoteAddress(server.Url(scheme), error);
        if (options.caFile.empty()) {
            options.caFile = certificate.File();
        }
        wire = std::make_unique<RemoteTransport>(address, options);
        odi.Unit().SetTransport(wire.get());
        odi.OdiInit(timeoutMs);
    }
    bool Connect() {
        if (!odi.OdiOpen(wire->Address().Url()) || !server.Ready()) {
            return false;
        }
        odi.SetConnected(true);
        return true;
    }
    static LoopbackServer::Setup Setup(LoopbackServer::Kind kind, TestCertificate& certificate) {
        LoopbackServer::Setup s;
        s.kind = kind;
        s.certificate = &certificate;
        return s;
    }
};

struct SchemeCase {
    const char* name;
    LoopbackServer::Kind kind;
    const char* scheme;
};
const SchemeCase kSchemes[] = {
    {"tcp", LoopbackServer::Kind::kRaw, "tcp"},
    {"rfc2217", LoopbackServer::Kind::kTelnet, "rfc2217"},
    {"tls", LoopbackServer::Kind::kTls, "tls"},
};

TEST(RemoteLink, AnswerInPiecesWithTelnetCommandsBetweenThem) {
    // An answer whose payload holds 0xFF, CR and NUL bytes.
    const std::string answer = ResponseFrame(0xD0, Hex("FF FF 00 FF 0D 00 0D 0A 41"));
    for (const SchemeCase& s : kSchemes) {
        SCOPED_TRACE(s.name);
        RemoteRig rig(s.kind, s.scheme, 2000);
        ASSERT_TRUE(rig.Connect()) << rig.wire->OpenFailure();
        std::thread device([&] {
            const std::string request = rig.server.TakeData(8, 2000);
            EXPECT_EQ(request, OdiBuildFrame(0x50, 0x0001, Hex("FF 0D")));
            const bool telnet = s.kind == LoopbackServer::Kind::kTelnet;
            // One byte, the rest of the header, then the payload cut inside
            // its first doubled IAC (on a telnet stream), with commands after
            // the first two pieces (not inside the doubled IAC, and not after
            // the end, which nobody reads any more).
            const std::string escaped = [&] {
                std::string e;
                for (const char c : answer) {
                    e += c;
                    if (telnet && static_cast<uint8_t>(c) == 0xFF) {
                        e += c;
                    }
                }
                return e;
            }();
            const std::vector<std::string> pieces = {escaped.substr(0, 1), escaped.substr(1, 3),
                                                     escaped.substr(4, 1), escaped.substr(5)};
            for (size_t i = 0; i < pieces.size(); ++i) {
                rig.server.SendRaw(pieces[i]);
                if (telnet && i < 2) {
                    // NOP, a modem state notice with an IAC in its value, an
                    // offer to echo.
                    rig.server.SendRaw(Hex("FF F1 FF FA 2C 6B FF FF FF F0 FF FB 01"));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        });
        const std::string payload = rig.odi.OdiTransact(0x50, 0x0001, Hex("FF 0D"));
        device.join();
        EXPECT_EQ(rig.odi.OdiLastResult(), kOdiOk);
        EXPECT_EQ(payload, Hex("FF FF 00 FF 0D 00 0D 0A 41"));
        EXPECT_TRUE(rig.odi.Connected());
        if (s.kind == LoopbackServer::Kind::kTelnet) {
            // The offers to echo (one at the start, two in the answer) were
            // refused, once per offer.
            const auto& verbs = rig.server.Receive().verbs;
            EXPECT_EQ(std::count(verbs.begin(), verbs.end(), std::pair<uint8_t, uint8_t>{254, 1}),
                      3);
        }
    }
}

TEST(RemoteLink, ServerGoneMidFrameFailsTheTransactionWithoutWaitingOut) {
    constexpr uint32_t kTimeoutMs = 6000;
    const std::string answer = ResponseFrame(0x86, std::string(40, 'x'));
    for (const SchemeCase& s : kSchemes) {
        SCOPED_TRACE(s.name);
        RemoteRig rig(s.kind, s.scheme, kTimeoutMs);
        ASSERT_TRUE(rig.Connect()) << rig.wire->OpenFailure();
        int lost = 0;
        rig.odi.SetLinkLostHandler([&](bool) { ++lost; });
        std::thread device([&] {
            rig.server.TakeData(8, 2000);
            rig.server.SendData(answer.substr(0, 20));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            rig.server.CloseClient();
        });
        const auto t0 = std::chrono::steady_clock::now();
        const std::string payload = rig.odi.OdiTransact(0x06, 0x0000);
        const auto took = std::chrono::steady_clock::now() - t0;
        device.join();
        EXPECT_EQ(rig.odi.OdiLastResult(), kOdiIncomplete);
        EXPECT_EQ(payload, "");
        EXPECT_EQ(lost, 1);
        // The close ends the wait: far less than the read time-out.
        EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMs / 2));
        // As an unplugged bridge: the driver no longer answers for the link.
        EXPECT_FALSE(rig.odi.OdiIsResponsive());
    }
}

TEST(RemoteLink, ComPortSetUpsThatFailSayWhy) {
    using ComPort = LoopbackServer::Setup::ComPort;
    struct Case {
        const char* name;
        LoopbackServer::Setup setup;
        const char* reason;
    };
    LoopbackServer::Setup refuse;
    refuse.kind = LoopbackServer::Kind::kTelnet;
    refuse.comPort = ComPort::kRefuse;
    LoopbackServer::Setup silent = refuse;
    silent.comPort = ComPort::kSilent;
    LoopbackServer::Setup closing = refuse;
    closing.comPort = ComPort::kCloseAtOnce;
    LoopbackServer::Setup otherBaud = refuse;
    otherBaud.comPort = ComPort::kAgree;
    otherBaud.reportBaud = 9600;
    LoopbackServer::Setup raw;  // a raw port: telnet talk is data to it
    const std::vector<Case> cases = {
        {"COM port control refused", refuse, "refuses COM port control"},
        {"no answer to the offer", silent, "no answer to COM port control"},
        {"raw TCP port", raw, "no answer to COM port control"},
        {"closed at once", closing, "closed the connection"},
        {"another baud rate", otherBaud, "runs its port at 9600 baud instead of 19200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.setup);
        std::string error;
        RemoteOptions options;
        options.baud = 19200;
        options.connectTimeoutMs = 300;
        RemoteTransport wire(*ParseRemoteAddress(server.Url("rfc2217"), error), options);
        EXPECT_NE(wire.Open(server.Url("rfc2217"), 100, 100), kStatusOk);
        EXPECT_FALSE(wire.IsOpen());
        EXPECT_THAT(wire.OpenFailure(), HasSubstr(server.Url("rfc2217") + ": "));
        EXPECT_THAT(wire.OpenFailure(), HasSubstr(c.reason));
        // Nothing but telnet talk reached the server: no byte of a frame.
        if (c.setup.kind == LoopbackServer::Kind::kTelnet && server.Ready()) {
            EXPECT_EQ(server.Receive().data, "");
        }
    }
}

TEST(RemoteLink, ComPortControlSendsTheBaudRateAndLineSettings) {
    RemoteOptions options;
    options.baud = 57600;
    RemoteRig rig(LoopbackServer::Kind::kTelnet, "rfc2217", 500, options);
    ASSERT_TRUE(rig.Connect()) << rig.wire->OpenFailure();
    EXPECT_EQ(rig.server.BaudAsked(), 57600u);
    const auto& subs = rig.server.Receive().subs;
    const std::vector<std::string> settings = {Hex("2C 02 08"), Hex("2C 03 01"), Hex("2C 04 01"),
                                               Hex("2C 05 01")};
    for (const std::string& sub : settings) {
        EXPECT_NE(std::find(subs.begin(), subs.end(), sub), subs.end()) << PlHexDump(sub);
    }
    // The purge at connect also empties the server's buffers.
    rig.odi.OdiPurge();
    EXPECT_EQ(rig.server.Receive().subs.back(), Hex("2C 0C 03"));
}

TEST(RemoteLink, TlsRefusesAServerItCannotTrustBeforeAnyFrame) {
    TestCertificate stranger("IP:127.0.0.1", "stranger");
    TestCertificate otherName("DNS:ctl.example", "ctl.example");
    struct Case {
        const char* name;
        TestCertificate* serverCert;
        TestCertificate* trusted;  // nullptr: the system's trust store
        const char* reason;
    };
    TestCertificate good("IP:127.0.0.1");
    const std::vector<Case> cases = {
        {"certificate from another CA", &stranger, &good, "certificate is refused"},
        {"not in the system's store", &good, nullptr, "certificate is refused"},
        {"certificate for another name", &otherName, &otherName, "mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer::Setup setup;
        setup.kind = LoopbackServer::Kind::kTls;
        setup.certificate = c.serverCert;
        LoopbackServer server(setup);
        std::string error;
        RemoteOptions options;
        options.caFile = c.trusted != nullptr ? c.trusted->File() : std::string();
        RemoteTransport wire(*ParseRemoteAddress(server.Url("tls"), error), options);
        EXPECT_NE(wire.Open(server.Url("tls"), 500, 500), kStatusOk);
        EXPECT_THAT(wire.OpenFailure(), HasSubstr(c.reason));
        EXPECT_FALSE(server.Ready());
        EXPECT_EQ(server.BytesAfterFailedHandshake(), 0u);
    }
    // The same server is fine with the right CA and a name that matches.
    LoopbackServer::Setup setup;
    setup.kind = LoopbackServer::Kind::kTls;
    setup.certificate = &good;
    LoopbackServer server(setup);
    std::string error;
    RemoteOptions options;
    options.caFile = good.File();
    RemoteTransport wire(*ParseRemoteAddress(server.Url("tls"), error), options);
    EXPECT_EQ(wire.Open(server.Url("tls"), 500, 500), kStatusOk) << wire.OpenFailure();
    EXPECT_FALSE(wire.Cleartext());
    EXPECT_EQ(wire.Endpoint(), server.Url("tls"));
}

TEST(RemoteLink, ServerAwayIsTriedAgainOnlyAfterThePause) {
    // A port nobody listens on, then a server on that very port.
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(probe);
    const std::string url = "tcp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    std::string error;
    RemoteOptions options;
    options.retryMs = 300;
    RemoteTransport wire(*ParseRemoteAddress(url, error), options);
    EXPECT_NE(wire.Open(url, 100, 100), kStatusOk);
    EXPECT_THAT(wire.OpenFailure(), HasSubstr("Connection refused"));

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // Within the pause: refused at once with the same reason, nobody knocks.
    EXPECT_NE(wire.Open(url, 100, 100), kStatusOk);
    EXPECT_THAT(wire.OpenFailure(), HasSubstr("Connection refused"));
    pollfd p{listener, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 50), 0);
    // After it: the server is reached.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(wire.Open(url, 100, 100), kStatusOk) << wire.OpenFailure();
    EXPECT_EQ(wire.OpenFailure(), "");
    EXPECT_EQ(::poll(&p, 1, 1000), 1);
    wire.Close();
    ::close(listener);
}

}  // namespace
