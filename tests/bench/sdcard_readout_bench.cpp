// The event log read-out over the simulator's wire model in real time: a
// ring of 2,000 blocks at 1 ms and at 16 ms turnaround. Prints blocks per
// second, the share of the ideal link time (every block costs exactly one
// turnaround plus its transmission), the tool's own CPU time per block (the
// CPU time of all the process's threads, the line stage included, less what
// the simulated controller spent) and how much
// the peak memory grew; the same for a logger partition. Also prints how late mzt-sim's answers
// arrive on its terminal against their modelled time.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/TaggedFile.h"
#include "link/CommandsSdCard.h"
#include "link/Odi.h"
#include "sdcard/CardJob.h"
#include "sdcard/EventLog.h"
#include "sdcard/Logger.h"
#include "sim/SimController.h"
#include "sim/SimSdCard.h"
#include "sim/SimTransport.h"
#include "tests/support/Frames.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

int64_t ProcessCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t ThreadCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

long MaxRssKb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Counts the CPU time spent inside the simulated controller (its transport
// calls), so that it can be taken off the thread's total.
class MeteredTransport : public mzt::link::Transport {
  public:
    explicit MeteredTransport(mzt::sim::SimTransport& inner) : inner_(inner) {}
    std::vector<mzt::link::BridgeInfo> List() override { return inner_.List(); }
    int Open(const std::string& s, uint32_t r, uint32_t w) override { return inner_.Open(s, r, w); }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    int Read(uint8_t* buf, size_t n, size_t& got) override {
        const int64_t t = ThreadCpuNs();
        const int r = inner_.Read(buf, n, got);
        simNs += ThreadCpuNs() - t;
        return r;
    }
    int Write(const uint8_t* buf, size_t n, size_t& written) override {
        const int64_t t = ThreadCpuNs();
        const int r = inner_.Write(buf, n, written);
        simNs += ThreadCpuNs() - t;
        return r;
    }
    int Purge(bool rx, bool tx) override {
        const int64_t t = ThreadCpuNs();
        const int r = inner_.Purge(rx, tx);
        simNs += ThreadCpuNs() - t;
        return r;
    }
    int QueueStatus(uint32_t& waiting) override {
        const int64_t t = ThreadCpuNs();
        const int r = inner_.QueueStatus(waiting);
        simNs += ThreadCpuNs() - t;
        return r;
    }
    int64_t simNs = 0;

  private:
    mzt::sim::SimTransport& inner_;
};

constexpr uint32_t kBlocks = 2000;

// A simulated controller whose answers arrive when they are due: it sleeps
// until shortly before and waits actively for the rest. With a plain sleep
// every answer arrives late by the timer's wake-up (tens of microseconds on a
// virtual machine), which the share of the ideal link time would count
// against the tool. The read-outs run both ways; the second argument says
// which.
class PunctualClock : public mzt::sim::RealClock {
  public:
    void SleepUs(uint64_t us) override {
        constexpr uint64_t kActiveUs = 100;
        const auto due = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
        if (us > kActiveUs) {
            std::this_thread::sleep_for(std::chrono::microseconds(us - kActiveUs));
        }
        while (std::chrono::steady_clock::now() < due) {
        }
    }
};

std::unique_ptr<mzt::sim::Simulator> RealTimeSimulator(bool punctual, PunctualClock& clock) {
    return punctual ? std::make_unique<mzt::sim::Simulator>(clock)
                    : std::make_unique<mzt::sim::Simulator>(mzt::sim::Simulator::Time::kReal);
}

using ReadOut = std::function<bool(mzt::link::Odi&, mzt::sdcard::CardJob&,
                                   const mzt::link::PartitionState&, mzt::common::LineFileWriter&)>;

// Reads out a ring of 2,000 blocks of `partition` at the turnaround of the
// first argument and prints the figures.
// With `wrapped` the ring holds exactly those blocks and has wrapped, its
// next block partly written: the read-out takes that block apart.
void RunReadOut(benchmark::State& state, uint16_t partition, const char* fileName,
                const ReadOut& read, bool wrapped = false) {
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    const uint32_t turnaroundMs = static_cast<uint32_t>(state.range(0));
    PunctualClock punctual;
    const auto owned = RealTimeSimulator(state.range(1) != 0, punctual);
    mzt::sim::Simulator& sim = *owned;
    sim.Clock().SleepMs(mzt::sim::SimController::kBootSilentMs + 50);
    sim.Transport().SetWireModel({0, turnaroundMs});
    mzt::sim::SimPartition& ring = sim.Device().SdCard().partitions[partition];
    if (wrapped) {
        ring.blocks = ring.cfgBlks + 1 + kBlocks;
        ring.SetRing(1, kBlocks / 2, 3 * ring.recordSize);
    } else {
        ring.SetRing(0, kBlocks, 0);
    }
    MeteredTransport wire(sim.Transport());
    mzt::link::Odi odi(&wire);
    odi.OdiInit(500);
    odi.OdiOpen(mzt::sim::kSimBridgeSerial);
    odi.SetConnected(true);
    const mzt::link::PartitionState s = mzt::link::SdcRead(odi, partition);
    const std::string path = (mzt::test::MakeTempDir("mzt_bench_") / fileName).string();

    double wallS = 0;
    int64_t toolNs = 0;
    uint64_t blocks = 0;
    uint64_t telegrams = 0;
    long rssGrowth = 0;
    for (auto _ : state) {
        mzt::common::LineFileWriter out;
        out.Create(path);
        mzt::sdcard::CardJob job;
        const long rss0 = MaxRssKb();
        wire.simNs = 0;
        const int64_t cpu0 = ProcessCpuNs();
        const auto t0 = std::chrono::steady_clock::now();
        const uint32_t telegrams0 = odi.TelegramCount();
        const bool ok = read(odi, job, s, out);
        telegrams += odi.TelegramCount() - telegrams0;
        const auto t1 = std::chrono::steady_clock::now();
        toolNs += ProcessCpuNs() - cpu0 - wire.simNs;
        out.Close();
        if (!ok) {
            state.SkipWithError("read-out failed");
            break;
        }
        wallS += std::chrono::duration<double>(t1 - t0).count();
        blocks += kBlocks;
        rssGrowth = std::max(rssGrowth, MaxRssKb() - rss0);
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    const double idealS = static_cast<double>(blocks) * turnaroundMs / 1000.0;
    state.counters["blocks_per_s"] = wallS > 0 ? static_cast<double>(blocks) / wallS : 0;
    state.counters["share_of_ideal_link_time"] = wallS > 0 ? idealS / wallS : 0;
    state.counters["tool_cpu_us_per_block"] =
        blocks > 0 ? static_cast<double>(toolNs) / 1000.0 / static_cast<double>(blocks) : 0;
    state.counters["peak_rss_growth_kb"] = static_cast<double>(rssGrowth);
    // Above 1 where the event texts are asked for.
    state.counters["telegrams_per_block"] =
        blocks > 0 ? static_cast<double>(telegrams) / static_cast<double>(blocks) : 0;
}

// The event log read-out goes down from the newest block over 2,000 blocks.
void BM_EventLogReadOut(benchmark::State& state) {
    RunReadOut(state, 0, "mzt_bench_eventlog.txt",
               [](mzt::link::Odi& odi, mzt::sdcard::CardJob& job,
                  const mzt::link::PartitionState& s, mzt::common::LineFileWriter& out) {
                   mzt::sdcard::EventReadOptions o;
                   o.first = s.dBlkPtr0;
                   o.last = s.nxtBlk - 1;
                   o.count = kBlocks;
                   return mzt::sdcard::ReadEventLog(odi, job, o, s, out);
               });
}
BENCHMARK(BM_EventLogReadOut)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({16, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same for logger A: 2,000 blocks upwards from the ring's start, each
// holding eight records of the two signals logged on track A.
void BM_LoggerReadOut(benchmark::State& state) {
    RunReadOut(state, 1, "mzt_bench_logger.txt",
               [](mzt::link::Odi& odi, mzt::sdcard::CardJob& job,
                  const mzt::link::PartitionState& s, mzt::common::LineFileWriter& out) {
                   mzt::sdcard::LoggerReadOptions o;
                   o.first = s.dBlkPtr0;
                   o.count = kBlocks;
                   return mzt::sdcard::ReadLoggerData(odi, job, o, s, out);
               });
}
BENCHMARK(BM_LoggerReadOut)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({16, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Both read-outs over a wrapped ring of 2,000 blocks, from its seam: the
// block being written is read once and split.
void BM_EventLogReadOutWrapped(benchmark::State& state) {
    RunReadOut(
        state, 0, "mzt_bench_eventlog_wrapped.txt",
        [](mzt::link::Odi& odi, mzt::sdcard::CardJob& job, const mzt::link::PartitionState& s,
           mzt::common::LineFileWriter& out) {
            mzt::sdcard::EventReadOptions o;
            o.first = s.dBlkPtr0;
            o.last = s.nxtBlk;
            o.count = kBlocks;
            return mzt::sdcard::ReadEventLog(odi, job, o, s, out);
        },
        true);
}
BENCHMARK(BM_EventLogReadOutWrapped)->Args({1, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoggerReadOutWrapped(benchmark::State& state) {
    RunReadOut(
        state, 1, "mzt_bench_logger_wrapped.txt",
        [](mzt::link::Odi& odi, mzt::sdcard::CardJob& job, const mzt::link::PartitionState& s,
           mzt::common::LineFileWriter& out) {
            mzt::sdcard::LoggerReadOptions o;
            o.first = s.nxtBlk;
            o.count = kBlocks;
            return mzt::sdcard::ReadLoggerData(odi, job, o, s, out);
        },
        true);
}
BENCHMARK(BM_LoggerReadOutWrapped)->Args({1, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

// How late mzt-sim's answers reach its terminal: the time from a request
// written to its whole answer read, less the turnaround.
void BM_SimProcessAnswerTime(benchmark::State& state) {
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    const int turnaround = static_cast<int>(state.range(0));
    mzt::test::SimProcess sim;
    if (!sim.Start(MZT_BINARY_DIR "/mzt-sim",
                   {"--until-stdin-closes", "--turnaround", std::to_string(turnaround)})) {
        state.SkipWithError("mzt-sim did not start");
        return;
    }
    std::this_thread::sleep_for(
        std::chrono::milliseconds(2 * mzt::sim::SimController::kBootSilentMs));
    const int fd = ::open(sim.Path().c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    const std::string request = mzt::test::RequestFrame(0xC0, 0x005C);
    std::vector<double> lateMs;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
            state.SkipWithError("write failed");
            break;
        }
        std::string answer;
        size_t need = 3;
        while (answer.size() < need) {
            char buf[1024];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            answer.append(buf, static_cast<size_t>(n));
            if (answer.size() >= 3) {
                need = static_cast<uint8_t>(answer[1]) | static_cast<uint8_t>(answer[2]) << 8;
            }
        }
        const auto t1 = std::chrono::steady_clock::now();
        lateMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count() - turnaround);
    }
    ::close(fd);
    std::sort(lateMs.begin(), lateMs.end());
    if (!lateMs.empty()) {
        state.counters["late_ms_median"] = lateMs[lateMs.size() / 2];
        state.counters["late_ms_p95"] = lateMs[lateMs.size() * 95 / 100];
        state.counters["late_ms_max"] = lateMs.back();
    }
}
BENCHMARK(BM_SimProcessAnswerTime)->Arg(1)->Arg(16)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
