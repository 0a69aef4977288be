// A second thread that turns blocks read from the card into file lines while
// the link already waits for the next blocks, so that the controller's
// turnaround, not the formatting, sets the pace of a read-out. The link stays
// on the reading thread; the stage only formats and writes, in the order the
// blocks were handed over. The stage is woken once per batch of blocks, not
// per block, and at most `depth` blocks wait, so memory stays flat however
// long the read-out is.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mzt::sdcard {

template <class Item>
class LineStage {
  public:
    // `write` runs on the stage's thread, once per item in order; false means
    // the file can take no more lines, and every later item is dropped.
    using Write = std::function<bool(Item&)>;

    explicit LineStage(Write write, size_t batch = 16, size_t depth = 64)
        : write_(std::move(write)),
          batch_(std::max<size_t>(batch, 1)),
          depth_(std::max(depth, batch_)),
          thread_([this] { Run(); }) {}
    ~LineStage() { Finish(); }
    LineStage(const LineStage&) = delete;
    LineStage& operator=(const LineStage&) = delete;

    // Hands an item over; waits while `depth` items are queued. False once a
    // write failed: the reader should stop.
    bool Push(Item item) {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [this] { return queue_.size() < depth_ || failed_; });
        if (failed_) {
            return false;
        }
        queue_.push_back(std::move(item));
        if (queue_.size() >= batch_) {
            ready_.notify_one();
        }
        return true;
    }

    // Writes what is queued and ends the thread. True when every item was
    // written.
    bool Finish() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        ready_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
        std::lock_guard lock(mutex_);
        return !failed_;
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        std::deque<Item> taken;
        for (;;) {
            ready_.wait(lock, [this] { return queue_.size() >= batch_ || closing_; });
            if (queue_.empty()) {
                return;
            }
            taken.swap(queue_);
            space_.notify_all();
            bool ok = !failed_;
            lock.unlock();
            for (Item& item : taken) {
                ok = ok && write_(item);
            }
            taken.clear();
            lock.lock();
            if (!ok) {
                failed_ = true;
                space_.notify_all();
            }
        }
    }

    Write write_;
    size_t batch_;
    size_t depth_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable space_;
    std::deque<Item> queue_;
    bool closing_ = false;
    bool failed_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace mzt::sdcard
