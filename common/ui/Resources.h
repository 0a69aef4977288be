// Registers the program's built-in resources (resources/mzt.qrc). The
// resources live in a static library, so they must be pulled in explicitly;
// every function here that reads a resource calls this first, and it may be
// called any number of times.
#pragma once

namespace mzt::common {

void EnsureResources();

}  // namespace mzt::common
