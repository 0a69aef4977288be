// Start-up helpers of the shell: placing the main window and cleaning the
// Temp folder.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace mzt::shell
