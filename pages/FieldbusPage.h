// The fieldbus page (logical page 12): the module's identity, enable lamp,
// module and message states, the three fieldbus parameters and the fixed
// map of the values exchanged with the bus.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Catalog.h"
#include "shell/Colours.h"
#include "shell/Shell.h"

namespace mzt::pages {

inline constexpr uint16_t kFbusClientId = 5100;
inline constexpr uint16_t kFbusComPrm = 5110;
inline constexpr uint16_t kFbusInputMask = 6100;
inline constexpr uint32_t kFbusMessageByte = 0x403FFF;
inline constexpr uint32_t kFbusCommandByte = 0x403D04;
inline constexpr uint16_t kFbusDiagBlock = 9;
inline constexpr int kFbusModuleStates = 8;
inline constexpr int kFbusMapColumns = 6;

// "Profibus DP", "ModBus RTU", "ModBus TCP", "ProfiNET" or "(other/none)".
std::string FbusModuleName(uint32_t type);
// "000 - SETUP" .. "111 - EXCEPTION".
std::string FbusModuleStateName(int state);
// The low byte of the communication settings: baud rate and framing, such
// as "19200o1"; an unknown rate leaves only the framing.
std::string FbusComText(uint32_t settings);
// "DIAG:(" count in three hex digits ")" and each byte.
std::string FbusDiagText(const link::Bytes& bytes);

struct FbusMessage {
    shell::Colour message = 0x808080;
    shell::Colour command = 0x808080;
    std::string text;  // "(Empty)", "(Response)", "(Command)", "(Error)"

    bool operator==(const FbusMessage&) const = default;
};
FbusMessage FbusMessageOf(uint8_t messageByte, uint8_t commandByte);
// The module state panel: red, orange or green from diagnostic byte 0.
shell::Colour FbusModulePanelColour(uint8_t d0);

struct FbusMapColumn {
    std::string_view title;
    int width = 0;
};
const std::array<FbusMapColumn, kFbusMapColumns>& FbusMapColumns();
using FbusMapRow = std::array<std::string, kFbusMapColumns>;
// The 27 rows of the data map, "Idx" from 1.
std::vector<FbusMapRow> FbusMapRows();

enum class FbusField { kClientId, kComPrm, kInputMask };

struct FieldbusView {
    std::string id;        // type "(" flags ")"
    std::string typeName;  // "ModBus RTU"
    bool idRed = false;
    shell::Colour enableLamp = shell::kRgbSilver;
    int moduleState = -1;  // chooser item, -1 none
    shell::Colour modulePanel = shell::kColourButtonFace;
    shell::Colour rxOverflow = shell::kRgbSilver;
    shell::Colour txOverflow = shell::kRgbSilver;
    std::string clientId, comPrm, comPrmText, inputMask;
    FbusMessage message;
    std::string diag;
    std::vector<FbusMapRow> map;
    uint64_t revision = 0;

    bool operator==(const FieldbusView&) const = default;
};

struct FieldbusServices {
    // The input dialog: caption, prompt, text; true on OK with the typed text.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& text)>
        input;
};

class FieldbusPage {
  public:
    FieldbusPage(shell::Shell& shell, FieldbusServices services);

    shell::PageHooks Hooks();
    void Enter();
    void Refresh();
    void Clear();

    // A click on a parameter field: edit it, then read it again next tick.
    void FieldClicked(FbusField field);
    // A click on the enable lamp: the module switched the other way.
    void EnableClicked();

    const FieldbusView& View() const { return view_; }
    uint64_t Revision() const { return view_.revision; }

  private:
    bool LinkUp() const;
    // Fills an empty parameter field from the device; false when the link
    // went down.
    bool FillField(uint16_t number, std::string& text);
    void Publish(const FieldbusView& before);

    shell::Shell& shell_;
    FieldbusServices services_;
    FieldbusView view_;
};

}  // namespace mzt::pages
