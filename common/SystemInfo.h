// The operating system description and the user name written to the log at
// start-up.
#pragma once

#include <string>
#include <string_view>

namespace mzt::common {

// Built from the contents of an os-release file and the kernel's release and
// machine names: "Debian GNU/Linux 12 (bookworm) Build:6.1.0-18-amd64, 64-bit".
// "Unknown OS version" when nothing is known.
std::string SystemDescriptionFrom(std::string_view osRelease, std::string_view kernelRelease,
                                  std::string_view machine);

// The description of the running system (os-release at `osReleasePath`,
// falling back to /usr/lib/os-release for the default path, and uname).
std::string SystemDescription(const std::string& osReleasePath = "/etc/os-release");

// The user's name for the start-up log: the USER environment value as
// given (`userVariable`, the caller's getenv("USER")), or, when that is unset or
// empty, the name of the process's account in the account database; empty
// when neither is known.
std::string UserName(const char* userVariable);

}  // namespace mzt::common
