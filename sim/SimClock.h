// The simulated controller's sense of time. One clock is shared by the
// device model, its transport and (in tests) the code under test, so that a
// read time-out in virtual time costs no wall time.
#pragma once

#include <cstdint>

namespace mzt::sim {

class SimClock {
  public:
    virtual ~SimClock() = default;
    // Milliseconds since an arbitrary start.
    virtual uint64_t NowMs() = 0;
    // Lets `ms` milliseconds pass.
    virtual void SleepMs(uint64_t ms) = 0;
    void SleepUntil(uint64_t atMs) {
        const uint64_t now = NowMs();
        if (atMs > now) {
            SleepMs(atMs - now);
        }
    }
    // Microseconds on the same scale (NowMs() * 1000 where the clock has no
    // finer grain), and a sleep until such a moment.
    virtual uint64_t NowUs() { return NowMs() * 1000; }
    virtual void SleepUs(uint64_t us) { SleepMs((us + 999) / 1000); }
    void SleepUntilUs(uint64_t atUs) {
        const uint64_t now = NowUs();
        if (atUs > now) {
            SleepUs(atUs - now);
        }
    }
};

// Time that only moves when somebody waits or advances it.
class VirtualClock : public SimClock {
  public:
    explicit VirtualClock(uint64_t startMs = 0) : now_(startMs) {}
    uint64_t NowMs() override { return now_; }
    void SleepMs(uint64_t ms) override { now_ += ms; }
    void AdvanceMs(uint64_t ms) { now_ += ms; }

  private:
    uint64_t now_;
};

// Wall time from the monotonic clock; sleeping blocks the calling thread.
class RealClock : public SimClock {
  public:
    RealClock();
    uint64_t NowMs() override;
    void SleepMs(uint64_t ms) override;
    uint64_t NowUs() override;
    void SleepUs(uint64_t us) override;

  private:
    int64_t startNs_;
};

}  // namespace mzt::sim
