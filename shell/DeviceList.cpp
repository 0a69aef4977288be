/*
 * Builds the device selector's item list from the bridge devices, then picks the item to select: a
 * kept entry first, then the preferred serial, then any controller. SerialOfItem is the shared key
 * here: it decides controller status for network ports, which entries are duplicates and which
 * item matches the preferred device. DeviceOpenTarget maps a position in that list back to the
 * item and serial number to open.
 */
#include "shell/DeviceList.h"

#include <algorithm>

#include "common/Ascii.h"
#include "link/RemoteAddress.h"

namespace mzt::shell {

using common::ContainsNoCase;
using common::UpperAscii;

std::string SerialOfItem(std::string_view item) {
    // Works from the last ']'; a '[' after it is an opening bracket that is never closed, so the
    // item has no serial.
    const size_t close = item.rfind(']');
    if (close == std::string_view::npos || item.find('[', close) != std::string_view::npos) {
        return {};
    }
    // The "[" that opens it: brackets inside (the IPv6 address of a network
    // port) come in pairs.
    int depth = 0;
    for (size_t i = close; i-- > 0;) {
        if (item[i] == ']') {
            ++depth;
        } else if (item[i] == '[') {
            if (depth == 0) {
                return std::string(item.substr(i + 1, close - i - 1));
            }
            --depth;
        }
    }
    return {};
}

bool IsControllerItem(std::string_view item) {
    return ContainsNoCase(item, kControllerFilter) || link::IsRemotePortText(SerialOfItem(item));
}

DeviceListResult DeviceListBuild(const std::vector<BridgeDevice>& bridges, std::string_view keep,
                                 std::string_view openSerial, std::string_view preferred,
                                 std::string_view notFoundText) {
    if (!keep.empty() && UpperAscii(keep) == UpperAscii(notFoundText)) {
        keep = {};
    }

    std::vector<std::string> entries;
    for (const BridgeDevice& b : bridges) {
        // A serial server on the network is no USB device, and the user named
        // it as the controller's place.
        const bool remote = link::IsRemotePortText(b.serial);
        std::string entry = b.description + (remote ? " [" : " USB:[") + b.serial + "]";
        // A network port passes even when its description lacks the controller text.
        if (IsControllerItem(entry)) {
            entries.push_back(std::move(entry));
        }
    }
    if (!keep.empty()) {
        entries.emplace_back(keep);
    }
    if (!openSerial.empty()) {
        entries.push_back("[" + std::string(openSerial) + "]");
    }

    // Same device: same bracketed serial number, ignoring case; the later goes.
    std::vector<std::string> unique;
    std::vector<std::string> seen;
    // Entries added later (the keep entry, the open serial) lose to an earlier entry with the same
    // serial; all entries without brackets share the empty serial, so only the first of them
    // stays.
    for (std::string& e : entries) {
        std::string serial = UpperAscii(SerialOfItem(e));
        if (std::find(seen.begin(), seen.end(), serial) == seen.end()) {
            seen.push_back(std::move(serial));
            unique.push_back(std::move(e));
        }
    }
    // The sort compares upper-case text only; the not-found item is put in front afterwards, so
    // sorting never moves it.
    std::stable_sort(unique.begin(), unique.end(), [](const std::string& a, const std::string& b) {
        return UpperAscii(a) < UpperAscii(b);
    });

    DeviceListResult result;
    result.items.reserve(unique.size() + 1);
    result.items.emplace_back(notFoundText);
    for (std::string& e : unique) {
        result.items.push_back(std::move(e));
    }

    auto searchDown = [&](auto&& fits) {
        // Searches from the end and never reaches item 0, so among several fitting items the last
        // in sorted order wins.
        for (int i = static_cast<int>(result.items.size()) - 1; i >= 1; --i) {
            if (fits(result.items[static_cast<size_t>(i)])) {
                return i;
            }
        }
        return -1;
    };
    if (!keep.empty()) {
        result.chosen =
            searchDown([&](const std::string& item) { return ContainsNoCase(item, keep); });
    }
    if (result.chosen < 0) {
        const std::string pref = UpperAscii(preferred);
        result.chosen = searchDown([&](const std::string& item) {
            return IsControllerItem(item) && UpperAscii(SerialOfItem(item)) == pref;
        });
    }
    if (result.chosen < 0) {
        result.chosen = searchDown([](const std::string& item) { return IsControllerItem(item); });
    }
    return result;
}

OpenTarget DeviceOpenTarget(const std::vector<std::string>& items, int position) {
    OpenTarget t;
    // Position -1 gives item 0 and positions past the end fall back to 0 as well; long keeps
    // position + 1 from overflowing int.
    long item = static_cast<long>(position) + 1;
    if (item < 0 || item >= static_cast<long>(items.size())) {
        item = 0;
    }
    t.item = static_cast<int>(item);
    if (t.item >= 1) {
        t.serial = SerialOfItem(items[static_cast<size_t>(t.item)]);
    }
    return t;
}

}  // namespace mzt::shell
