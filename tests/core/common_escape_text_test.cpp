// Device texts shaped to stay on their line.
#include <gtest/gtest.h>

#include <string>

#include "common/EscapeText.h"

namespace {

using mzt::common::EscapeControlBytes;
using mzt::common::EscapeDeviceText;

TEST(EscapeText, ControlBytesAndBackslashesAreWrittenSoThatTheTextStaysOnOneLine) {
    struct Case {
        std::string text;
        std::string device;   // EscapeDeviceText
        std::string control;  // EscapeControlBytes
    };
    const Case cases[] = {
        {"", "", ""},
        {"Clock.UtcDifference", "Clock.UtcDifference", "Clock.UtcDifference"},
        {"UTC>\nvalue=<999", "UTC>\\x0Avalue=<999", "UTC>\\x0Avalue=<999"},
        {std::string("\x00\x01\x1F ~\x7F", 6), "\\x00\\x01\\x1F ~\\x7F", "\\x00\\x01\\x1F ~\\x7F"},
        {"\x1B[2J\r\t", "\\x1B[2J\\x0D\\x09", "\\x1B[2J\\x0D\\x09"},
        // A backslash is doubled in a device text, so that a literal "\x41"
        // cannot pass for an escaped byte; lines of the program keep theirs.
        {"a\\x41\\", "a\\\\x41\\\\", "a\\x41\\"},
        // 8-bit bytes (Windows-1252 texts) stay as they are.
        {"\xB0"
         "C \xE4\x80\xFF",
         "\xB0"
         "C \xE4\x80\xFF",
         "\xB0"
         "C \xE4\x80\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(EscapeDeviceText(c.text), c.device);
        EXPECT_EQ(EscapeControlBytes(c.text), c.control);
        // Shaping a shaped device text for a log line changes nothing.
        EXPECT_EQ(EscapeControlBytes(EscapeDeviceText(c.text)), EscapeDeviceText(c.text));
    }
}

}  // namespace
