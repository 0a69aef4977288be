// A generated signal catalogue the size of a full device catalogue: 2,271
// entries (873 S32, 580 U32, 515 S16, 303 U16), the last 176 of them sinks,
// with two codes given twice. Every 50th label contains "Freq" in some
// letter case. Used for the loader's counts and for lookup and filter cost.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mzt::test {

struct SignalFixture {
    static constexpr int kEntries = 2271;
    static constexpr int kS32 = 873;
    static constexpr int kU32 = 580;
    static constexpr int kS16 = 515;
    static constexpr int kU16 = 303;
    static constexpr int kSinks = 176;
    static constexpr int kFreqLabels = (kEntries + 49) / 50;

    // Code of entry i; entries 1001 and 2201 repeat the codes of 1000 and
    // 2200 (a source and a sink).
    static uint32_t Code(int i) {
        if (i == 1001 || i == 2201) {
            return Code(i - 1);
        }
        const bool sink = i >= kEntries - kSinks;
        return (sink ? 0x10010000u : 0x40000000u) + static_cast<uint32_t>(i) * 0x10u;
    }

    // Types are spread over the list so that every part of it, the sinks
    // included, holds all four; the totals are exact.
    static const char* Type(int i) { return Types()[static_cast<size_t>(i)]; }

    static std::string Label(int i) {
        static const char* const kFreq[] = {"Freq", "FREQ", "freq", "fReQ"};
        char label[48];
        if (i % 50 == 0) {
            std::snprintf(label, sizeof label, "Mod%02d.%s_%04d", i % 37, kFreq[(i / 50) % 4], i);
        } else {
            std::snprintf(label, sizeof label, "Mod%02d.Value_%04d", i % 37, i);
        }
        return label;
    }

    static std::string Text() {
        std::string text = "FileType=<QMT_SignalSourceDefinition>  // generated\r\n";
        for (int i = 0; i < kEntries; ++i) {
            if (i % 100 == 0) {
                text += "// Section " + std::to_string(i / 100) + "\r\n";
            }
            char line[256];
            std::snprintf(line, sizeof line,
                          "Code=<%08X> Label=<%s>  Description=<Beschreibung %d>   Unit=<%s> "
                          "Type=<%s>\r\n",
                          static_cast<unsigned>(Code(i)), Label(i).c_str(), i,
                          i % 3 == 0 ? "Hz" : "", Type(i));
            text += line;
        }
        return text;
    }

  private:
    static const std::vector<const char*>& Types() {
        static const std::vector<const char*> types = [] {
            static const char* const kNames[] = {"S32", "U32", "S16", "U16"};
            static const int kCounts[] = {kS32, kU32, kS16, kU16};
            std::vector<const char*> out;
            int taken[4] = {0, 0, 0, 0};
            for (int j = 0; j < kEntries; ++j) {
                // The type furthest behind its share of the first j+1 entries.
                int best = 0;
                int64_t bestLag = INT64_MIN;
                for (int t = 0; t < 4; ++t) {
                    const int64_t lag =
                        int64_t{kCounts[t]} * (j + 1) - int64_t{taken[t]} * kEntries;
                    if (lag > bestLag) {
                        bestLag = lag;
                        best = t;
                    }
                }
                ++taken[best];
                out.push_back(kNames[best]);
            }
            return out;
        }();
        return types;
    }
};

}  // namespace mzt::test
