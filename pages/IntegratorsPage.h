// The digital integrator page (logical page 16) without its widgets: the
// channel table live, the enable bits, and the channel actions (set value,
// sub-count, weight and parameters, add, clear, reload, flush). It runs on
// the device thread; the widget draws IntegratorsView and posts the user's
// actions here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/TypedNumber.h"
#include "link/Catalog.h"
#include "shell/Shell.h"

namespace mzt::pages {

inline constexpr int kIntegratorColumns = 10;
// Channels the refresh and the value buttons work on.
inline constexpr uint32_t kIntegratorLiveChannels = 16;
// The device parameter that holds the channels' enable bits.
inline constexpr uint16_t kIntegratorEnableParameter = 4500;

struct IntegratorColumn {
    const char* title;
    int width;
};
inline constexpr std::array<IntegratorColumn, kIntegratorColumns> kIntegratorGridColumns = {{
    {"Index", 30},
    {"Ok", 30},
    {"Typ", 40},
    {"Hex", 110},
    {"Dec", 120},
    {"Weight", 75},
    {"PrmL", 60},
    {"PrmH", 60},
    {"SubC", 60},
    {"T", 16},
}};

using IntegratorRow = std::array<std::string, kIntegratorColumns>;

struct IntegratorsView {
    std::string count;    // LB_DgrtCount, decimal
    std::string enabled;  // LB_DgrtEnabledChannels, "0x" and 4 hex digits
    std::string diag;     // LB_DgrtStatusInfo
    bool runningKnown = false;
    bool running = false;
    std::vector<IntegratorRow> rows;  // one per channel (the grid's title row is not here)
    int selectedRow = 1;              // grid row, 1 = channel 0
    uint64_t revision = 0;
};

struct IntegratorsServices {
    // Text (8-bit), kind and buttons; the answer (shell/DialogRules.h).
    std::function<int(const std::string& text, int kind, int buttons)> message;
    // Input dialog: true on OK with the typed text in `text`.
    std::function<bool(const std::string& title, const std::string& prompt, std::string& text)>
        input;
};

// The columns 1 to 9 of a channel's row.
IntegratorRow IntegratorRowText(uint32_t channel, const link::DGRT_ENTRY& e);
std::string IntegratorTypeText(uint32_t typ);

// The value words a typed value is sent as: the text read as a whole
// decimal number with an optional sign (spaces around it allowed); the low
// word is the number's low 32 bits, the high word the number divided by
// 2^32 with the quotient truncated towards zero. So a number within 32 bits
// keeps the high word 0 (-1 gives FFFFFFFF/0), and a larger one is split
// into its two words. Nullopt for an empty text, text that is no number and
// a number that does not fit in 64 bits: such an answer is refused, never
// read as 0 or wrapped.
struct IntegratorWords {
    uint32_t low = 0;
    uint32_t high = 0;
    bool operator==(const IntegratorWords&) const = default;
};
std::optional<IntegratorWords> IntegratorValueWords(std::string_view text);

class IntegratorsPageModel {
  public:
    IntegratorsPageModel(shell::Shell& shell, IntegratorsServices services);

    const IntegratorsView& View() const { return view_; }
    uint64_t Revision() const { return view_.revision; }
    shell::PageHooks Hooks();

    // ---- hooks ----
    void Enter();  // page set-up
    void Cycle();  // page refresh
    void Clear();

    // ---- the user's actions ----
    void SelectRow(int row);
    void SetValue();
    void SetSubCount();
    void SetWeight();
    void SetPrmL();
    void SetPrmH();
    void Add();
    void Reload();
    void Flush();
    void ClearSingle();
    void ClearAll();
    void EditEnableBits();

  private:
    // The selected channel when the value buttons may act on it, after a
    // fresh read of the table.
    std::optional<uint32_t> ActiveChannel();
    // The channel's entry as the device holds it now; nullopt when the read
    // failed or the channel is gone.
    std::optional<link::DGRT_ENTRY> ReadEntry(uint32_t channel);
    // Offers `offer`; the typed text when confirmed.
    std::optional<std::string> Ask(std::string offer);
    // A typed answer refused: the failure sound and the note.
    void Refuse(const std::string& note);
    // A typed 32-bit word in `field`'s form and range; nullopt (refused)
    // otherwise.
    std::optional<uint32_t> ReadWord(const std::string& text, const common::NumberField& field);
    bool Confirm(const std::string& text);
    void ClearChannel(uint32_t channel);
    void ShowEnableBits();
    void Changed() { ++view_.revision; }

    shell::Shell& shell_;
    IntegratorsServices services_;
    IntegratorsView view_;
    uint32_t count_ = 0;
};

}  // namespace mzt::pages
