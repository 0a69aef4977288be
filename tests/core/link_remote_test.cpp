// Network ports: the port texts, and what the link says about a network
// endpoint (where it is, why it cannot be opened, that secrets would cross it
// readable).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/Commands.h"
#include "link/Odi.h"
#include "link/RemoteAddress.h"
#include "link/ScriptedTransport.h"
#include "tests/support/Frames.h"

using namespace mzt::link;
using mzt::test::Hex;
using mzt::test::ResponseFrame;

namespace {

TEST(RemoteAddress, ReadsTheThreeSchemes) {
    struct Case {
        const char* text;
        RemoteScheme scheme;
        const char* host;
        uint16_t port;
        const char* url;  // the one spelling
        bool cleartext;
    };
    const Case cases[] = {
        {"tcp://127.0.0.1:4001", RemoteScheme::kTcp, "127.0.0.1", 4001, "tcp://127.0.0.1:4001",
         true},
        {"RFC2217://Ctl-7.site.example:2217", RemoteScheme::kRfc2217, "Ctl-7.site.example", 2217,
         "rfc2217://Ctl-7.site.example:2217", true},
        {"tls://[::1]:65535", RemoteScheme::kTls, "::1", 65535, "tls://[::1]:65535", false},
        {"Tls://localhost:1", RemoteScheme::kTls, "localhost", 1, "tls://localhost:1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto a = ParseRemoteAddress(c.text, error);
        ASSERT_TRUE(a.has_value()) << error;
        EXPECT_EQ(a->scheme, c.scheme);
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->Url(), c.url);
        EXPECT_EQ(a->Cleartext(), c.cleartext);
        EXPECT_TRUE(IsRemotePortText(c.text));
        // The one spelling reads back as the same address.
        EXPECT_EQ(ParseRemoteAddress(a->Url(), error), a);
    }
    std::string error;
    EXPECT_EQ(RemoteDescription(*ParseRemoteAddress("rfc2217://[fe80::1]:2217", error)),
              "[fe80::1]:2217 (remote)");
}

TEST(RemoteAddress, RefusesWhatIsNoNetworkPortAndSaysWhy) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", "no network port"},
        {"ftp://host:21", "scheme must be"},
        {"tcp://host", "port is missing"},
        {"tcp://host:", "1..65535"},
        {"tcp://host:0", "1..65535"},
        {"tcp://host:65536", "1..65535"},
        {"tcp://host:+80", "1..65535"},
        {"tcp://host:0004001", "1..65535"},
        {"tcp://host:40a1", "1..65535"},
        {"tcp://:4001", "no host name"},
        {"tcp://host..example:4001", "no host name"},
        {"tcp://host name:4001", "no host name"},
        {"tcp://::1:4001", "brackets"},
        {"tcp://[::1:4001", "lacks its ']'"},
        {"tcp://[::1]4001", "port is missing"},
        {"tcp://[zz::1]:4001", "no IPv6 address"},
        {"tcp://host:4001/ctl", "nothing may follow"},
        {"tls://host:4001?insecure=1", "nothing may follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseRemoteAddress(c.text, error).has_value());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // A password in the text is refused without being repeated.
    std::string error;
    EXPECT_FALSE(ParseRemoteAddress("tls://service:Geheim99@ctl:4001", error).has_value());
    EXPECT_NE(error.find("password"), std::string::npos) << error;
    EXPECT_EQ(error.find("Geheim99"), std::string::npos) << error;
    EXPECT_FALSE(IsRemotePortText("/dev/serial/by-id/usb-Kestrane_Controller-if00-port0"));
}

// A scripted link that says it reaches a network endpoint.
class NetworkScript : public ScriptedTransport {
  public:
    std::string endpoint = "tcp://127.0.0.1:4001";
    bool cleartext = true;
    std::string failure;
    std::string Endpoint() const override { return IsOpen() ? endpoint : std::string(); }
    bool Cleartext() const override { return IsOpen() && cleartext; }
    std::string OpenFailure() const override { return failure; }
};

struct NetworkLink {
    NetworkScript wire;
    Odi odi{&wire};
    std::vector<std::string> log;
    std::vector<std::string> warnings;

