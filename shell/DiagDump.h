// Two service functions of the shell: the diagnostics dump (the hidden
// "Log everything" entry) and the prompt for the service access word.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Catalog.h"
#include "link/Odi.h"
#include "shell/Settings.h"

namespace mzt::shell {

// What the dump tells about the program besides the device.
struct DiagDumpInfo {
    std::string tempFolder;
    std::string dataFolder;
    std::string loggerFolder;
    std::string eventFolder;
    std::string reportFolder;
    std::string lastDataFile;
    std::string preferredDeviceId;
    std::string currentDeviceId;
    std::vector<int> subWindowPages;  // pages remembered in sub-windows
};

inline constexpr int kDumpSlots = 16;
inline constexpr size_t kDumpRuleWidth = 140;

// "Slot[03]  valu=<  123> filt=<..." for one card slot record.
std::string SlotDumpLine(int slot, const link::CARD_DATA& card);
// The timing, profile and memory diagnostics lines.
std::vector<std::string> DiagDumpLines(const link::DIAG_DATA& diag);
// Every line of the dump, from the leading empty line to the trailing one.
// Reads the slots and the diagnostics from the device while it is connected.
std::vector<std::string> DiagnosticsDumpLines(link::Odi& odi, const DiagDumpInfo& info);
// Writes the dump with `logLine` and plays SND_KEY.
void DiagnosticsDump(link::Odi& odi, const DiagDumpInfo& info,
                     const std::function<void(const std::string&)>& logLine,
                     const std::function<void(int)>& playSound);

inline constexpr std::string_view kAccessWordCaption = "Cap";
inline constexpr std::string_view kAccessWordPrompt = "Wie heisst das Zauberwort?";

// A masked input dialog: caption, prompt and the answer; true when confirmed.
using MaskedInputFn =
    std::function<bool(std::string_view caption, std::string_view prompt, std::string& answer)>;

// Plays SND_SONAR and asks for the access word; true when the answer
// matches it in any letter case, false when it does not or the question was
// cancelled. The answer is wiped afterwards and never logged.
bool AskAccessWord(const AccessWord& word, const MaskedInputFn& input,
                   const std::function<void(int)>& playSound);

}  // namespace mzt::shell
