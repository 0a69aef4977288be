// Walks arbitrary lines with NextPair and FindValue, and checks that written
// pairs read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/TaggedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // NextPair always consumes something, and the pairs found by walking the
    // line agree with FindValue for the first occurrence of each key.
    std::string rest = input;
    std::string key;
    std::string value;
    std::string firstKey;
    std::string firstValue;
    bool first = true;
    while (!rest.empty()) {
        const size_t before = rest.size();
        mzt::common::NextPair(rest, key, value);
        if (rest.size() >= before) {
            std::abort();
        }
        if (first) {
            firstKey = key;
            firstValue = value;
            first = false;
        }
    }
    if (!first && firstKey.find(' ') == std::string::npos &&
        mzt::common::FindValue(firstKey, input) != firstValue) {
        std::abort();
    }

    // Every value written by the writer reads back, on one line.
    const size_t split = size / 2;
    const std::string written = input.substr(0, split);
    const std::string line =
        mzt::common::LineBuilder().Add("Key", written).Add("Next", "tail").Text();
    if (line.find_first_of("\r\n") != std::string::npos ||
        mzt::common::FindValue("KEY", line) != written) {
        std::abort();
    }
    if (mzt::common::FindValue("NEXT", line) != "tail") {
        std::abort();
    }

    std::vector<std::string> lines = mzt::common::SplitLines(input);
    mzt::common::StripComments(lines);
    (void)mzt::common::HasFileType(input, "QMT_EthernetConfig");
    (void)mzt::common::ParseHex(input);
    (void)mzt::common::ParseDec(input);
    return 0;
}
