// What is fixed when the program is built: the user level and the version.
#pragma once

#include <string>
#include <string_view>

#include "shell/Settings.h"

#ifndef MZT_USER_LEVEL
#define MZT_USER_LEVEL 0
#endif

namespace mzt::shell {

// The user level of this build (0 "DVD" in the delivered program).
inline constexpr int kUserLevel = MZT_USER_LEVEL;

// "major.minor.release.build" with missing parts 0; a part that is not a
// number counts as 0.
VersionInfo ParseVersion(std::string_view text);

// This build's version (from the project version), with the debug flag set
// in builds without NDEBUG.
VersionInfo BuildVersion();

// The git commit this build was made from (twelve hexadecimal digits, with
// "-dirty" when files differed from it), or "unknown" for a build outside a
// git checkout. Written at build time.
std::string_view BuildCommit();

// The line a program prints for --version: its name, the version of the
// build and the commit, e.g. "mzt-cli 0.1.0 (commit 0123456789ab)".
std::string VersionLine(std::string_view program);

}  // namespace mzt::shell
