// Feeds arbitrary datagrams to the announcement reader and the device list:
// no crash, no row from a datagram whose address line is not its sender's,
// never more rows than the list takes, rows always in IP text order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ethernet/Discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mzt::ethernet;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::optional<DeviceRow> row = ParseAnnouncement(input);
    if (row && input.size() > kAnnouncementMax &&
        ParseAnnouncement(input.substr(0, kAnnouncementMax)) != row) {
        std::abort();  // only the first 255 bytes may count
    }

    static DeviceGrid grid;
    const size_t before = grid.Rows().size();
    // Half the inputs come from the address they announce, half from elsewhere.
    const std::string sender = (row && size % 2 == 0) ? (*row)[kColIp] : "10.9.9.9";
    const bool taken = grid.OnAnnouncement(input, sender);
    if (taken && (!row || (*row)[kColIp] != sender || !IsDottedIpv4(sender))) {
        std::abort();
    }
    if (!taken && grid.Rows().size() != before) {
        std::abort();
    }
    if (grid.Rows().size() > kMaxDeviceRows) {
        std::abort();
    }
    for (size_t i = 1; i < grid.Rows().size(); ++i) {
        if (grid.Rows()[i][kColIp] < grid.Rows()[i - 1][kColIp] ||
            grid.Rows()[i][kColIdx] != std::to_string(i + 1)) {
            std::abort();
        }
    }
    return 0;
}
