// The shell's platform services in the Qt program: a monotonic clock, waits
// that keep the window alive, and sounds through the sound board.
#pragma once

#include <QElapsedTimer>

#include "common/Sound.h"
#include "shell/Shell.h"

namespace mzt::ui {

class QtShellServices : public shell::ShellServices {
  public:
    explicit QtShellServices(common::SoundBoard& sounds);
    uint64_t NowMs() override;
    void WaitMs(uint32_t ms) override;
    void PlaySound(int index) override { sounds_.PlaySound(index); }
    void PlaySoundThrottled(int index) override { sounds_.PlaySoundThrottled(index); }
    // Ends running waits at once and makes later ones return immediately.
    void Shutdown() { shutdown_ = true; }

  private:
    common::SoundBoard& sounds_;
    QElapsedTimer clock_;
    bool shutdown_ = false;
};

}  // namespace mzt::ui
