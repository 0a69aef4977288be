/*
 * Provides the shell's platform services for the Qt program. NowMs reads a timer started in the
 * constructor. WaitMs runs the before-wait hook and then sleeps on the device thread. Both sound
 * calls are queued to the thread that owns window_.
 */
#include "shell/ui/QtShellServices.h"

#include <QMetaObject>

namespace mzt::ui {

QtShellServices::QtShellServices(common::SoundBoard& sounds, shell::DeviceThread& thread)
    : sounds_(sounds), thread_(thread) {
    clock_.start();
}

uint64_t QtShellServices::NowMs() {
    return static_cast<uint64_t>(clock_.elapsed());
}

void QtShellServices::WaitMs(uint32_t ms) {
    if (beforeWait_) {
        beforeWait_();
    }
    thread_.SleepMs(ms);
}

// The sound output belongs to the window thread.
void QtShellServices::PlaySound(int index) {
    // The call returns at once; the lambda runs later in the window thread's event loop, so the
    // device thread never waits for playback.
    QMetaObject::invokeMethod(
        &window_, [this, index] { sounds_.PlaySound(index); }, Qt::QueuedConnection);
}

void QtShellServices::PlaySoundThrottled(int index) {
    QMetaObject::invokeMethod(
        &window_, [this, index] { sounds_.PlaySoundThrottled(index); }, Qt::QueuedConnection);
}

}  // namespace mzt::ui
