/*
 * Turns the dotted version text fixed at build time into a VersionInfo; BuildVersion parses that
 * text and marks builds without NDEBUG as debug.
 */
#include "shell/BuildInfo.h"

#include <array>

#include "shell/IniFile.h"

#ifndef MZT_VERSION
#define MZT_VERSION "0.0.0"
#endif

namespace mzt::shell {

VersionInfo ParseVersion(std::string_view text) {
    std::array<int, 4> parts{};
    for (size_t i = 0; i < parts.size() && !text.empty(); ++i) {
        size_t dot = text.find('.');
        auto n = IniParseNumber(text.substr(0, dot));
        // Parts that are not numbers or lie outside 0..65535 become 0, so "1.x.70000" gives
        // 1.0.0.0.
        parts[i] = (n && *n >= 0 && *n <= 65535) ? static_cast<int>(*n) : 0;
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    VersionInfo v;
    v.major = parts[0];
    v.minor = parts[1];
    v.release = parts[2];
    v.build = parts[3];
    return v;
}

VersionInfo BuildVersion() {
    VersionInfo v = ParseVersion(MZT_VERSION);
#ifndef NDEBUG
    v.debug = true;
#endif
    return v;
}

}  // namespace mzt::shell
