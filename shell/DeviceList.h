// The device selector's list: bridge devices that are controllers, the entry
// to keep and the open device, without duplicates, sorted, behind the
// not-found item; and which item to select and open.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mzt::shell {

// One bridge device as the driver lists it.
struct BridgeDevice {
    std::string description;
    std::string serial;
};

// Only bridge devices whose upper-case description contains this are listed.
inline constexpr std::string_view kControllerFilter = "KESTRANE CONTROLLER";

// Whether an item names a controller: its text holds kControllerFilter, or
// its serial number is a network port ("tcp://HOST:PORT"), which the user
// named as a controller's place.
bool IsControllerItem(std::string_view item);

struct DeviceListResult {
    // Item 0 is the not-found text; the others are "<description> USB:[<serial>]"
    // ("<description> [<serial>]" for a network port), the entry to keep, or
    // "[<serial>]" of the open device.
    std::vector<std::string> items;
    // The item to select (1 or more), or -1 when none fits.
    int chosen = -1;

    // The item to show selected when not opening: the chosen one, else item 0.
    int SelectedItem() const { return chosen < 1 ? 0 : chosen; }
    // The position to open, relative to the first device item (-1 = none).
    int OpenPosition() const { return chosen < 1 ? -1 : chosen - 1; }
};

// Builds the list. `keep` may be empty (a keep equal to the not-found text
// counts as empty); `openSerial` is the serial number of the open device,
// empty when none is open; `preferred` is the preferred device's serial.
DeviceListResult DeviceListBuild(const std::vector<BridgeDevice>& bridges, std::string_view keep,
                                 std::string_view openSerial, std::string_view preferred,
                                 std::string_view notFoundText);

// The serial number of an item: the text inside its last pair of brackets
// (brackets within, as around an IPv6 address, nest); empty when there is no
// such pair.
std::string SerialOfItem(std::string_view item);

// What opening position p (relative to the first device item) does: the item
// to select (p + 1, or 0 when outside the list) and the serial number to open
// (empty for item 0, which closes the device).
struct OpenTarget {
    int item = 0;
    std::string serial;
};
OpenTarget DeviceOpenTarget(const std::vector<std::string>& items, int position);

}  // namespace mzt::shell
