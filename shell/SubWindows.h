// Sub-windows: above user level 0 a page can leave the page control for a
// small tool window of its own, so that several pages can be watched at
// once. This is the table of open sub-windows with its rules (packed, at
// most 15, positions kept in MZT.ini, remembered over a disconnect) and the
// docking rule that makes them follow the main window. The window side only
// creates and moves the tool windows the table lists.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/IniFile.h"

namespace mzt::shell {

inline constexpr int kMaxSubWindows = 15;
// What a position not stored reads as.
inline constexpr int kPositionNotStored = -1;

// A rectangle on the desktop in pixels: left, top, width, height.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool Contains(int x, int y) const {
        return x >= left && x < Right() && y >= top && y < Bottom();
    }
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// One open sub-window: its page and its left and top as last known.
struct SubWindowEntry {
    int page = 0;
    int x = 0;
    int y = 0;
    // Different for every opening, so that the window side can tell a
    // window closed and opened again from one that stayed.
    uint32_t serial = 0;
    bool operator==(const SubWindowEntry&) const = default;
};

// "MZT_" + the page number as two decimal digits.
std::string SubWindowName(int page);
// "MZT(" + the tab's caption + ")".
std::string SubWindowCaption(std::string_view tabCaption);
// "XPos" / "YPos" + the page number as two uppercase hexadecimal digits.
std::string SubWindowPositionKey(char axis, int page);

// Where the positions of the sub-windows are kept between runs.
class SubWindowPositions {
  public:
    virtual ~SubWindowPositions() = default;
    // The stored left and top; kPositionNotStored for what is missing.
    virtual ScreenPoint Read(int page) = 0;
    virtual void Write(int page, ScreenPoint position) = 0;
};

// [SubWindows] XPosNN / YPosNN of an initialisation file.
class IniSubWindowPositions : public SubWindowPositions {
  public:
    explicit IniSubWindowPositions(std::string path) : ini_(std::move(path)) {}
    ScreenPoint Read(int page) override;
    void Write(int page, ScreenPoint position) override;

  private:
    IniFile ini_;
};

class SubWindowTable {
  public:
    // `store` may be null: nothing is stored then.
    explicit SubWindowTable(SubWindowPositions* store = nullptr) : store_(store) {}
    void SetStore(SubWindowPositions* store) { store_ = store; }
    // The desktop the stored positions must lie in; unknown = any position
    // of 0 or more counts.
    void SetDesktop(std::optional<ScreenRect> desktop) { desktop_ = desktop; }

    // Opens a sub-window for `page` whose tab is shown or not. Refused (false)
    // for a page outside 0..18, a hidden tab, a page already in a sub-window
    // or when 15 are open. The window goes to the cascade position n*16,
    // n*24 (n = sub-windows open before), or to the stored position when
    // both coordinates are 0 or more and lie on the desktop.
    bool Open(int page, bool tabShown);
    // Stores the window's position as the page's and removes it; false when
    // the page has no sub-window.
    bool Close(int page);
    // The window of `page` was moved by the user or by docking.
    void Moved(int page, ScreenPoint position);
    // The remembered list := the pages of the open sub-windows in table order.
    void Remember();
    // Closes every sub-window from the last to the first (storing their
    // positions) and clears the remembered list.
    void CloseAll();

    bool Contains(int page) const;
    int Count() const { return static_cast<int>(entries_.size()); }
    const std::vector<SubWindowEntry>& Entries() const { return entries_; }
    // One byte per page number.
    const std::string& Remembered() const { return remembered_; }
    std::vector<int> RememberedPages() const;

  private:
    SubWindowPositions* store_;
    std::optional<ScreenRect> desktop_;
    std::vector<SubWindowEntry> entries_;
    std::string remembered_;
    uint32_t nextSerial_ = 1;
};

// Where a sub-window goes when the main window has moved: against the side
// of the main window with the smallest gap when that gap is below 100
// pixels (ties to the side listed first: left, right, top, bottom); nullopt
// when it stays. `frameWidth` and `frameHeight` are the sizing frame of the
// windows; the sub-window keeps one frame plus one pixel of distance.
std::optional<ScreenPoint> DockPosition(const ScreenRect& main, const ScreenRect& window,
                                        int frameWidth, int frameHeight);

}  // namespace mzt::shell
