// The fields of the device's system status record that the shell shows:
// error box, status lamp, tab colours, times, temperatures and the timing
// display. Filled from the status record by whoever reads it.
#pragma once

#include <cstdint>

namespace mzt::shell {

struct StatusView {
    int32_t errorCode = 0;       // signed 16-bit on the wire
    int32_t systemState = 0;     // signed 16-bit on the wire
    int32_t lamp = 0;            // signed 8-bit: below 0 red, 0 yellow, above 0 green
    uint32_t operatingTime = 0;  // seconds
    uint32_t upTime = 0;         // seconds
    uint16_t loopTime = 0;       // TLoop, ms
    uint16_t t1000 = 0;          // ms
    uint16_t t100 = 0;           // ms
    uint16_t t50 = 0;            // ms
    uint16_t t10 = 0;            // microseconds
    int16_t temperature0 = 0;    // tenths of a degree Celsius
    int16_t temperature1 = 0;
    // Module state bytes: bit 1 (0x02) = module present.
    uint8_t ioCardState = 0;    // 4th of the first twelve
    uint8_t fieldbusState = 0;  // 10th of the first twelve
    uint8_t sdCardState = 0;
    uint8_t commSubState = 0;  // communication sub-module
    uint8_t dgrtState = 0;
    uint8_t limitatorState = 0;
    uint8_t multiplexerState = 0;
};

}  // namespace mzt::shell
