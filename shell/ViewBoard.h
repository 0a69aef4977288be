// The hand-over of what the window shows: the device thread publishes a
// copy of its views, the window thread takes a copy to draw. Each side only
// ever touches its own copy.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace mzt::shell {

template <class Views>
class ViewBoard {
  public:
    // Device side. `notify` is told when the window has not yet been told
    // of an earlier publication it has not taken.
    void Publish(Views views) {
        bool tell = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            views_ = std::move(views);
            ++version_;
            tell = !told_;
            told_ = true;
        }
        if (tell && notify_) {
            notify_();
        }
    }
    // Window side: the latest views.
    Views Take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        told_ = false;
        return views_;
    }
    uint64_t Version() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return version_;
    }
    // Set before the device side starts publishing.
    void SetNotify(std::function<void()> notify) { notify_ = std::move(notify); }

  private:
    mutable std::mutex mutex_;
    Views views_{};
    uint64_t version_ = 0;
    bool told_ = false;
    std::function<void()> notify_;
};

}  // namespace mzt::shell
