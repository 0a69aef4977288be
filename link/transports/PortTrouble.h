// Why a port or a bridge could not be opened, in a sentence for the user:
// the system's reason, and where the reason is a missing permission the
// group to join (the usual first problem on a new PC).
#pragma once

#include <string>
#include <string_view>

namespace mzt::link {

// The groups that give access: serial ports and the USB bridge itself.
inline constexpr std::string_view kSerialGroup = "dialout";
inline constexpr std::string_view kUsbGroup = "plugdev";

// `what` names the port ("/dev/ttyUSB0", "the USB bridge on bus 1 device 5"),
// `err` is the errno of the failure and `group` the group that gives access.
//   ENOENT          "<what> does not exist"
//   EACCES, EPERM   "cannot open <what>: Permission denied; join the group
//                   <group> (sudo usermod -aG <group> $USER) and log in again"
//   EBUSY, EAGAIN   "cannot open <what>: it is in use by another program"
//   ENOTTY          "cannot open <what>: it is no serial port"
//   any other       "cannot open <what>: " + the system's text
std::string PortTrouble(std::string_view what, int err, std::string_view group);

// The system's text for an errno value ("Permission denied").
std::string SystemErrorText(int err);

}  // namespace mzt::link
