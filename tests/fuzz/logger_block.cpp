// Decodes arbitrary logger blocks with any configuration size and builds
// their data lines; reads arbitrary text back as a logger recording.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdcard/Logger.h"
#include "sdcard/LoggerChartData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte is the record size limit (0..255); its low two bits also set the LoggerLines
    // options below.
    const uint32_t maxEntries = data[0];
    const std::string block(reinterpret_cast<const char*>(data) + 1, size - 1);
    const mzt::sdcard::LoggerBlock b = mzt::sdcard::DecodeLoggerBlock(block, maxEntries);
    size_t used = 0;
    for (const mzt::sdcard::LoggerRecord& r : b.records) {
        // Every record taken lies inside the block and has its samples.
        if (r.cnt == 0 || r.cnt > maxEntries || r.samples.size() != r.cnt) {
            std::abort();
        }
        // Adds each taken record's head plus its samples; the total must fit inside the block.
        used += mzt::sdcard::kLoggerRecordHead + mzt::sdcard::kLoggerSampleSize * r.cnt;
    }
    if (used > block.size()) {
        std::abort();
    }
    mzt::sdcard::LoggerLines lines({}, (data[0] & 1) != 0, 0, (data[0] & 2) != 0);
    for (const mzt::sdcard::LoggerRecord& r : b.records) {
        lines.Line(r);
    }

    std::vector<std::string> text = {"FileType=<QMT_LoggerData>"};
    std::string line;
    // Splits the block at each newline without stripping carriage returns. The last piece is kept
    // even when empty.
    for (char c : block) {
        if (c == '\n') {
            text.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    text.push_back(line);
    const auto rec = mzt::sdcard::ParseLoggerRecording(text);
    if (rec) {
        for (const mzt::sdcard::LoggerSeries& s : rec->series) {
            if (s.x.size() != s.y.size()) {
                std::abort();
            }
            std::vector<double> tx, ty;
            // Thins each series to 16 points over a wide range; this only has to not crash.
            mzt::sdcard::ThinSeries(s.x, s.y, 0, 1e9, 16, tx, ty);
        }
    }
    return 0;
}
