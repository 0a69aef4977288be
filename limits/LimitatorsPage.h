// The limitators page (logical page 17) without its widget: the alarm lamps
// of all channels, the settings and live values of the selected channel,
// editing, clearing and saving the configuration file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "limits/LimitLogic.h"
#include "limits/LimitPageServices.h"
#include "link/Signals.h"
#include "shell/Colours.h"
#include "shell/Shell.h"

namespace mzt::limits {

inline constexpr shell::Colour kLampAlarm = 0x0080FF;  // orange (255,128,0)
inline constexpr shell::Colour kLampQuiet = 0xC0C0C0;
inline constexpr shell::Colour kLampRunning = 0x00FF00;
inline constexpr shell::Colour kLampStopped = 0x0000FF;

struct LimitatorsView {
    int count = 0;  // lamps and number labels shown
    int selected = 0;
    std::array<shell::Colour, kChannels> lamps{};
    shell::Colour runLamp = kLampStopped;
    std::string notifications;
    std::string statusInfo;

    std::vector<std::string> typeItems;
    int typeIndex = 0;
    std::string typeImage;  // resource name, "" for none
    std::string source;     // "0x" and 8 hex digits

    std::vector<std::string> sourceItems;
    int sourceIndex = 0;
    std::string sourceCaption;
    bool want16 = true;
    bool want32 = true;
    std::string search;
    bool clearSearchEnabled = false;

    std::string limitA, hystA, limitB, hystB, inc, dec, max, a0, a1, b0, b1;
    std::string value, counter, status, label;

    uint64_t revision = 0;
};

class LimitatorsPage {
  public:
    LimitatorsPage(shell::Shell& shell, LimitPageServices services);

    shell::PageHooks Hooks();
    const LimitatorsView& View() const { return view_; }

    // Page set-up (enter, and after every successful change).
    void SetUp();
    // Refresh of the live values, every main cycle.
    void Cycle();
    void Clear();

    // ---- the user's actions ----
    void ChannelClicked(int channel);
    // A click on a number display: limitA, hystA, limitB, hystB, inc, dec, max.
    void EditNumber(int selector);
    void EditSource();
    void EditLabel();
    void TypeChosen(int item);
    void SourceChosen(int item);
    void SearchChanged(const std::string& text);
    void TypeFilterChanged(bool want16, bool want32);
    void ClearThis();
    void ClearAll();
    // Writes the configuration file; the path, or "" when it failed.
    std::string SaveConfig();
    // "LOAD config" with the file the user chose: checked whole, confirmed
    // with its difference and the backup's path, loaded and read back.
    bool LoadConfig(const std::string& path);

  private:
    void FillSources();
    void SelectSourceOf(uint32_t src);
    void ShowSettings(const link::LMTS_CNL& c);
    void Changed() { ++view_.revision; }
    void Play(int sound) { shell_.PlaySound(sound); }

    shell::Shell& shell_;
    LimitPageServices services_;
    LimitatorsView view_;
    int selected_ = 0;
    std::vector<pages::SignalEntry> catalogue_;
    std::vector<pages::SignalEntry> shown_;
};

// The channel number used for display: limited to 0..count-1 (0 for none).
int ShownChannel(int selected, uint32_t count);

}  // namespace mzt::limits