    NetworkLink() {
        wire.bridges = {{"127.0.0.1:4001 (remote)", "tcp://127.0.0.1:4001"}};
        odi.SetLogSink([this](const std::string& line) { log.push_back(line); });
        odi.SetWarningSink([this](const std::string& line) { warnings.push_back(line); });
        odi.OdiInit(100);
    }
    void Connect() {
        ASSERT_TRUE(odi.OdiOpen("tcp://127.0.0.1:4001"));
        odi.SetConnected(true);
    }
};

TEST(RemoteLink, WarnsOnceBeforeTheFirstSecretCrossesAnUnencryptedLink) {
    Bytes mailRead;  // NetCfgRead from offset 64: the mail block
    PlPutWord(mailRead, 64);
    PlPutWord(mailRead, 32);
    Bytes tailRead;  // NetCfgRead after the mail block: no secret there
    PlPutWord(tailRead, 192);
    PlPutWord(tailRead, 32);
    struct Step {
        uint8_t command;
        uint16_t sub;
        Bytes payload;
    };
    struct Case {
        const char* name;
        bool cleartext;
        std::vector<Step> steps;
        int secretStep;  // the step whose frame is first to carry a secret; -1: none
    };
    const std::vector<Case> cases = {
        {"no secret, no warning", true, {{0x00, 0x0000, {}}, {0x09, 0x0014, tailRead}}, -1},
        {"PIN set: warned once, before its frame",
         true,
         {{0x00, 0x0000, {}},
          {0xC0, 0x0025, Hex("01 00 39 30")},
          {0xC0, 0x0025, Hex("02 00 01 00")}},
         1},
        {"the mail block asked for: warned though only the answer holds it",
         true,
         {{0x09, 0x0014, mailRead}},
         0},
        {"TLS: no warning", false, {{0xC0, 0x0025, Hex("01 00 39 30")}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkLink link;
        link.wire.cleartext = c.cleartext;
        link.Connect();
        size_t writesAtWarning = 0;
        link.odi.SetWarningSink([&](const std::string& line) {
            link.warnings.push_back(line);
            writesAtWarning = link.wire.writes.size();
        });
        for (const Step& s : c.steps) {
            const std::string ack = ResponseFrame(static_cast<uint8_t>(s.command + 0x80));
            link.wire.chunks.push_back(ack.substr(0, 3));
            link.wire.chunks.push_back(ack.substr(3));
            link.odi.OdiTransact(s.command, s.sub, s.payload);
        }
        EXPECT_EQ(link.wire.writes.size(), c.steps.size());
        if (c.secretStep < 0) {
            EXPECT_TRUE(link.warnings.empty());
            continue;
        }
        ASSERT_EQ(link.warnings.size(), 1u);  // once, however many secrets follow
        // The warning came before the frame that carries the secret went out.
        EXPECT_EQ(writesAtWarning, static_cast<size_t>(c.secretStep));
        EXPECT_NE(link.warnings[0].find("tcp://127.0.0.1:4001 is not encrypted"),
                  std::string::npos);
        EXPECT_NE(link.warnings[0].find("tls://"), std::string::npos);
        EXPECT_NE(link.warnings[0].find("SSH tunnel"), std::string::npos);
    }
}

TEST(RemoteLink, LogsTheEndpointOpenedAndEachNewReasonWhyNot) {
    NetworkLink link;
    link.wire.failure = "tcp://127.0.0.1:4001: Connection refused";
    // The scripted wire fails to open an unlisted serial; it then reports the
    // failure the test set.
    EXPECT_FALSE(link.odi.OdiOpen("tcp://127.0.0.2:4001"));
    EXPECT_FALSE(link.odi.OdiOpen("tcp://127.0.0.2:4001"));  // same reason: not again
    link.wire.failure = "tcp://127.0.0.1:4001: no answer from the server";
    EXPECT_FALSE(link.odi.OdiOpen("tcp://127.0.0.2:4001"));
    link.wire.failure.clear();
    link.Connect();
    const std::vector<std::string> expected = {
        "RemoteFailed=<tcp://127.0.0.1:4001: Connection refused>",
        "RemoteFailed=<tcp://127.0.0.1:4001: no answer from the server>",
        "Remote=<tcp://127.0.0.1:4001>",
    };
    EXPECT_EQ(link.log, expected);
    // After a success the same reason counts as new again.
    link.odi.OdiClose();
    link.wire.failure = "tcp://127.0.0.1:4001: Connection refused";
    EXPECT_FALSE(link.odi.OdiOpen("tcp://127.0.0.2:4001"));
    EXPECT_EQ(link.log.back(), "RemoteFailed=<tcp://127.0.0.1:4001: Connection refused>");
    EXPECT_EQ(link.log.size(), 4u);
}

}  // namespace
