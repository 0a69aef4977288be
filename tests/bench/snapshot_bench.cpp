// One snapshot of the simulated controller over a wire with 1 ms turnaround:
// the transactions it takes, the bytes on the wire, the link time it took
// (virtual) and its ratio to the ideal link time (every transaction's
// turnaround plus its bytes at the wire's rate, nothing waited beyond).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ethernet/NetConfig.h"
#include "link/Odi.h"
#include "sim/SimTransport.h"
#include "snapshot/Snapshot.h"

namespace {

using mzt::sim::Simulator;

// Counts the bytes the PC writes and reads.
class Counting : public mzt::link::Transport {
  public:
    // Every call is forwarded to the wrapped transport, which must outlive this object; only Read
    // and Write add to bytes.
    explicit Counting(mzt::link::Transport& t) : t_(t) {}
    std::vector<mzt::link::BridgeInfo> List() override { return t_.List(); }
    int Open(const std::string& serial, uint32_t r, uint32_t w) override {
        return t_.Open(serial, r, w);
    }
    void Close() override { t_.Close(); }
    bool IsOpen() const override { return t_.IsOpen(); }
    int Read(uint8_t* buf, size_t n, size_t& got) override {
        const int r = t_.Read(buf, n, got);
        // Adds got, the count that actually arrived, not n, whatever result r reports, so a short
        // or empty read adds only what came.
        bytes += got;
        return r;
    }
    int Write(const uint8_t* buf, size_t n, size_t& written) override {
        const int r = t_.Write(buf, n, written);
        bytes += written;
        return r;
    }
    int Purge(bool rx, bool tx) override { return t_.Purge(rx, tx); }
    int QueueStatus(uint32_t& waiting) override { return t_.QueueStatus(waiting); }
    // A running total over the whole benchmark; each iteration takes the difference from its start
    // value.
    uint64_t bytes = 0;

  private:
    mzt::link::Transport& t_;
};

void BM_SnapshotSave(benchmark::State& state) {
    constexpr uint32_t kBytesPerSecond = 100000;
    constexpr uint32_t kTurnaroundMs = 1;
    Simulator sim{Simulator::Time::kVirtual};
    sim.Virtual()->AdvanceMs(1000);
    sim.Transport().SetWireModel({kBytesPerSecond, kTurnaroundMs});
    Counting counting(sim.Transport());
    mzt::link::Odi odi(&counting);
    // The link takes its ticks from the simulator's clock, the same clock linkMs is measured on,
    // cut to 32 bits.
    odi.SetTickSource([&sim] { return static_cast<uint32_t>(sim.Clock().NowMs()); });
    odi.OdiInit(500);
    odi.OdiOpen(mzt::sim::kSimBridgeSerial);
    odi.SetConnected(true);
    // The process id in the folder name keeps two runs at once from sharing one folder.
    const std::string parent = (std::filesystem::temp_directory_path() /
                                ("mzt_snapshot_bench_" + std::to_string(::getpid())))
                                   .string();
    const auto catalogue = mzt::pages::LoadSignalCatalogue();
    const mzt::ethernet::ScrambleKey key = mzt::ethernet::DefaultScrambleKey();
    uint64_t transactions = 0;
    uint64_t bytes = 0;
    uint64_t linkMs = 0;
    int64_t snapshots = 0;
    mzt::common::DateTime at{2026, 1, 1, 0, 0, 0};
    for (auto _ : state) {
        // These three start values give the per-snapshot differences for transactions, bytes and
        // link time.
        const uint64_t logged = sim.Device().Logged();
        const uint64_t bytesBefore = counting.bytes;
        const uint64_t startMs = sim.Clock().NowMs();
        mzt::sdcard::CardJob job;
        const mzt::snapshot::DeviceRead read = mzt::snapshot::ReadDeviceState(odi, 0, job);
        // Only the device read is timed; the save below writes to disk and takes no virtual time.
        linkMs += sim.Clock().NowMs() - startMs;
        if (!read.Ok()) {
            state.SkipWithError(("cannot read " + read.failed).c_str());
            break;
        }
        // Seconds and minutes follow the snapshot count, so snapshot 61 is stamped minute 1,
        // second 1; the first 3600 stamps are distinct, later ones repeat.
        at.second = static_cast<int>(snapshots % 60);
        at.minute = static_cast<int>(snapshots / 60 % 60);
        const mzt::snapshot::SaveResult saved =
            mzt::snapshot::SaveSnapshot(parent, mzt::snapshot::FilesOf(read.state, key, catalogue),
                                        mzt::snapshot::ManifestFor(read.state, 0, "bench"), at);
        if (!saved.error.empty()) {
            state.SkipWithError(saved.error.c_str());
            break;
        }
        transactions += sim.Device().Logged() - logged;
        bytes += counting.bytes - bytesBefore;
        ++snapshots;
        // The log is cleared only after its count is taken, so the next iteration starts from an
        // empty log.
        sim.Device().ClearLog();
    }
    std::error_code ec;
    // The error_code form reports a failed removal in ec instead of throwing.
    std::filesystem::remove_all(parent, ec);
    // With no finished snapshot the totals are zero, and 1 keeps the division defined.
    const double n = snapshots > 0 ? static_cast<double>(snapshots) : 1.0;
    // For example 200 transactions and 5000 bytes give 200 × 1 ms + 5000 × 1000 / 100000 ms = 250
    // ms.
    const double idealMs = (static_cast<double>(transactions) * kTurnaroundMs +
                            static_cast<double>(bytes) * 1000.0 / kBytesPerSecond) /
                           n;
    state.counters["transactions"] = static_cast<double>(transactions) / n;
    state.counters["wire_bytes"] = static_cast<double>(bytes) / n;
    state.counters["link_ms"] = static_cast<double>(linkMs) / n;
    state.counters["ideal_ms"] = idealMs;
    // The ratio is 0 when no ideal time could be computed.
    state.counters["ratio_to_ideal"] = idealMs > 0 ? static_cast<double>(linkMs) / n / idealMs : 0;
}
BENCHMARK(BM_SnapshotSave)->Unit(benchmark::kMillisecond);

}  // namespace
