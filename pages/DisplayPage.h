// The display page (logical page 1): the sources of the two LCD lines with
// their live values, the four label texts, contrast and brightness, and a
// live copy of the device's LCD whose five keys can be held with the mouse.
//
//   line 1 / 2: source 6080 / 6090, display format 6081 / 6091, unit
//   symbol 6082 / 6092; contrast 3020, brightness 3021 (negative: inverted).
//   Labels 0..3: the custom label (modes 0 and 1), the aliases for
//   anticlockwise rotation, stop and clockwise rotation (modes 2 and 3).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/Catalog.h"
#include "link/Signals.h"
#include "pages/BoundEdit.h"
#include "shell/Colours.h"
#include "shell/Shell.h"

namespace mzt::pages {

inline constexpr int kDisplayLines = 2;
inline constexpr int kDisplayLabels = 4;
inline constexpr int kDisplayKeys = 5;
inline constexpr uint16_t kDisplaySource = 6080;  // + 10 x line
inline constexpr uint16_t kDisplayFormat = 6081;
inline constexpr uint16_t kDisplayUnit = 6082;
inline constexpr uint16_t kLcdContrast = 3020;
inline constexpr uint16_t kLcdBrightness = 3021;
// The source "Inactive"; a line whose code has other low 24 bits is active.
inline constexpr uint32_t kInactiveSource = 0x1A0060;
// Set in the format word of every line that shows a value.
inline constexpr uint32_t kDisplayValueFlag = 0x100;

// The LCD: 128 x 64 pixels in 8 pages of 128 column bytes, bit 0 the top
// row of a page, a clear bit lit. The copy draws each pixel as 2 x 2 screen
// pixels.
inline constexpr int kLcdWidth = 128;
inline constexpr int kLcdHeight = 64;
inline constexpr int kLcdScreenWidth = 2 * kLcdWidth;
inline constexpr int kLcdScreenHeight = 2 * kLcdHeight;
inline constexpr size_t kLcdFrameSize = kLcdWidth * kLcdHeight / 8;
inline constexpr shell::Colour kLcdLight = 0x00FF00;
inline constexpr shell::Colour kLcdDark = 0x008000;
inline constexpr int kLcdShadePerMille = 750;

// Key names in key order (bit k of the masks is key k).
const std::array<std::string_view, kDisplayKeys>& DisplayKeyNames();

// Whether the LCD pixel at (x, y) is lit in a frame (a frame shorter than
// 1024 bytes counts as dark where it has no byte).
bool LcdPixelLit(std::string_view frame, int x, int y);
// The colour of screen pixel (sx, sy) of the copy: lit pixels in the light
// colour with the lower right pixel of each 2 x 2 block shaded to 75 %,
// on the dark colour; `inverted` (negative brightness) swaps the two.
shell::Colour LcdScreenColour(std::string_view frame, bool inverted, int sx, int sy);
// The whole copy, row by row, 256 x 128 colours.
std::vector<shell::Colour> LcdScreen(std::string_view frame, bool inverted);

// The sources the display lines may show: the source list rows of the mode
// without the codes 401A0041..0044 and 401A0046, which the display cannot
// show on a line.
std::vector<SourceEntry> DisplaySources(int32_t mode);
// True when a source code selects a value (not "Inactive").
bool DisplayLineActive(uint32_t code);
// Which label fields show: the custom label in modes 0 and 1, the aliases
// in modes 2 and 3, both only while at least one line is active.
std::array<bool, kDisplayLabels> DisplayLabelsShown(int32_t mode, bool anyLineActive);

struct DisplayLineView {
    int source = -1;     // chooser item, -1 none
    bool shown = false;  // value and unit with their captions
    int format = 9900;
    std::string unit;
    std::string value;

    bool operator==(const DisplayLineView&) const = default;
};

// A contrast or brightness slider. The slider runs from minimum (top) to
// maximum; its position is maximum + minimum - value.
struct DisplayLevelView {
    bool known = false;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t value = 0;
    int32_t position = 0;
    std::string text;  // "(" value ")"

    bool operator==(const DisplayLevelView&) const = default;
};

struct DisplayView {
    std::vector<std::string> sourceItems;
    std::array<DisplayLineView, kDisplayLines> lines{};
    std::array<BoundEditView, kDisplayLabels> labels{};
    std::array<bool, kDisplayLabels> labelShown{};
    DisplayLevelView contrast;
    DisplayLevelView brightness;
    // The last picture read (empty: cleared); drawn with LcdScreen.
    std::string frame;
    bool inverted = false;
    uint64_t frameRevision = 0;
    shell::Colour activity = 0x808080;
    uint8_t keyState = 0;    // the device's keys, bit k for key k
    uint8_t remoteKeys = 0;  // the keys held with the mouse
    uint64_t revision = 0;
};

class DisplayPage {
  public:
    explicit DisplayPage(shell::Shell& shell);

    shell::PageHooks Hooks();
    void Enter();
    void ShowSettings();
    // Live values, the picture when it changed, the key state.
    void Cycle();
    // Leaving the page lets go of every key held.
    void Leave();
    void Clear();

    // User actions; `line` is 0 or 1, `label` 0..3, `key` 0..4.
    void SourceChosen(int line, int item);
    void LabelTyped(int label, const std::string& text);
    void LabelEnter(int label);
    void LabelEscape(int label);
    void SetContrast(int32_t value);
    void SetBrightness(int32_t value);
    void ContrastMoved(int32_t position);
    void BrightnessMoved(int32_t position);
    void KeyDown(int key);
    void KeyUp(int key);
    // The mouse left a key, the window lost focus or the page was left.
    void ReleaseKeys();

    const DisplayView& View() const { return view_; }
    uint64_t Revision() const { return view_.revision; }
    const std::vector<SourceEntry>& SourceRows() const { return rows_; }

  private:
    bool LinkOpen() const;
    bool Go() const { return LinkOpen() && !shell_.StopRequested(); }
    void Changed() { ++view_.revision; }
    // Reads the eight pages; `hold` freezes the picture meanwhile.
    void ReadPicture(bool hold);
    void ReadLevel(uint16_t number, DisplayLevelView& level);
    void SetLevel(uint16_t number, DisplayLevelView& level, int32_t value);
    void SendKeys(uint8_t mask);

    shell::Shell& shell_;
    int32_t mode_ = 0;
    std::vector<SourceEntry> rows_;
    // The mask the device was last sent; a release lost with the link goes
    // out as soon as the link is back.
    uint8_t sentKeys_ = 0;
    bool releaseDue_ = false;
    DisplayView view_;
};

}  // namespace mzt::pages
