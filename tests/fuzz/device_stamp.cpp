// Formats arbitrary device stamps with every option and offset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/Format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    // The first four bytes form a little-endian offset, read as signed so negative offsets are
    // tried as well.
    const int32_t offset = static_cast<int32_t>(
        static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
        (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24));
    const uint8_t flags = data[4];
    const std::string stamp(reinterpret_cast<const char*>(data) + 5, size - 5);

    mzt::common::StampTextOptions options;
    options.weekday = (flags & 1) != 0;
    options.separator = (flags & 2) != 0 ? 'T' : ' ';
    options.invalidForm = (flags & 4) != 0;
    options.summerMark = (flags & 8) != 0;
    options.starMark = (flags & 16) != 0;
    const std::string text = mzt::common::DeviceStampText(stamp, offset, options);

    // Any stamp shorter than 8 bytes must format as "?".
    if (stamp.size() < 8) {
        if (text != "?") {
            std::abort();
        }
        return 0;
    }
    // The date and time part is always 19 characters.
    if (text.size() < 19 || text.size() > 19 + 6 + 2) {
        std::abort();
    }
    // A valid stamp shifted and shifted back is the same stamp.
    if (mzt::common::StampFieldsValid(stamp)) {
        const std::string moved = mzt::common::ShiftStamp(stamp, offset);
        // If the shift leaves the stamp unchanged, no round trip is required; otherwise shifting
        // back must restore it.
        if (moved != stamp && mzt::common::ShiftStamp(moved, -offset) != stamp) {
            std::abort();
        }
        if (!mzt::common::StampFieldsValid(moved)) {
            std::abort();
        }
    }
    return 0;
}
