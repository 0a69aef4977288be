/*
 * Turns the errno of a failed port or bridge open into one sentence for the user. The wording is
 * chosen by errno value, and permission errors get the usermod command for the given group. Other
 * errors use the generic error category's message text.
 */
#include "link/transports/PortTrouble.h"

#include <cerrno>
#include <system_error>

namespace mzt::link {

std::string SystemErrorText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::string PortTrouble(std::string_view what, int err, std::string_view group) {
    const std::string name(what);
    switch (err) {
        case ENOENT:
            return name + " does not exist";
        case EACCES:
        case EPERM:
            return "cannot open " + name + ": " + SystemErrorText(err) + "; join the group " +
                   std::string(group) + " (sudo usermod -aG " + std::string(group) +
                   " $USER) and log in again";
        case EBUSY:
        case EAGAIN:
            return "cannot open " + name + ": it is in use by another program";
        case ENOTTY:
            return "cannot open " + name + ": it is no serial port";
        default:
            // Any errno not matched above, for example EIO, falls back to the system's own text.
            return "cannot open " + name + ": " + SystemErrorText(err);
    }
}

}  // namespace mzt::link
