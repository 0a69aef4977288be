// Transactions over the simulated controller: the engine and the simulator
// without a wire, and the time a USB link would take under the wire model
// (reported as virtual milliseconds per transaction).
#include <benchmark/benchmark.h>

#include "link/Odi.h"
#include "link/Payload.h"
#include "sim/SimTransport.h"

namespace {

using mzt::sim::Simulator;

struct Link {
    explicit Link(mzt::sim::SimWireModel wire = {}) : odi(&sim.Transport()) {
        sim.Virtual()->AdvanceMs(1000);
        sim.Transport().SetWireModel(wire);
        odi.OdiInit(500);
        odi.OdiOpen(mzt::sim::kSimBridgeSerial);
        odi.SetConnected(true);
    }
    Simulator sim{Simulator::Time::kVirtual};
    mzt::link::Odi odi;
};

void BM_SimStatusPoll(benchmark::State& state) {
    Link link;
    for (auto _ : state) {
        benchmark::DoNotOptimize(link.odi.OdiTransact(0xC0, 0x005C, {}));
    }
    link.sim.Device().ClearLog();
}
BENCHMARK(BM_SimStatusPoll);

// A full limitator list; the argument caps the channels per answer.
void BM_SimLimitatorList(benchmark::State& state) {
    Link link;
    link.sim.Transport().Faults().maxListChannels = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        for (uint32_t first = 0; first < 16;) {
            mzt::link::Bytes req;
            mzt::link::PlPutWord(req, first);
            const auto answer = link.odi.OdiTransact(0x12, 0x0000, req);
            const size_t got = (answer.size() - 9) / 83;
            first += static_cast<uint32_t>(got == 0 ? 16 : got);
        }
        link.sim.Device().ClearLog();
    }
}
BENCHMARK(BM_SimLimitatorList)->Arg(0)->Arg(4)->Arg(1);

// Virtual time per transaction on a 1 MBaud-class wire with 1 ms turnaround.
void BM_SimWireTimedStatus(benchmark::State& state) {
    Link link({100000, 1});
    const uint64_t start = link.sim.Clock().NowMs();
    int64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(link.odi.OdiTransact(0xC0, 0x005C, {}));
        ++n;
    }
    link.sim.Device().ClearLog();
    state.counters["virtual_ms_per_tx"] =
        static_cast<double>(link.sim.Clock().NowMs() - start) / static_cast<double>(n ? n : 1);
}
BENCHMARK(BM_SimWireTimedStatus);

}  // namespace
