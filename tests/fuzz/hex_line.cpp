// Arbitrary text as an Intel HEX line: decoding must not crash, and a line
// that decodes must encode back to the same record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/IntelHex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mzt::link;
    const std::string line(reinterpret_cast<const char*>(data), size);
    const HexRecord rec = HexRecordDecode(line);
    if (rec.error == kHexOk) {
        if (rec.count < 0 || rec.rest.size() != static_cast<size_t>(rec.count) + 1) {
            __builtin_trap();
        }
        const std::string again =
            HexRecordEncode(static_cast<uint32_t>(rec.address), rec.type,
                            rec.rest.substr(0, static_cast<size_t>(rec.count)));
        const HexRecord back = HexRecordDecode(again);
        if (back.error != kHexOk || back.rest != rec.rest || back.address != rec.address) {
            __builtin_trap();
        }
    } else if (rec.count != -1 || rec.address != -1 || rec.type != -1) {
        __builtin_trap();
    }
    return 0;
}
