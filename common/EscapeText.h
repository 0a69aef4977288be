// Device texts written where a line stands for one value (mzt-cli output,
// the log file): a byte below 0x20 or 0x7F would end the line early or
// reach the terminal as a control sequence, so it is written as \xNN (two
// uppercase hexadecimal digits) and a backslash as \\, which keeps the
// form reversible. Every other byte, 8-bit ones included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace mzt::common {

std::string EscapeDeviceText(std::string_view text);

// Only the control bytes (below 0x20 and 0x7F) as \xNN; backslashes stay.
// For whole lines made of the program's own texts and device texts that
// went through EscapeDeviceText, which it leaves unchanged.
std::string EscapeControlBytes(std::string_view text);

}  // namespace mzt::common
