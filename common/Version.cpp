/*
 * Builds the --version line from the program name, MZT_VERSION (0.0.0 when the build defines none)
 * and BuildCommit().
 */
#include "common/Version.h"

#ifndef MZT_VERSION
#define MZT_VERSION "0.0.0"
#endif

namespace mzt::common {

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + MZT_VERSION + " (commit " + std::string(BuildCommit()) +
           ")";
}

}  // namespace mzt::common
