// Start-up helpers of the shell: placing the main window, cleaning the
// Temp folder and choosing how the link reaches the controller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/Settings.h"

namespace mzt::shell {

// The window's left (or top) edge from the stored position: the position,
// unless it is negative or not less than the desktop's size, in which case
// the window is centred ((screen - window) / 2, rounded towards zero).
int WindowOrigin(int stored, int windowSize, int screenSize);

// The file masks cleaned from the Temp folder at start.
inline constexpr std::array<std::string_view, 5> kTempMasks = {".hex", ".bin", ".txt", ".log",
                                                               ".mcp"};
// The most files of one mask that are deleted; with more, none of them is.
inline constexpr size_t kTempCleanLimit = 20;

// For each mask, lists the matching files (the name ends with the mask's
// extension, letter case ignored) in `folder` and all its sub-folders and
// deletes them when there are at most kTempCleanLimit. Returns how many
// files were deleted. A missing folder or a file that cannot be deleted is
// no error.
size_t CleanTempFolder(const std::string& folder);

// How the link reaches the controller, from [Config] Transport and Baud and
// the program options --simulate and --port.
struct LinkChoice {
    bool simulate = false;  // the built-in simulated controller
    // Otherwise the backend to make ("auto", "tty", "ftdi"; "auto" stands in
    // when that one cannot be made), at `baud`, listing `ports` besides the
    // ports it finds.
    std::string kind = "auto";
    uint32_t baud = 9600;
    std::vector<std::string> ports;
    // The certificates tls:// ports are checked against; empty = the system's.
    std::string caFile;
    // Why a port was left out (a network port that does not parse), one
    // text per port, for the log and the user.
    std::vector<std::string> refused;
};
// --simulate or Transport=sim: the simulator. The ports are those given with
// --port, then [Config] Port when it is not among them; a network port that
// does not parse is refused. Ports given make Transport=ftdi "auto" (serial
// ports first, then the USB bridge). Baud applies to serial ports, the USB
// bridge and RFC 2217 servers. `caFile` (--ca) goes before [Config] CaFile.
LinkChoice ChooseLink(const Settings& settings, bool simulate,
                      const std::vector<std::string>& ports, const std::string& caFile = {});

}  // namespace mzt::shell
