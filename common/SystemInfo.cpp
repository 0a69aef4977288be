/*
 * Builds the one-line description of the running system and the user's name. SystemDescription
 * reads os-release text from a file and the kernel's release and machine names from uname, then
 * hands all three to SystemDescriptionFrom. SystemDescriptionFrom picks the name and version from
 * the os-release keys, adds "Build:" with the kernel release, and appends a bitness suffix chosen
 * from the machine name. UserName uses the given variable and otherwise looks up the effective
 * user id in the account database.
 */
#include "common/SystemInfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace mzt::common {

namespace {

// The value of KEY=value in os-release text; quotes and backslash escapes of
// the shell-like syntax are removed.
std::string OsReleaseValue(std::string_view text, std::string_view key) {
    // Lines are scanned in order and the first line starting with the key wins, so a later
    // duplicate key is ignored.
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find('\n', from);
        std::string_view line =
            text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        // After the last line `from` becomes size()+1, which ends the loop; text ending in "\n"
        // still yields one empty final line, and that line matches no key.
        from = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The key must be followed directly by "=", so the key "NAME" does not match a
        // "PRETTY_NAME=" line; "NAME=" alone gives an empty value.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != '=') {
            continue;
        }
        std::string_view raw = line.substr(key.size() + 1);
        std::string value;
        char quote = 0;
        for (size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            // Example: raw `"Debian \"x\""` gives `Debian "x"`, and `'a"b'` gives `a"b`; a
            // backslash inside single quotes, or at the very end, is kept as it is.
            if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote != '\'' && i + 1 < raw.size()) {
                value.push_back(raw[++i]);
            } else {
                value.push_back(c);
            }
        }
        return value;
    }
    return {};
}

// An unlisted machine name gives an empty suffix, so the description then shows no bitness.
std::string Bitness(std::string_view machine) {
    static constexpr std::string_view k64[] = {"x86_64", "amd64",   "aarch64",     "arm64",
                                               "ppc64",  "ppc64le", "s390x",       "riscv64",
                                               "mips64", "sparc64", "loongarch64", "alpha"};
    static constexpr std::string_view k32[] = {"i386",   "i486",  "i586", "i686", "x86", "armv6l",
                                               "armv7l", "armv7", "arm",  "mips", "ppc", "riscv32"};
    for (std::string_view m : k64) {
        if (machine == m) {
            return ", 64-bit";
        }
    }
    for (std::string_view m : k32) {
        if (machine == m) {
            return ", 32-bit";
        }
    }
    return {};
}

}  // namespace

std::string SystemDescriptionFrom(std::string_view osRelease, std::string_view kernelRelease,
                                  std::string_view machine) {
    std::vector<std::string> parts;
    std::string name = OsReleaseValue(osRelease, "NAME");
    std::string version = OsReleaseValue(osRelease, "VERSION");
    if (version.empty()) {
        version = OsReleaseValue(osRelease, "VERSION_ID");
    }
    // With only PRETTY_NAME present, a VERSION or VERSION_ID value is dropped and the description
    // is PRETTY_NAME alone.
    if (name.empty()) {
        name = OsReleaseValue(osRelease, "PRETTY_NAME");
        if (!name.empty()) {
            version.clear();
        }
    }
    if (!name.empty()) {
        parts.push_back(name);
    }
    if (!version.empty()) {
        parts.push_back(version);
    }
    if (!kernelRelease.empty()) {
        parts.push_back("Build:" + std::string(kernelRelease));
    }
    // Example: NAME=Debian, VERSION_ID=12, kernel 6.1.0 and machine aarch64 give "Debian 12
    // Build:6.1.0, 64-bit".
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) {
            text += ' ';
        }
        text += part;
    }
    // Only when os-release gave no name or version and the kernel release is empty; no bitness is
    // appended in that case.
    if (text.empty()) {
        return "Unknown OS version";
    }
    return text + Bitness(machine);
}

std::string SystemDescription(const std::string& osReleasePath) {
    auto slurp = [](const std::string& path, std::string& out) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return false;
        }
        std::ostringstream buffer;
        buffer << in.rdbuf();
        out = buffer.str();
        return true;
    };
    std::string osRelease;
    // The fallback is tried only for the default path; any other path that cannot be opened leaves
    // the os-release text empty.
    if (!slurp(osReleasePath, osRelease) && osReleasePath == "/etc/os-release") {
        slurp("/usr/lib/os-release", osRelease);
    }
    struct utsname uts {};
    // When uname fails, the description is built without the "Build:" part and without bitness.
    if (uname(&uts) != 0) {
        return SystemDescriptionFrom(osRelease, {}, {});
    }
    return SystemDescriptionFrom(osRelease, uts.release, uts.machine);
}

std::string UserName(const char* userVariable) {
    // A variable that is set but empty counts as unset.
    if (userVariable != nullptr && *userVariable != '\0') {
        return userVariable;
    }
    passwd entry{};
    passwd* found = nullptr;
    // A lookup error, a missing entry or an entry without a name gives an empty string.
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr) {
        return found->pw_name;
    }
    return {};
}

}  // namespace mzt::common
