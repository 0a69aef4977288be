#include "link/RemoteAddress.h"

#include <array>

#include "common/Ascii.h"

namespace mzt::link {

namespace {

struct SchemeName {
    RemoteScheme scheme;
    std::string_view name;
};
constexpr std::array<SchemeName, 3> kSchemes = {{
    {RemoteScheme::kTcp, "tcp"},
    {RemoteScheme::kRfc2217, "rfc2217"},
    {RemoteScheme::kTls, "tls"},
}};

constexpr std::string_view kSeparator = "://";

// This fallback can only be reached for a value outside the three schemes listed in kSchemes.
std::string_view SchemeText(RemoteScheme scheme) {
    for (const SchemeName& s : kSchemes) {
        if (s.scheme == scheme) {
            return s.name;
        }
    }
    return "tcp";
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A host name or dotted address: labels of letters, digits, '-' and '_'
// separated by single dots, at most 253 characters.
bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    // `label` counts the characters since the last dot. A dot after zero characters, as in ".a" or
    // "a..b", gives an empty label and is refused.
    size_t label = 0;
    for (const char c : host) {
        if (c == '.') {
            if (label == 0) {
                return false;
            }
            label = 0;
        } else if (IsLetter(c) || IsDigit(c) || c == '-' || c == '_') {
            if (++label > 63) {
                return false;
            }
        } else {
            return false;
        }
    }
    // A trailing dot, as in "host.", leaves the last label empty and is refused here.
    return label > 0;
}

bool IsIpv6Text(std::string_view host) {
    // This is only a character check: a colon, only hex digits, colons and dots, and 2 to 45
    // characters. It does not check the structure of the address.
    if (host.size() < 2 || host.size() > 45 || host.find(':') == std::string_view::npos) {
        return false;
    }
    for (const char c : host) {
        if (!IsHex(c) && c != ':' && c != '.') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string RemoteAddress::HostPort() const {
    // Only an IPv6 host can hold a colon, because the parser refuses a bracketless host that
    // contains one.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string RemoteAddress::Url() const {
    return std::string(SchemeText(scheme)) + std::string(kSeparator) + HostPort();
}

bool IsRemotePortText(std::string_view text) {
    return text.find(kSeparator) != std::string_view::npos;
}

std::optional<RemoteAddress> ParseRemoteAddress(std::string_view text, std::string& error) {
    // A port text with a user part may hold a password: it is never repeated.
    if (text.find('@') != std::string_view::npos) {
        error = "a user name or password does not belong in a port (SCHEME://HOST:PORT)";
        return std::nullopt;
    }
    const std::string shown(text);
    const size_t sep = text.find(kSeparator);
    if (sep == std::string_view::npos) {
        error = "'" + shown + "' is no network port (SCHEME://HOST:PORT)";
        return std::nullopt;
    }
    RemoteAddress a;
    // Both sides are upper-cased, so "Tcp" or "TLS" match. The names in the table are distinct, so
    // at most one entry sets the scheme.
    const std::string scheme = common::UpperAscii(text.substr(0, sep));
    bool known = false;
    for (const SchemeName& s : kSchemes) {
        if (scheme == common::UpperAscii(s.name)) {
            a.scheme = s.scheme;
            known = true;
        }
    }
    if (!known) {
        error = "'" + shown + "': the scheme must be tcp, rfc2217 or tls";
        return std::nullopt;
    }
    std::string_view rest = text.substr(sep + kSeparator.size());
    // A path, query or fragment after the port is refused, so the rest must end at PORT.
    if (rest.find_first_of("/?#") != std::string_view::npos) {
        error = "'" + shown + "': nothing may follow HOST:PORT";
        return std::nullopt;
    }
    std::string_view host;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            error = "'" + shown + "': the IPv6 address lacks its ']'";
            return std::nullopt;
        }
        // For "[::1]:80", `close` is 4, so the host is "::1" and the rest after it is ":80".
        host = rest.substr(1, close - 1);
        if (!IsIpv6Text(host)) {
            error = "'" + shown + "': '" + std::string(host) + "' is no IPv6 address";
            return std::nullopt;
        }
        rest = rest.substr(close + 1);
        if (rest.empty() || rest.front() != ':') {
            error = "'" + shown + "': the port is missing (HOST:PORT)";
            return std::nullopt;
        }
        port = rest.substr(1);
    } else {
        // The search runs from the right, so "host:80" splits into "host" and "80". "::1:80" would
        // give the host "::1", which the next check refuses as an unbracketed IPv6 address.
        const size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            error = "'" + shown + "': the port is missing (HOST:PORT)";
            return std::nullopt;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) {
            error = "'" + shown + "': an IPv6 address goes in brackets, [ADDRESS]:PORT";
            return std::nullopt;
        }
        if (!IsHostName(host)) {
            error = "'" + shown + "': '" + std::string(host) + "' is no host name or address";
            return std::nullopt;
        }
    }
    uint32_t number = 0;
    // An empty port or one longer than five characters fails at once. Five digits reach at most
    // 99999, which the range check then catches.
    bool digits = !port.empty() && port.size() <= 5;
    for (const char c : port) {
        digits = digits && IsDigit(c);
        // The value is built up even for a non-digit. `digits` is then false, so that value is
        // never used.
        number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    if (!digits || number < 1 || number > 65535) {
        error = "'" + shown + "': the port must be a number 1..65535";
        return std::nullopt;
    }
    a.host = std::string(host);
    a.port = static_cast<uint16_t>(number);
    return a;
}

std::string RemoteDescription(const RemoteAddress& address) {
    return address.HostPort() + " (remote)";
}

}  // namespace mzt::link
