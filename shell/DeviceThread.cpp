/*
 * Runs posted tasks and a periodic tick on one worker thread, with one mutex guarding the state
 * and one condition variable waking the waiters. Loop prefers queued tasks over a due tick.
 * WaitUntil lets code on the device thread wait for a condition while still running due ticks.
 * Stop raises stopping_, which ends Loop, WaitUntil and SleepMs.
 */
#include "shell/DeviceThread.h"

#include <chrono>

#include "common/ThreadRole.h"

namespace mzt::shell {

using SteadyClock = std::chrono::steady_clock;

DeviceThread::DeviceThread(Setup setup) : setup_(std::move(setup)) {}

DeviceThread::~DeviceThread() {
    Stop();
}

void DeviceThread::Start() {
    // A stopped thread is never started again, and a second Start does nothing.
    if (thread_.joinable() || stopping_) {
        return;
    }
    thread_ = std::thread([this] { Loop(); });
}

void DeviceThread::StartTicks() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!ticking_) {
        ticking_ = true;
        // The first tick comes one interval after StartTicks, e.g. 100 ms with the default setup.
        nextTick_ = SteadyClock::now() + std::chrono::milliseconds(setup_.tickIntervalMs);
        wake_.notify_all();
    }
}

void DeviceThread::Post(Task task) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || !task) {
        return;
    }
    tasks_.push_back(std::move(task));
    wake_.notify_all();
}

void DeviceThread::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    // Stop called on the device thread only raises the flag, because a thread cannot join itself.
    if (thread_.joinable() && !OnDeviceThread()) {
        thread_.join();
    }
}

bool DeviceThread::Idle() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.empty() && !busy_;
}

void DeviceThread::Wake() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++wakeCount_;
    wake_.notify_all();
}

void DeviceThread::RunTick(std::unique_lock<std::mutex>& lock) {
    // Restoring the saved busy_ keeps a tick run from inside WaitUntil from clearing the busy
    // state of the task that waits.
    const bool wasBusy = busy_;
    busy_ = true;
    inTick_ = true;
    lock.unlock();
    if (setup_.tick) {
        setup_.tick();
    }
    if (setup_.afterTask) {
        setup_.afterTask();
    }
    lock.lock();
    inTick_ = false;
    busy_ = wasBusy;
    // Like a single-shot timer restarted at the end of the tick: ticks
    // never overlap and never pile up.
    nextTick_ = SteadyClock::now() + std::chrono::milliseconds(setup_.tickIntervalMs);
}

void DeviceThread::Loop() {
    common::SetThreadRole(common::ThreadRole::kDevice);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!tasks_.empty()) {
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            busy_ = true;
            // The lock is released while the task runs, so other threads can post, wake or ask
            // Idle meanwhile.
            lock.unlock();
            task();
            if (setup_.afterTask) {
                setup_.afterTask();
            }
            lock.lock();
            busy_ = false;
            continue;
        }
        if (ticking_ && SteadyClock::now() >= nextTick_) {
            RunTick(lock);
            continue;
        }
        if (ticking_) {
            wake_.wait_until(lock, nextTick_);
        } else {
            wake_.wait(lock);
        }
    }
    // Tasks still queued at the stop are dropped without running.
    tasks_.clear();
}

bool DeviceThread::WaitUntil(const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_) {
            return false;
        }
        lock.unlock();
        const bool done = ready();
        lock.lock();
        if (done) {
            return true;
        }
        // inTick_ keeps a tick from nesting when the tick itself calls WaitUntil.
        const bool tickDue = ticking_ && !inTick_;
        if (tickDue && SteadyClock::now() >= nextTick_) {
            RunTick(lock);
            continue;
        }
        // Waits for Wake to bump the counter, for the stop or for the next tick; Post leaves
        // wakeCount_ unchanged, so a posted task does not end the wait.
        const uint64_t seen = wakeCount_;
        auto woken = [&] { return stopping_ || wakeCount_ != seen; };
        if (tickDue) {
            wake_.wait_until(lock, nextTick_, woken);
        } else {
            wake_.wait(lock, woken);
        }
    }
}

void DeviceThread::SleepMs(uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto until = SteadyClock::now() + std::chrono::milliseconds(ms);
    wake_.wait_until(lock, until, [this] { return stopping_.load(); });
}

}  // namespace mzt::shell
