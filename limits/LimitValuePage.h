// The four limit value pages GW1 to GW4 (logical pages 4 to 7) without their
// widget. Limit value channel n is limitator channel n fed through
// multiplexer channel n; the page shows the two in the terms of a limit
// value: source, filter, type, limits and hystereses, relay and live value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "limits/LimitLogic.h"
#include "link/Signals.h"
#include "shell/Colours.h"
#include "shell/Shell.h"

namespace mzt::limits {

inline constexpr int kLimitValuePages = 4;
inline constexpr uint16_t kParmOperatingMode = 6070;

// What differs between GW1 and GW4.
struct LimitValueLayout {
    int channel;          // limitator and multiplexer channel
    int statusByte;       // byte of status block 18 with the relay bit
    uint32_t relay;       // multiplexer destination relay
    const char* label;    // multiplexer label
    uint32_t textGroup;   // dictionary group
    const char* onImage;  // relay pictures
    const char* offImage;
    bool deviceStatusRelay;  // GW4: without a source the relay shows the device status
};
const LimitValueLayout& LimitValueLayoutOf(int index);

// Filter choices: 0 Hard, 1 Medium, 2 Soft.
inline constexpr int kFilterHard = 0;
inline constexpr int kFilterMedium = 1;
inline constexpr int kFilterSoft = 2;
// The filter choice a stored increment shows: below 10 Soft, 10..49 Medium,
// 50 and above Hard.
int FilterOfIncrement(uint32_t inc);
// The increment and decrement a choice writes: 100, 10, 1.
uint32_t IncrementOfFilter(int choice);

// The four limit edits, by selector 0..3.
inline constexpr int kLimitEdits = 4;

struct LimitValueView {
    std::vector<std::string> sourceItems;
    int sourceIndex = -1;  // -1: no selection (no rows)
    std::vector<std::string> typeItems;
    int typeIndex = 0;
    int filterIndex = kFilterHard;
    std::string unit;
    std::array<std::string, kLimitEdits> limits{};
    std::array<bool, kLimitEdits> unsent{};  // red background
    std::string typeImage;
    std::string relayImage;
    std::string value;
    // Visibility.
    bool detailsShown = false;
    bool limitBEnabled = false;
    bool relayShown = false;
    bool hintShown = false;
    uint64_t revision = 0;
};

class LimitValuePage {
  public:
    LimitValuePage(shell::Shell& shell, int index);

    shell::PageHooks Hooks();
    const LimitValueView& View() const { return view_; }
    const LimitValueLayout& Layout() const { return layout_; }
    int FormatCode() const { return format_; }

    void Enter();
    void ShowChannel();
    void Cycle();
    void Clear();

    // ---- the user's actions ----
    void SourceChosen(int item);
    void TypeChosen(int item);
    void FilterChosen(int choice);
    // Keys in the limit edit `field` (0 Limit A, 1 Hyst. hA, 2 Limit B, 3 Hyst. hB).
    void LimitTyped(int field);
    void LimitEnter(int field, const std::string& text);
    void LimitEscape(int field);

  private:
    void ApplyVisibility();
    // Shows the field as the device holds it and gives its value.
    int64_t ShowField(int field);
    void Changed() { ++view_.revision; }

    shell::Shell& shell_;
    const LimitValueLayout& layout_;
    LimitValueView view_;
    int32_t mode_ = 0;
    // This page's own rows: another page never changes them.
    std::vector<pages::SourceEntry> rows_;
    int format_ = 9900;
    int relayState_ = -1;  // the state the relay picture shows, -1 none yet
};

}  // namespace mzt::limits
