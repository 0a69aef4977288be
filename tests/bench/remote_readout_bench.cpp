// The event log read-out of 2,000 blocks from mzt-sim at 1 ms turnaround,
// once on its terminal directly and once through ser2net on 127.0.0.1 (raw
// TCP to the same terminal). Prints the blocks per second of both and the
// ratio of the served to the direct figure (the goal is at least 0.9).
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/TaggedFile.h"
#include "link/CommandsSdCard.h"
#include "link/Odi.h"
#include "link/transports/RemoteTransport.h"
#include "link/transports/SerialPorts.h"
#include "sdcard/CardJob.h"
#include "sdcard/EventLog.h"
#include "sim/SimController.h"
#include "tests/support/Ser2net.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

constexpr uint32_t kBlocks = 2000;

// Seconds the read-out of kBlocks took over `wire`; below 0 when it failed.
double TimedReadOut(mzt::link::Transport& wire, const std::string& serial) {
    mzt::link::Odi odi(&wire);
    odi.OdiInit(500);
    if (!odi.OdiOpen(serial)) {
        return -1;
    }
    odi.SetConnected(true);
    // The partition state of partition 0 gives the ring's pointers. The read-out runs from
    // dBlkPtr0 to nxtBlk - 1 and is capped at kBlocks.
    const mzt::link::PartitionState s = mzt::link::SdcRead(odi, 0);
    // Each call writes into a fresh temporary folder, and the whole folder is removed afterwards.
    const std::string path = (mzt::test::MakeTempDir("mzt_bench_remote_") / "events.txt").string();
    mzt::common::LineFileWriter out;
    out.Create(path);
    mzt::sdcard::CardJob job;
    mzt::sdcard::EventReadOptions o;
    o.first = s.dBlkPtr0;
    o.last = s.nxtBlk - 1;
    o.count = kBlocks;
    // The clock brackets only ReadEventLog, so opening the link, reading the partition state and
    // creating the file are not timed.
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = mzt::sdcard::ReadEventLog(odi, job, o, s, out);
    const auto t1 = std::chrono::steady_clock::now();
    out.Close();
    odi.OdiClose();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    // Any failure gives -1, which the caller treats as a failed read-out through its test directS
    // <= 0 or servedS <= 0.
    return ok ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

void BM_EventLogReadOutThroughSer2net(benchmark::State& state) {
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    const std::string ser2net = mzt::test::FindSer2net();
    if (ser2net.empty()) {
        state.SkipWithError("ser2net is not installed (scripts/deps.sh test): no figure");
        return;
    }
    mzt::test::SimProcess sim;
    // The simulator holds kBlocks event blocks, answers after 1 ms and keeps running until its
    // stdin closes.
    if (!sim.Start(MZT_BINARY_DIR "/mzt-sim", {"--until-stdin-closes", "--event-blocks",
                                               std::to_string(kBlocks), "--turnaround", "1"})) {
        state.SkipWithError("mzt-sim did not start");
        return;
    }
    // This waits twice kBootSilentMs before the first request is sent.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(2 * mzt::sim::SimController::kBootSilentMs));
    double directS = 0;
    double servedS = 0;
    for (auto _ : state) {
        mzt::link::TtyOptions tty;
        // Scanning is off, so only the simulator's own terminal is opened.
        tty.scan = false;
        tty.explicitPorts = {sim.Path()};
        mzt::link::TtyTransport direct(tty);
        directS = TimedReadOut(direct, sim.Path());

        mzt::test::Ser2net server;
        const uint16_t port = mzt::test::FreeLoopbackPort();
        // ser2net starts only after the direct read-out has closed the terminal, so the two never
        // use it at the same time.
        if (!server.Start(ser2net, "tcp", port, sim.Path())) {
            state.SkipWithError(("ser2net did not start: " + server.Failure()).c_str());
            return;
        }
        std::string error;
        const std::string url = "tcp://127.0.0.1:" + std::to_string(port);
        mzt::link::RemoteTransport served(*mzt::link::ParseRemoteAddress(url, error));
        servedS = TimedReadOut(served, url);
    }
    // Only the last iteration's figures remain; with Iterations(1) there is exactly one.
    if (directS <= 0 || servedS <= 0) {
        state.SkipWithError(directS <= 0 ? "the read-out on the terminal failed"
                                         : "the read-out through ser2net failed");
        return;
    }
    // For example, 2,000 blocks in 2.5 s gives 800 blocks per second.
    state.counters["direct_blocks_per_s"] = kBlocks / directS;
    state.counters["ser2net_blocks_per_s"] = kBlocks / servedS;
    // Dividing the times gives the served rate over the direct rate. For example, 2.0 s direct and
    // 2.2 s served gives about 0.91.
    state.counters["ser2net_to_direct"] = directS / servedS;
}
BENCHMARK(BM_EventLogReadOutThroughSer2net)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
