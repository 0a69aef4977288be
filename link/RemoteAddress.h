// Where a controller is reached over the network: a serial server that
// passes the bridge's byte stream on, named by a port text such as
// "tcp://HOST:PORT", "rfc2217://HOST:PORT" or "tls://HOST:PORT".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mzt::link {

enum class RemoteScheme {
    kTcp,      // the raw byte stream
    kRfc2217,  // telnet with COM port control: line settings sent to the server
    kTls,      // the raw byte stream inside TLS
};

struct RemoteAddress {
    RemoteScheme scheme = RemoteScheme::kTcp;
    std::string host;  // a name, a dotted IPv4 address or an IPv6 address (no brackets)
    uint16_t port = 0;

    // "HOST:PORT", an IPv6 address in brackets.
    std::string HostPort() const;
    // The port text in its one spelling: the scheme in lower case.
    std::string Url() const;
    // Whether what crosses the network is readable on the way.
    bool Cleartext() const { return scheme != RemoteScheme::kTls; }

    bool operator==(const RemoteAddress&) const = default;
};

// Whether a port text names a network endpoint rather than a device path.
bool IsRemotePortText(std::string_view text);

// Reads "SCHEME://HOST:PORT" (scheme tcp, rfc2217 or tls in any letter
// case; HOST a name, a dotted address or [IPv6]; PORT 1 to 65535). Anything
// else, such as a user name, a path or a missing port, is refused with the
// reason in `error`.
std::optional<RemoteAddress> ParseRemoteAddress(std::string_view text, std::string& error);

// How the device list names the endpoint: "HOST:PORT (remote)".
std::string RemoteDescription(const RemoteAddress& address);

}  // namespace mzt::link
