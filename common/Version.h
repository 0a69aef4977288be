// The version of this build and the commit it was made from, as every
// program of the project prints them.
#pragma once

#include <string>
#include <string_view>

namespace mzt::common {

// The git commit this build was made from (twelve hexadecimal digits, with
// "-dirty" when files differed from it), or "unknown" for a build outside a
// git checkout. Written at build time.
std::string_view BuildCommit();

// The line a program prints for --version: its name, the version of the
// build and the commit, e.g. "mzt-cli 0.1.0 (commit 0123456789ab)".
std::string VersionLine(std::string_view program);

}  // namespace mzt::common
