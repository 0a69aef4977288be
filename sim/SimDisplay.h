// The display: the LCD frame buffer (0x09/0x0012, 0x0080, 0x0082), the front
// keys held remotely (0xC0/0x00C0, 0x00C1), and the display labels (0xC0).
//
// The LCD shows the custom label (operating modes 0 and 1) or the alias of
// the direction of rotation (modes 2 and 3) on top, then the live values of
// the two display lines (parameters 6080 and 6090) with their unit symbols.
// ENTER opens a small menu of settings; INC and DEC move through it or
// change the value being edited, ENTER and OK edit and confirm, ESC goes
// back. A set bit in the frame is a dark pixel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimCommand.h"

namespace mzt::sim {

class SimController;

class SimDisplay {
  public:
    static constexpr size_t kWidth = 128;
    static constexpr size_t kPages = 8;  // 8 rows of 8 pixels each
    static constexpr size_t kLabels = 16;
    static constexpr size_t kLabelWidth = 10;
    static constexpr int kKeyEsc = 0;
    static constexpr int kKeyInc = 1;
    static constexpr int kKeyEnter = 2;
    static constexpr int kKeyDec = 3;
    static constexpr int kKeyOk = 4;

    enum class Screen { kMain, kMenu, kEdit };
    struct MenuItem {
        const char* title;
        uint16_t parameter;
        int32_t step;
    };
    static const std::vector<MenuItem>& Menu();

    explicit SimDisplay(SimController& device);
    void Register(SimCommandTable& table);

    uint8_t keyLamps = 0;  // front keys pressed on the device itself
    uint8_t keysHeld = 0;  // keys held remotely
    bool hold = false;     // set by the PC while it reads a whole picture
    std::vector<std::string> labels;
    Screen screen = Screen::kMain;
    size_t menuItem = 0;

    // The picture at this moment: kPages rows of kWidth column bytes (bit 0
    // is the top pixel of a row).
    Bytes Frame(uint64_t nowMs) const;
    // The key state as KeyMaskRead reports it.
    uint8_t Lamps(uint64_t nowMs) const;
    // A new key mask: each key that went down acts once.
    void SetKeys(uint8_t mask);

    // The texts the main screen shows (without the font), for tests.
    std::string TitleText(uint64_t nowMs) const;
    std::string LineText(int line, uint64_t nowMs) const;

  private:
    void KeyPressed(int key);

    SimController& device_;
    Bytes lastSeen_;
    Bytes held_;
};

// Drawing on a frame of SimDisplay::kPages x kWidth bytes, with the
// simulator's own 5 x 7 font (upper case; lower case letters are drawn as
// upper case). `scale` 2 draws each pixel as 2 x 2 and spans two pages.
// Returns the column after the text.
size_t SimDrawText(Bytes& frame, size_t page, size_t x, std::string_view text, int scale = 1);
// Pixel width of a text in that font.
size_t SimTextWidth(std::string_view text, int scale = 1);

}  // namespace mzt::sim
