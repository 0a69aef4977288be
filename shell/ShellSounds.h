// Indices of the sounds that the shell's logs, menus and dialogs play. The
// sound table itself (38 sounds) belongs to the sound module; these are its
// indices for the few the shell names.
#pragma once

namespace mzt::shell {

inline constexpr int SND_DOI = 3;
inline constexpr int SND_GLUCK = 6;
inline constexpr int SND_KEY = 8;
inline constexpr int SND_KNISTER = 9;
inline constexpr int SND_DIDA = 19;

}  // namespace mzt::shell
