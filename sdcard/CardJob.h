// What a long SD card operation (read-out, dump, write-back) needs from
// whoever runs it: the stop flag, the log, the progress display, a clock and
// a chance to serve the window. The defaults do nothing, so a script can run
// an operation with only what it cares about.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace mzt::sdcard {

class CardJob {
  public:
    virtual ~CardJob() = default;
    // True once the program is closing or the user asked the loop to stop.
    virtual bool Stopping() { return false; }
    virtual void Log(const std::string&) {}
    virtual void ProgressBegin(const std::string&, int64_t) {}
    virtual void ProgressStep(int64_t) {}
    virtual void ProgressEnd() {}
    // The block being read, for the status bar.
    virtual void ShowBlock(uint32_t) {}
    // The loop ended early at this block (stopped, read or write failed):
    // the block it did not finish.
    virtual void StoppedAt(uint32_t) {}
    // Called at most every kServeMs while a loop runs.
    virtual void Serve() {}
    virtual uint64_t NowMs() {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }

    static constexpr uint64_t kServeMs = 250;
};

// Runs `step(position)` and Serve() when kServeMs have passed since the last
// time; the first call always runs.
class ServeThrottle {
  public:
    explicit ServeThrottle(CardJob& job) : job_(job) {}
    template <class Step>
    void Tick(Step&& step) {
        const uint64_t now = job_.NowMs();
        if (!started_ || now - lastMs_ >= CardJob::kServeMs) {
            started_ = true;
            lastMs_ = now;
            step();
            job_.Serve();
        }
    }

  private:
    CardJob& job_;
    bool started_ = false;
    uint64_t lastMs_ = 0;
};

}  // namespace mzt::sdcard
