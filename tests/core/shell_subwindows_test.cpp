// Sub-windows: the table's rules, the stored positions, docking, and the
// shell keeping pages in sub-windows refreshed and over a reconnect.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "shell/PageTable.h"
#include "shell/SubWindows.h"
#include "shell_rig.h"
#include "tests/support/TempDir.h"

namespace mzt {
namespace {

using shell::ScreenPoint;
using shell::ScreenRect;
using shell::SubWindowTable;

// Positions in memory; a page never written reads as not stored.
class MemoryPositions : public shell::SubWindowPositions {
  public:
    ScreenPoint Read(int page) override {
        const auto it = stored.find(page);
        return it == stored.end() ? ScreenPoint{-1, -1} : it->second;
    }
    void Write(int page, ScreenPoint position) override {
        stored[page] = position;
        writes.push_back(page);
    }
    std::map<int, ScreenPoint> stored;
    std::vector<int> writes;
};

std::vector<int> PagesOf(const SubWindowTable& table) {
    std::vector<int> pages;
    for (const auto& e : table.Entries()) {
        pages.push_back(e.page);
    }
    return pages;
}

TEST(SubWindowTable, NamesCaptionsAndKeys) {
    EXPECT_EQ(shell::SubWindowName(3), "MZT_03");
    EXPECT_EQ(shell::SubWindowName(12), "MZT_12");
    EXPECT_EQ(shell::SubWindowCaption("Errors"), "MZT(Errors)");
    EXPECT_EQ(shell::SubWindowPositionKey('X', 10), "XPos0A");
    EXPECT_EQ(shell::SubWindowPositionKey('Y', 18), "YPos12");
}

TEST(SubWindowTable, FifteenAtMostPackedAtTheFrontInCascade) {
    SubWindowTable table;
    for (int page = 0; page < 15; ++page) {
        ASSERT_TRUE(table.Open(page, true)) << page;
        EXPECT_EQ(table.Entries().back().x, page * 16);
        EXPECT_EQ(table.Entries().back().y, page * 24);
    }
    EXPECT_FALSE(table.Open(15, true));
    EXPECT_EQ(table.Count(), 15);
    EXPECT_FALSE(table.Contains(15));

    // A window closed in the middle leaves no hole; the next one cascades
    // by the number open before it.
    ASSERT_TRUE(table.Close(5));
    EXPECT_EQ(table.Count(), 14);
    EXPECT_EQ(table.Entries()[5].page, 6);
    ASSERT_TRUE(table.Open(15, true));
    EXPECT_EQ(table.Entries().back().page, 15);
    EXPECT_EQ(table.Entries().back().x, 14 * 16);
    EXPECT_EQ(table.Entries().back().y, 14 * 24);
}

TEST(SubWindowTable, RefusedPages) {
    SubWindowTable table;
    EXPECT_FALSE(table.Open(-1, true));
    EXPECT_FALSE(table.Open(19, true));
    EXPECT_FALSE(table.Open(4, false));  // hidden tab
    ASSERT_TRUE(table.Open(4, true));
    EXPECT_FALSE(table.Open(4, true));  // already out of its sheet
    EXPECT_EQ(PagesOf(table), std::vector<int>{4});
    EXPECT_FALSE(table.Close(7));
}

TEST(SubWindowTable, StoredPositionOnlyWhenBothSetAndOnTheDesktop) {
    struct Case {
        const char* name;
        ScreenPoint stored;
        ScreenPoint expected;
    };
    // Page 3 opened as the third window: cascade at 2*16, 2*24.
    const Case cases[] = {
        {"stored", {400, 300}, {400, 300}},
        {"x not stored", {-1, 300}, {32, 48}},
        {"y not stored", {400, -1}, {32, 48}},
        {"right of the desktop", {1280, 300}, {32, 48}},
        {"below the desktop", {400, 900}, {32, 48}},
        {"top left corner", {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        MemoryPositions store;
        store.stored[3] = c.stored;
        SubWindowTable table(&store);
        table.SetDesktop(ScreenRect{0, 0, 1280, 900});
        ASSERT_TRUE(table.Open(0, true));
        ASSERT_TRUE(table.Open(1, true));
        ASSERT_TRUE(table.Open(3, true)) << c.name;
        const auto& e = table.Entries().back();
        EXPECT_EQ((ScreenPoint{e.x, e.y}), c.expected) << c.name;
    }
}

TEST(SubWindowTable, CloseStoresTheLastPositionInTheIniFile) {
    const mzt::test::TempDir dir("mzt_subwindows_ini_");
    const std::string path = (dir / "MZT.ini").string();
    { std::ofstream(path) << "[Config]\r\nLanguage=1\r\n"; }
    {
        shell::IniSubWindowPositions store(path);
        SubWindowTable table(&store);
        ASSERT_TRUE(table.Open(10, true));
        table.Moved(10, {300, 200});
        ASSERT_TRUE(table.Close(10));
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Language=1\r\n"), std::string::npos);
    EXPECT_NE(text.str().find("[SubWindows]\r\nXPos0A=300\r\nYPos0A=200\r\n"), std::string::npos)
        << text.str();

    // The next run opens the page where it was.
    shell::IniSubWindowPositions store(path);
    SubWindowTable table(&store);
    ASSERT_TRUE(table.Open(10, true));
    EXPECT_EQ(table.Entries()[0].x, 300);
    EXPECT_EQ(table.Entries()[0].y, 200);
    std::filesystem::remove_all(dir);
}

TEST(SubWindowTable, RememberAndCloseAll) {
    MemoryPositions store;
    SubWindowTable table(&store);
    for (int page : {12, 3, 9}) {
        ASSERT_TRUE(table.Open(page, true));
    }
    table.Moved(3, {50, 60});
    table.Remember();
    EXPECT_EQ(table.Remembered(), std::string("\x0c\x03\x09"));
    EXPECT_EQ(table.RememberedPages(), (std::vector<int>{12, 3, 9}));

    table.CloseAll();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_TRUE(table.Remembered().empty());
    // Last to first, each with its position.
    EXPECT_EQ(store.writes, (std::vector<int>{9, 3, 12}));
    EXPECT_EQ(store.stored[3], (ScreenPoint{50, 60}));
    EXPECT_EQ(store.stored[12], (ScreenPoint{0, 0}));
}

TEST(SubWindowDock, SideWithTheSmallestGapBelowOneHundred) {
    // Main window 200..1000 x 100..700; sub-windows 300 x 200.
    const ScreenRect main{200, 100, 800, 600};
    struct Case {
        const char* name;
        ScreenPoint at;
        std::optional<ScreenPoint> expected;
    };
    const Case cases[] = {
        // Left gap |200 - (-130 + 300)| = 30.
        {"left", {-130, 400}, ScreenPoint{200 - 4 - 1 - 300, 100}},
        // Right gap |1000 - 1060| = 60.
        {"right", {1060, 300}, ScreenPoint{1000 + 4 + 1, 100}},
        // Top gap |100 - (-150 + 200)| = 50.
        {"top", {500, -150}, ScreenPoint{200, 100 - 3 - 1 - 200}},
        // Bottom gap |700 - 720| = 20.
        {"bottom", {500, 720}, ScreenPoint{200, 700 + 3 + 1}},
        // Left gap 99: still docks; 100 does not.
        {"just inside", {-199, 400}, ScreenPoint{-105, 100}},
        {"too far", {-200, 400}, std::nullopt},
        // Left and top both 40: the side listed first wins.
        {"tie left top", {-140, -140}, ScreenPoint{-105, 100}},
        // Right and bottom both 10: right wins.
        {"tie right bottom", {990, 690}, ScreenPoint{1005, 100}},
    };
    for (const Case& c : cases) {
        const ScreenRect window{c.at.x, c.at.y, 300, 200};
        EXPECT_EQ(shell::DockPosition(main, window, 4, 3), c.expected) << c.name;
    }
}

// A shell at user level 1 over the simulated controller, with hooks that
// count what the scheduler runs for each page.
struct SubWindowRig : shelltest::ShellRig {
    explicit SubWindowRig(int level = 1) : ShellRig(level) {
        shell->SetSubWindowStore(&store);
        shell->SetSubWindowDesktop(ScreenRect{0, 0, 1280, 900});
        for (int page = 0; page < shell::kPageCount; ++page) {
            shell::PageHooks hooks;
            hooks.enter = [this, page] { ++entered[page]; };
            hooks.cycle = [this, page] { ++cycled[page]; };
            shell->SetPageHooks(page, hooks);
        }
        shell->Start();
    }
    std::vector<int> Open() const {
        std::vector<int> pages;
        for (const auto& e : shell->View().subWindows) {
            pages.push_back(e.page);
        }
        return pages;
    }
    ScreenPoint PositionOf(int page) const {
        for (const auto& e : shell->View().subWindows) {
            if (e.page == page) {
                return {e.x, e.y};
            }
        }
        return {-99, -99};
    }
    MemoryPositions store;
    std::map<int, int> entered;
    std::map<int, int> cycled;
};

TEST(ShellSubWindows, PageInASubWindowIsRefreshedLikeTheActiveTab) {
    SubWindowRig rig;
    ASSERT_TRUE(rig.TickUntilConnected());
    ASSERT_TRUE(rig.shell->View().tabShown[shell::kPageCurrentOutputs]);
    const int entered = rig.entered[shell::kPageCurrentOutputs];
    ASSERT_TRUE(rig.shell->SubWindowOpen(shell::kPageCurrentOutputs));
    EXPECT_EQ(rig.entered[shell::kPageCurrentOutputs], entered + 1);

    rig.cycled.clear();
    rig.Ticks(3);
    EXPECT_EQ(rig.shell->View().activeTab, shell::kPageSystem);
    EXPECT_EQ(rig.cycled[shell::kPageCurrentOutputs], 3);
    EXPECT_EQ(rig.cycled[shell::kPageSystem], 3);
    EXPECT_EQ(rig.cycled[shell::kPageFreqInputs], 0);

    // Showing the page puts it back onto its sheet.
    rig.shell->ShowPage(shell::kPageCurrentOutputs, true);
    EXPECT_TRUE(rig.Open().empty());
    rig.cycled.clear();
    rig.Ticks(2);
    EXPECT_EQ(rig.cycled[shell::kPageCurrentOutputs], 2);
    EXPECT_EQ(rig.cycled[shell::kPageSystem], 0);
}

TEST(ShellSubWindows, ReconnectReopensTheSamePagesAtTheirStoredPositions) {
    SubWindowRig rig;
    ASSERT_TRUE(rig.TickUntilConnected());
    ASSERT_TRUE(rig.shell->SubWindowOpen(shell::kPageCurrentOutputs));
    ASSERT_TRUE(rig.shell->SubWindowOpen(shell::kPageFreqInputs));
    rig.shell->SubWindowMoved(shell::kPageCurrentOutputs, {700, 40});
    rig.shell->SubWindowMoved(shell::kPageFreqInputs, {20, 500});

    rig.wire.Unplug();
    rig.Ticks(3);
    ASSERT_FALSE(rig.shell->UiConnected());
    EXPECT_EQ(rig.shell->View().subWindowBackup, (std::vector<int>{3, 2}));
    // While the device is away the user closes both windows.
    rig.shell->SubWindowClose(shell::kPageCurrentOutputs);
    rig.shell->SubWindowClose(shell::kPageFreqInputs);
    EXPECT_TRUE(rig.Open().empty());

    rig.wire.Replug();
    ASSERT_TRUE(rig.TickUntilConnected());
    // Restored from the last remembered to the first.
    EXPECT_EQ(rig.Open(), (std::vector<int>{2, 3}));
    EXPECT_EQ(rig.PositionOf(shell::kPageCurrentOutputs), (ScreenPoint{700, 40}));
    EXPECT_EQ(rig.PositionOf(shell::kPageFreqInputs), (ScreenPoint{20, 500}));
    rig.cycled.clear();
    rig.Ticks(1);
    EXPECT_EQ(rig.cycled[shell::kPageCurrentOutputs], 1);
    EXPECT_EQ(rig.cycled[shell::kPageFreqInputs], 1);

    // A window still open over the disconnect stays as it is.
    rig.wire.Unplug();
    rig.Ticks(3);
    ASSERT_FALSE(rig.shell->UiConnected());
    rig.wire.Replug();
    ASSERT_TRUE(rig.TickUntilConnected());
    EXPECT_EQ(rig.Open(), (std::vector<int>{2, 3}));

    rig.shell->SubWindowsCloseAll();
    EXPECT_TRUE(rig.Open().empty());
    EXPECT_TRUE(rig.shell->View().subWindowBackup.empty());
    EXPECT_EQ(rig.store.stored[shell::kPageFreqInputs], (ScreenPoint{20, 500}));
}

TEST(ShellSubWindows, DoubleClickOpensTheActivePageAndMovesToTheNextTab) {
    SubWindowRig rig;
    ASSERT_TRUE(rig.TickUntilConnected());
    rig.shell->ShowPage(shell::kPageCurrentOutputs, true);
    rig.services.sounds.clear();
    ASSERT_TRUE(rig.shell->SubWindowOpenByUser());
    EXPECT_EQ(rig.Open(), std::vector<int>{3});
    EXPECT_EQ(rig.LastSound(), shell::kSndDoi);
    // The next visible tab after page 3 in tab order.
    int next = 4;
    while (!rig.shell->View().tabShown[next]) {
        next = (next + 1) % shell::kPageCount;
    }
    EXPECT_EQ(rig.shell->View().activeTab, next);

    // The busy lock refuses.
    rig.shell->BusyBegin();
    EXPECT_FALSE(rig.shell->SubWindowOpenByUser());
    EXPECT_EQ(rig.LastSound(), shell::kSndGluck);
    rig.shell->BusyEnd();

    // So does a lost link.
    rig.wire.Unplug();
    rig.Ticks(3);
    rig.services.sounds.clear();
    EXPECT_FALSE(rig.shell->SubWindowOpenByUser());
    EXPECT_EQ(rig.LastSound(), shell::kSndGluck);
}

TEST(ShellSubWindows, UserLevelZeroNeverOpensOne) {
    SubWindowRig rig(0);
    ASSERT_TRUE(rig.TickUntilConnected());
    rig.services.sounds.clear();
    EXPECT_FALSE(rig.shell->SubWindowOpenByUser());
    EXPECT_TRUE(rig.Open().empty());
    EXPECT_TRUE(rig.services.sounds.empty());
    EXPECT_EQ(rig.shell->View().activeTab, shell::kPageSystem);
}

}  // namespace
}  // namespace mzt
