// Where device work runs. One thread owns the link, the shell core and the
// page models: it runs the 100 ms main cycle and every task the window hands
// it, one after the other, and waits plainly (no event loops). The window
// thread only draws copies of the views and posts the user's actions here.
//
// Headless tests and mzt-cli run the same code on their own thread with the
// inline executor, where a posted task runs at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mzt::shell {

class DeviceExecutor {
  public:
    using Task = std::function<void()>;
    virtual ~DeviceExecutor() = default;
    // Queues `task` for the device side; tasks run in the order posted.
    virtual void Post(Task task) = 0;
};

// Runs each task at once on the caller's thread.
class InlineExecutor : public DeviceExecutor {
  public:
    void Post(Task task) override {
        if (task) {
            task();
        }
    }
};

class DeviceThread : public DeviceExecutor {
  public:
    struct Setup {
        // The main cycle's tick; runs every `tickIntervalMs` after the end of
        // the previous one, once ticking has been started.
        Task tick;
        uint32_t tickIntervalMs = 100;
        // Runs after every task and tick (the views are handed on here).
        Task afterTask;
    };

    explicit DeviceThread(Setup setup);
    // Stops and joins.
    ~DeviceThread() override;
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    void Start();
    void StartTicks();
    void Post(Task task) override;

    // Ends the thread: the task running now finishes (its waits end at
    // once), tasks not yet started are dropped, then the thread is joined.
    // Called from any thread but the device thread.
    void Stop();
    bool Stopping() const { return stopping_.load(); }
    bool Running() const { return thread_.joinable(); }
    bool OnDeviceThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    // Nothing queued and nothing running.
    bool Idle() const;

    // On the device thread: waits until `ready` is true or the thread is
    // stopping, running due ticks meanwhile (never posted tasks). False when
    // the wait ended because of the stop.
    bool WaitUntil(const std::function<bool()>& ready);
    // Wakes a WaitUntil to look at its condition again (any thread).
    void Wake();
    // On the device thread: lets `ms` pass; ends early when stopping.
    void SleepMs(uint32_t ms);

  private:
    void Loop();
    void RunTick(std::unique_lock<std::mutex>& lock);

    Setup setup_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    bool ticking_ = false;
    bool busy_ = false;
    bool inTick_ = false;
    uint64_t wakeCount_ = 0;
    std::chrono::steady_clock::time_point nextTick_{};
};

}  // namespace mzt::shell
