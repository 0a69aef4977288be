// The shell's platform services in the Qt program: a monotonic clock, plain
// waits on the device thread, and sounds, which are played by the window
// thread.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>

#include "common/Sound.h"
#include "shell/DeviceThread.h"
#include "shell/Shell.h"

namespace mzt::ui {

class QtShellServices : public shell::ShellServices {
  public:
    QtShellServices(common::SoundBoard& sounds, shell::DeviceThread& thread);
    uint64_t NowMs() override;
    // On the device thread: the window is shown the current views first.
    void WaitMs(uint32_t ms) override;
    void PlaySound(int index) override;
    void PlaySoundThrottled(int index) override;
    // Runs before each wait (hands the window the views).
    void SetBeforeWait(std::function<void()> beforeWait) { beforeWait_ = std::move(beforeWait); }

  private:
    common::SoundBoard& sounds_;
    shell::DeviceThread& thread_;
    QElapsedTimer clock_;
    std::function<void()> beforeWait_;
    // Lives on the window thread; sounds still queued when it goes are dropped.
    QObject window_;
};

}  // namespace mzt::ui
