// The display: the LCD frame buffer (0x09/0x0012, 0x0080, 0x0082), the front
// key lamps and remote keys, and the display labels (0xC0).
#pragma once

#include <array>
#include <cstdint>
#include <string>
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

    explicit SimDisplay(SimController& device);
    void Register(SimCommandTable& table);

    uint8_t keyLamps = 0x01;  // bits 0..4
    uint8_t keysHeld = 0;
    bool hold = false;  // set by the PC while it reads a whole picture
    std::vector<std::string> labels;

    // The picture at this moment: kPages rows of kWidth column bytes (bit 0
    // is the top pixel of a row).
    Bytes Frame(uint64_t nowMs) const;
    // Key lamps as KeyMaskRead reports them.
    uint8_t Lamps(uint64_t nowMs) const;

  private:
    SimController& device_;
    Bytes lastSeen_;
    Bytes held_;
};

}  // namespace mzt::sim
