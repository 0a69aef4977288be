/*
 * Implements the wall-time clock on the monotonic steady clock: readings are nanoseconds since
 * construction, truncated to milliseconds or microseconds, and sleeps block the calling thread.
 */
#include "sim/SimClock.h"

#include <chrono>
#include <thread>

namespace mzt::sim {

namespace {
int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

RealClock::RealClock() : startNs_(SteadyNs()) {}

uint64_t RealClock::NowMs() {
    // Integer division truncates, so 1,999,999 ns since construction still reads as 1 ms.
    return static_cast<uint64_t>((SteadyNs() - startNs_) / 1000000);
}

void RealClock::SleepMs(uint64_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t RealClock::NowUs() {
    return static_cast<uint64_t>((SteadyNs() - startNs_) / 1000);
}

void RealClock::SleepUs(uint64_t us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

}  // namespace mzt::sim
