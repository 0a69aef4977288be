// The SD card model shared by the card page, the memory dump and the event
// log read-out: partitions by number, the used block range of a partition,
// fill levels, and the card and partition reports written into read-out
// files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/Catalog.h"

namespace mzt::sdcard {

inline constexpr int kPartitionCount = 3;
inline constexpr uint32_t kBlockBytes = 512;

// "ELOG", "DLOG_A", "DLOG_B"; "" for other numbers.
std::string_view PartitionName(int partition);
// Short label "ELOG", "DLGA", "DLGB" and speed button "E", "A", "B".
std::string_view PartitionLabel(int partition);
std::string_view PartitionButton(int partition);
// Colours 0x00BBGGRR: the partition's text and selection panel colours.
uint32_t PartitionTextColour(int partition);
uint32_t PartitionPanelColour(int partition);
inline constexpr uint32_t kCustomTextColour = 0x10B0B0;  // (176,176,16)

// Searching and reading need bits 1 and 3 of `stat` set and bit 7 clear.
bool PartitionUsable(const link::PartitionState& s);

struct BlockRange {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t count = 0;
    bool operator==(const BlockRange&) const = default;
};

// The used blocks of a data ring. With `includePartial` 0 a partly written
// block `nxtBlk` belongs to the range; otherwise it never does.
BlockRange UsedRange(const link::PartitionState& s, uint32_t includePartial);

// "FIRST-LAST (COUNT)", each as 8 hexadecimal digits.
std::string RangeText(const BlockRange& range);
// The range of a range label: the text before the first "-" and between it
// and the first "(", spaces removed, read as hexadecimal.
BlockRange RangeOfText(std::string_view text);

// Fill level in tenths of a percent (1000 for a ring that wrapped).
int PartitionLevel(const link::PartitionState& s);
// "100%" from 1000 on, else "52.3%".
std::string LevelPercentText(int level);
// Used and whole ring sizes: "1MB/3GB".
std::string LevelSizeText(const link::PartitionState& s);

// "INVALID", "READY" or "LOCKED" from the card status bits.
std::string_view CardStatusText(uint32_t status);
// The capacity rounded up to a power of two, as a size text ("4GB").
std::string CapacityText(uint64_t bytes);
// The card-type picture: "IMG_LOGO_SDSC", "IMG_LOGO_SDHC" or "IMG_LOGO_SDXC".
std::string_view CardLogoName(const link::SDCI_DATA& info);

// The 24 lines of a partition state.
std::vector<std::string> PartitionReport(const link::PartitionState& s);
// The lines of the card information.
std::vector<std::string> CardReport(const link::SDCI_DATA& info);

// A date code: the date as the digits YYMMDD read as hexadecimal; a time
// code likewise HHMMSS.
uint32_t DateCode(int year, int month, int day);
uint32_t TimeCode(int hour, int minute, int second);

}  // namespace mzt::sdcard
