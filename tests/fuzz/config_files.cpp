// Feeds arbitrary text to the readers of the configuration files whose
// content goes to a device (limitators, multiplexer, logger configuration,
// Ethernet configuration): none may crash, and a refused file yields no
// write plan at all. The first byte picks the reader and the device limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/TaggedFile.h"
#include "ethernet/NetConfigLoad.h"
#include "limits/LimitLogic.h"
#include "sdcard/LoggerConfig.h"

namespace {

template <class F>
void CheckChannels(const F& file, uint32_t deviceChannels) {
    if (!file.Ok() && !file.channels.empty()) {
        std::abort();
    }
    for (const auto& [index, channel] : file.channels) {
        if (index < 0 || static_cast<uint32_t>(index) >= deviceChannels ||
            channel.label.size() > mzt::link::kChannelLabelWidth) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t pick = data[0];
    const std::vector<std::string> lines = mzt::common::SplitLines(
        std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const uint32_t limit = pick >> 2;  // 0..63
    switch (pick & 3) {
        case 0: {
            const uint32_t channels = limit % 17;
            // A good channel line first, so that a file refused further on
            // has channels it must not hand out.
            std::vector<std::string> headed{
                "FileType=<QMT_LimitatorsConfiguration>", "count=<2>",
                "index=<0> typ=<1> src=<401A0030> limitA=<1> hystA=<1> limitB=<0> hystB=<0> "
                "max=<100> inc=<10> dec=<10> label=<A>"};
            headed.insert(headed.end(), lines.begin(), lines.end());
            CheckChannels(mzt::limits::ReadLimitatorsFile(headed, channels), channels);
            CheckChannels(mzt::limits::ReadLimitatorsFile(lines, channels), channels);
            break;
        }
        case 1: {
            const uint32_t channels = limit % 17;
            std::vector<std::string> headed{
                "FileType=<QMT_LMultiplexerConfiguration>", "count=<2>",
                "index=<0> typ=<1> prio=<1> rel=<0> relT1=<10> relT2=<50> relCnt=<0> label=<A>"};
            headed.insert(headed.end(), lines.begin(), lines.end());
            CheckChannels(mzt::limits::ReadMultiplexerFile(headed, channels), channels);
            break;
        }
        case 2: {
            std::vector<std::string> headed{"FileType=<QMT_LoggerConfiguration>",
                                            "Code=<401A0030> Target=<1>"};
            headed.insert(headed.end(), lines.begin(), lines.end());
            const mzt::sdcard::LoggerConfigFile f =
                mzt::sdcard::ReadLoggerConfigFile(headed, limit);
            if ((!f.Ok() && !f.entries.empty()) || f.entries.size() > limit) {
                std::abort();
            }
            for (const mzt::sdcard::LoggerEntry& e : f.entries) {
                if (e.track > 1) {
                    std::abort();
                }
            }
            break;
        }
        default: {
            std::vector<std::string> headed{"FileType=<QMT_EthernetConfig>"};
            headed.insert(headed.end(), lines.begin(), lines.end());
            const mzt::ethernet::NetConfigFile f = mzt::ethernet::ReadNetConfigFile(headed);
            std::string record(mzt::ethernet::ENET_DATA::kSize, '\0');
            record[mzt::link::kNetCfgNameCapacityAt] = static_cast<char>(limit % 20);
            const mzt::ethernet::NetConfigPlan plan = mzt::ethernet::PlanNetConfig(
                f, record, {1, 0, 0}, mzt::ethernet::DefaultScrambleKey(), [](uint16_t) {
                    return std::optional<std::pair<int32_t, int32_t>>({0, 1});
                });
            // A refused file plans no change; a planned record keeps its size.
            if (plan.record.size() != mzt::ethernet::ENET_DATA::kSize ||
                (!plan.Ok() && !mzt::ethernet::NetConfigChanges(plan).empty())) {
                std::abort();
            }
            break;
        }
    }
    return 0;
}
