// One refresh of the I/O cards page (the diagnostic block and sixteen slot
// records) and of the errors page (status, change marker, then a plain
// fill, or a full and a plain fill when an entry changed) over the
// simulator's wire model in real time, at 1 ms and at 16 ms turnaround.
// Prints the transactions and the wall time per refresh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "link/Odi.h"
#include "pages/ErrorsPage.h"
#include "pages/IoCardsPage.h"
#include "shell/Settings.h"
#include "shell/Shell.h"
#include "sim/SimController.h"
#include "sim/SimErrors.h"
#include "sim/SimTransport.h"

namespace {

class RealServices : public mzt::shell::ShellServices {
  public:
    uint64_t NowMs() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    void WaitMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void PlaySound(int) override {}
    void PlaySoundThrottled(int) override {}
};

struct Rig {
    explicit Rig(uint32_t turnaroundMs) : odi(&sim.Transport()) {
        sim.Clock().SleepMs(mzt::sim::SimController::kBootSilentMs + 50);
        sim.Transport().SetWireModel({0, turnaroundMs});
        odi.OdiInit(500);
        odi.OdiOpen(mzt::sim::kSimBridgeSerial);
        odi.SetConnected(true);
        shell =
            std::make_unique<mzt::shell::Shell>(odi, services, mzt::shell::Settings{}, 0, false);
    }
    mzt::sim::Simulator sim{mzt::sim::Simulator::Time::kReal};
    mzt::link::Odi odi;
    RealServices services;
    std::unique_ptr<mzt::shell::Shell> shell;
};

template <class Refresh>
void Measure(benchmark::State& state, Rig& rig, Refresh refresh) {
    size_t transactions = 0;
    double wallS = 0;
    uint64_t refreshes = 0;
    for (auto _ : state) {
        const size_t before = rig.sim.Device().Log().size();
        const auto t0 = std::chrono::steady_clock::now();
        refresh();
        wallS += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        transactions += rig.sim.Device().Log().size() - before;
        ++refreshes;
    }
    if (!rig.odi.Connected()) {
        state.SkipWithError("link lost");
        return;
    }
    state.counters["transactions_per_refresh"] =
        static_cast<double>(transactions) / static_cast<double>(refreshes);
    state.counters["ms_per_refresh"] = wallS * 1000.0 / static_cast<double>(refreshes);
}

void BM_IoCardsRefresh(benchmark::State& state) {
    Rig rig(static_cast<uint32_t>(state.range(0)));
    mzt::pages::IoCardsPage page(*rig.shell, {});
    page.Enter();
    Measure(state, rig, [&page] { page.Refresh(); });
}
BENCHMARK(BM_IoCardsRefresh)->Arg(1)->Arg(16)->Iterations(10)->Unit(benchmark::kMillisecond);

// range(1): 0 nothing changed, 1 one entry changed before each refresh.
void BM_ErrorsRefresh(benchmark::State& state) {
    Rig rig(static_cast<uint32_t>(state.range(0)));
    mzt::pages::ErrorsPage page(*rig.shell);
    page.FullFill();
    const bool change = state.range(1) != 0;
    bool raised = false;
    Measure(state, rig, [&] {
        if (change) {
            raised = !raised;
            raised ? rig.sim.Device().Errors().Raise(2200) : rig.sim.Device().Errors().Clear(2200);
        }
        page.Refresh();
    });
}
BENCHMARK(BM_ErrorsRefresh)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
