/*
 * Keeps the table of open sub-windows and places each one. Open puts a new entry at a cascade
 * offset, or at the position read from the optional store when that lies on the desktop. Moved
 * keeps the entry's left and top current. Close writes those coordinates back through the store
 * before erasing the entry, so the next Open of the page finds them. IniSubWindowPositions stores
 * each page as two keys from SubWindowPositionKey in one section. DockPosition stands alone and
 * snaps a sub-window against the nearest side of the main window.
 */
#include "shell/SubWindows.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "shell/Settings.h"

namespace mzt::shell {

namespace {
constexpr std::string_view kSection = "SubWindows";
constexpr int kDockReach = 100;
}  // namespace

std::string SubWindowName(int page) {
    char text[16];
    // Page 7 gives "MZT_07"; the 16-byte buffer leaves room for any int.
    std::snprintf(text, sizeof text, "MZT_%02d", page);
    return text;
}

std::string SubWindowCaption(std::string_view tabCaption) {
    return "MZT(" + std::string(tabCaption) + ")";
}

std::string SubWindowPositionKey(char axis, int page) {
    char text[16];
    // The page is cut to its low byte, so the key keeps two hex digits: axis 'X' and page 12 give
    // "XPos0C".
    std::snprintf(text, sizeof text, "%cPos%02X", axis, static_cast<unsigned>(page) & 0xFFu);
    return text;
}

ScreenPoint IniSubWindowPositions::Read(int page) {
    // The file is loaded before every read; a key that is missing reads as kPositionNotStored.
    ini_.Load();
    return {ini_.ReadInt(kSection, SubWindowPositionKey('X', page), kPositionNotStored),
            ini_.ReadInt(kSection, SubWindowPositionKey('Y', page), kPositionNotStored)};
}

void IniSubWindowPositions::Write(int page, ScreenPoint position) {
    // Both coordinates go out in one WriteAll call.
    ini_.WriteAll(
        {{std::string(kSection), SubWindowPositionKey('X', page), std::to_string(position.x)},
         {std::string(kSection), SubWindowPositionKey('Y', page), std::to_string(position.y)}});
}

bool SubWindowTable::Contains(int page) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [page](const SubWindowEntry& e) { return e.page == page; });
}

bool SubWindowTable::Open(int page, bool tabShown) {
    if (page < 0 || page >= kPageCount || Count() >= kMaxSubWindows || !tabShown ||
        Contains(page)) {
        return false;
    }
    const int n = Count();
    // n counts the windows open before this one, so the third window (n = 2) starts at 32, 48. The
    // serial is post-incremented, so the first opening gets 1.
    SubWindowEntry entry{page, n * 16, n * 24, nextSerial_++};
    if (store_ != nullptr) {
        const ScreenPoint stored = store_->Read(page);
        const bool onDesktop = !desktop_ || desktop_->Contains(stored.x, stored.y);
        // A missing key reads as -1 and fails the check, so the window keeps its cascade position.
        if (stored.x >= 0 && stored.y >= 0 && onDesktop) {
            entry.x = stored.x;
            entry.y = stored.y;
        }
    }
    entries_.push_back(entry);
    return true;
}

bool SubWindowTable::Close(int page) {
    // From the end of the table, as a page has at most one window anyway.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->page == page) {
            if (store_ != nullptr) {
                store_->Write(page, {it->x, it->y});
            }
            // std::next(it).base() is the forward iterator to the element that `it` points at.
            entries_.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

void SubWindowTable::Moved(int page, ScreenPoint position) {
    for (SubWindowEntry& e : entries_) {
        // Does nothing when the page has no sub-window.
        if (e.page == page) {
            e.x = position.x;
            e.y = position.y;
        }
    }
}

void SubWindowTable::Remember() {
    remembered_.clear();
    for (const SubWindowEntry& e : entries_) {
        // Each page is kept as one byte; the pages Open accepts (0..18) all fit.
        remembered_.push_back(static_cast<char>(e.page));
    }
}

void SubWindowTable::CloseAll() {
    while (!entries_.empty()) {
        // Close erases the last entry every time, so the loop ends, and each position gets stored.
        Close(entries_.back().page);
    }
    remembered_.clear();
}

std::vector<int> SubWindowTable::RememberedPages() const {
    std::vector<int> pages;
    for (char c : remembered_) {
        // The byte is read through unsigned char so that it comes back as a non-negative page
        // number.
        pages.push_back(static_cast<unsigned char>(c));
    }
    return pages;
}

std::optional<ScreenPoint> DockPosition(const ScreenRect& main, const ScreenRect& window,
                                        int frameWidth, int frameHeight) {
    // The gaps are between facing edges, in the order left, right, top, bottom.
    const std::array<int, 4> gaps = {
        std::abs(main.left - window.Right()),
        std::abs(main.Right() - window.left),
        std::abs(main.top - window.Bottom()),
        std::abs(main.Bottom() - window.top),
    };
    size_t side = 0;
    for (size_t i = 1; i < gaps.size(); ++i) {
        // A strict less-than keeps the earlier side when two gaps are equal.
        if (gaps[i] < gaps[side]) {
            side = i;
        }
    }
    // A gap of 99 docks; a gap of 100 leaves the window where it is.
    if (gaps[side] >= kDockReach) {
        return std::nullopt;
    }
    switch (side) {
        case 0:
            // With main.left 500, frameWidth 4 and a window 200 wide, x is 295 and the window's
            // right edge is 495, five pixels off. The top is aligned with the main window.
            return ScreenPoint{main.left - frameWidth - 1 - window.width, main.top};
        case 1:
            return ScreenPoint{main.Right() + frameWidth + 1, main.top};
        case 2:
            return ScreenPoint{main.left, main.top - frameHeight - 1 - window.height};
        default:
            return ScreenPoint{main.left, main.Bottom() + frameHeight + 1};
    }
}

}  // namespace mzt::shell
