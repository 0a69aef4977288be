// What is fixed when the program is built: the user level and the version.
#pragma once

#include <string>
#include <string_view>

#include "common/Version.h"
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

// The commit and the --version line are the same for every program.
using common::BuildCommit;
using common::VersionLine;

}  // namespace mzt::shell
