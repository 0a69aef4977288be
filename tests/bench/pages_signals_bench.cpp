// Cost of the signal catalogue on a full-size catalogue (2,271 entries):
// loading it, the chooser filter the logger and limitator pages apply on
// every keystroke of the search text, look-up by code, and the chooser texts.
// Also the source list read at every page entry.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "link/Signals.h"
#include "tests/support/SignalFixture.h"

using namespace mzt::pages;
using mzt::test::SignalFixture;

namespace {

const std::string& FixtureText() {
    static const std::string text = SignalFixture::Text();
    return text;
}

const std::vector<SignalEntry>& FixtureEntries() {
    static const std::vector<SignalEntry> entries = LoadSignalCatalogueText(FixtureText());
    return entries;
}

void BM_CatalogueLoad(benchmark::State& state) {
    const std::string& text = FixtureText();
    for (auto _ : state) {
        std::vector<SignalEntry> entries = LoadSignalCatalogueText(text);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * SignalFixture::kEntries);
}
BENCHMARK(BM_CatalogueLoad)->Unit(benchmark::kMillisecond);

void BM_CatalogueLoadBuiltin(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<SignalEntry> entries = LoadSignalCatalogue();
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_CatalogueLoadBuiltin)->Unit(benchmark::kMicrosecond);

// Filter arguments: 0 all sources, 1 sinks only, 2 sources with a search
// text, 3 16-bit sources with a search text that matches nothing.
void BM_CatalogueFilter(benchmark::State& state) {
    const std::vector<SignalEntry>& entries = FixtureEntries();
    struct Args {
        bool sources, sinks, want16, want32;
        const char* search;
    };
    static const Args kArgs[] = {{true, false, true, true, ""},
                                 {false, true, true, true, ""},
                                 {true, false, true, true, "freq"},
                                 {true, false, true, false, "nothing"}};
    const Args& a = kArgs[state.range(0)];
    size_t kept = 0;
    for (auto _ : state) {
        std::vector<SignalEntry> out =
            FilterSignals(entries, a.sources, a.sinks, a.want16, a.want32, a.search);
        kept = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_CatalogueFilter)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_CatalogueChooserTexts(benchmark::State& state) {
    const std::vector<SignalEntry>& entries = FixtureEntries();
    for (auto _ : state) {
        std::vector<std::string> texts = SignalChooserTexts(entries, true);
        benchmark::DoNotOptimize(texts.data());
    }
}
BENCHMARK(BM_CatalogueChooserTexts)->Unit(benchmark::kMicrosecond);

// Look-up by code: the first entry, one in the middle, the last one and a
// code that is not there (a full pass).
void BM_CatalogueLookup(benchmark::State& state) {
    const std::vector<SignalEntry>& entries = FixtureEntries();
    static const uint32_t kCodes[] = {SignalFixture::Code(0), SignalFixture::Code(1135),
                                      SignalFixture::Code(SignalFixture::kEntries - 1), 0x7FFFFFFF};
    const uint32_t code = kCodes[state.range(0)];
    for (auto _ : state) {
        const SignalEntry* e = FindSignal(entries, code);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_CatalogueLookup)->DenseRange(0, 3);

void BM_SourceListLoad(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> labels = LoadSources(1, {"[401A0046]", "[401A0047]"}, true);
        benchmark::DoNotOptimize(labels.data());
    }
}
BENCHMARK(BM_SourceListLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
