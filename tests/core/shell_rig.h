// A shell over the simulated controller in virtual time, for the tests of
// the shell and of the pages that plug into it.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "link/Odi.h"
#include "shell/Shell.h"
#include "sim/SimClock.h"
#include "sim/SimController.h"
#include "sim/SimTransport.h"

namespace mzt::shelltest {

// Waits let virtual time pass; sounds are recorded.
class FakeServices : public shell::ShellServices {
  public:
    explicit FakeServices(sim::VirtualClock& clock) : clock_(clock) {}
    uint64_t NowMs() override { return clock_.NowMs(); }
    void WaitMs(uint32_t ms) override {
        ++waits;
        if (onWait) {
            onWait();
        }
        clock_.AdvanceMs(ms);
    }
    void PlaySound(int index) override { sounds.push_back(index); }
    void PlaySoundThrottled(int index) override { sounds.push_back(index); }

    std::vector<int> sounds;
    int waits = 0;
    std::function<void()> onWait;

  private:
    sim::VirtualClock& clock_;
};

// The device has finished starting when the rig is made. The shell is not
// started yet, so that a test can install its page hooks first.
struct ShellRig {
    sim::VirtualClock clock{10000};
    sim::SimController device{clock};
    sim::SimTransport wire{device, clock};
    link::Odi odi{&wire};
    FakeServices services{clock};
    std::unique_ptr<shell::Shell> shell;

    explicit ShellRig(int userLevel = 0, bool developer = false, int startUpDelay = 0) {
        clock.AdvanceMs(1000);
        odi.SetTickSource([this] { return static_cast<uint32_t>(clock.NowMs()); });
        shell::Settings settings;
        settings.startUpDelay = startUpDelay;
        shell = std::make_unique<shell::Shell>(odi, services, settings, userLevel, developer);
        odi.SetLinkLostHandler([this](bool c) { shell->LinkLostHandler(c); });
    }

    // Main-cycle ticks, 100 ms apart.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            shell->Tick();
            clock.AdvanceMs(100);
        }
    }
    // Ticks until the shell shows a connected device, at most `limit`.
    bool TickUntilConnected(int limit = 30) {
        for (int i = 0; i < limit && !shell->UiConnected(); ++i) {
            Ticks(1);
        }
        return shell->UiConnected();
    }
    bool Heard(int sound) const {
        return std::find(services.sounds.begin(), services.sounds.end(), sound) !=
               services.sounds.end();
    }
    int LastSound() const { return services.sounds.empty() ? -1 : services.sounds.back(); }
    // How many requests of cmd/sub the device received.
    size_t Logged(uint8_t cmd, uint16_t sub) const {
        return static_cast<size_t>(
            std::count_if(device.Log().begin(), device.Log().end(),
                          [&](const sim::SimLogEntry& e) { return e.cmd == cmd && e.sub == sub; }));
    }
};

}  // namespace mzt::shelltest
