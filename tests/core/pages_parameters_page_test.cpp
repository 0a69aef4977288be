// The Parameters page model over the simulated controller, in virtual time:
// tree build, showing and writing objects, the protected check, following
// the device's changes, and a link that drops while the tree is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/Sound.h"
#include "link/Odi.h"
#include "pages/ParametersPage.h"
#include "shell/PageTable.h"
#include "shell/Shell.h"
#include "sim/SimClock.h"
#include "sim/SimController.h"
#include "sim/SimParameters.h"
#include "sim/SimTransport.h"

#include "shell_rig.h"

using namespace mzt;
using pages::ParametersPage;
using pages::TreeNode;

namespace {

struct Rig : shelltest::ShellRig {
    std::unique_ptr<ParametersPage> page;
    std::vector<bool> findMenu;
    int eventsProcessed = 0;
    std::function<void()> afterObject;  // runs after each object of a build

    explicit Rig(int userLevel = 0) : ShellRig(userLevel, true) {
        page = std::make_unique<ParametersPage>(
            *shell,
            [this] {
                ++eventsProcessed;
                if (afterObject) {
                    afterObject();
                }
            },
            [this](bool on) { findMenu.push_back(on); });
        shell->SetPageHooks(shell::kPageParm, page->Hooks());
        shell->Start();
        TickUntilConnected(3);
    }

    uint16_t IndexOf(uint16_t code) {
        const auto& v = device.Parameters().parameters;
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i].code == code) {
                return static_cast<uint16_t>(i);
            }
        }
        ADD_FAILURE() << "no parameter " << code;
        return 0;
    }
    int32_t KeyOf(uint16_t code) { return pages::kParameterKeyBase + IndexOf(code); }
    int32_t DeviceValue(uint16_t code) { return device.Parameters().Value(code); }
};

// The texts along the path to the first node with `key`; empty when none.
bool PathTo(const TreeNode& node, int32_t key, std::vector<std::string>& path) {
    for (const TreeNode& child : node.children) {
        path.push_back(child.text);
        if (child.key == key || PathTo(child, key, path)) {
            return true;
        }
        path.pop_back();
    }
    return false;
}

std::vector<std::string> Path(const Rig& rig, int32_t key) {
    std::vector<std::string> path;
    PathTo(rig.page->Tree(), key, path);
    return path;
}

void CollectKeys(const TreeNode& node, std::vector<int32_t>& keys) {
    for (const TreeNode& child : node.children) {
        if (child.key >= 0) {
            keys.push_back(child.key);
        }
        CollectKeys(child, keys);
    }
}

}  // namespace

TEST(PagesParametersPage, BuildsTheTreeOfTheExposedObjects) {
    Rig rig;
    ASSERT_TRUE(rig.shell->UiConnected());
    EXPECT_TRUE(rig.page->TreeEmpty());
    rig.page->Cycle();  // first refresh after connecting builds the tree
    ASSERT_FALSE(rig.page->TreeEmpty());
    EXPECT_FALSE(rig.shell->Busy());
    EXPECT_FALSE(rig.page->Building());
    EXPECT_GT(rig.eventsProcessed, 0);

    const TreeNode& root = rig.page->Tree();
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].text, "Parameters");
    EXPECT_EQ(root.children[1].text, "Charlines");

    struct Case {
        uint16_t code;
        std::vector<std::string> path;
    };
    const Case cases[] = {
        {6070, {"Parameters", "Misc", "OpMode"}},
        {3020, {"Parameters", "Display", "Contrast"}},
        {6080, {"Parameters", "Display", "Line1", "Source"}},
        {3600, {"Parameters", "Inputs", "FixedA"}},
        {3815, {"Parameters", "Clock", "UtcDifference"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Path(rig, rig.KeyOf(c.code)), c.path) << c.code;
    }
    // Only the exposed numbers, at any level: no calibration (3700), no
    // further fixed values (3602..), no fieldbus mask (6100).
    std::vector<int32_t> keys;
    CollectKeys(root, keys);
    for (int32_t key : keys) {
        if (key < pages::kCharLineKeyBase) {
            const uint16_t code =
                rig.device.Parameters().parameters[static_cast<size_t>(key & 0xFFFF)].code;
            EXPECT_TRUE(pages::IsExposedParameter(code)) << code;
        } else {
            const uint16_t code =
                rig.device.Parameters().lines[static_cast<size_t>(key & 0xFFFF)].code;
            EXPECT_TRUE(code == 4800 || code == 4801) << code;
        }
    }
    EXPECT_EQ(keys.size(), 28u + 2u);

    // Sorted without regard to case.
    std::vector<std::string> groups;
    for (const TreeNode& g : root.children[0].children) {
        groups.push_back(g.text);
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"Cards", "Clock", "Display", "Inputs", "Misc",
                                                "Outputs", "System"}));
    // The first node under Parameters is a group: it is selected, nothing shown.
    EXPECT_EQ(rig.page->SelectedKey(), pages::kGroupKey);
    EXPECT_TRUE(rig.page->FirstNodeSelected());
    EXPECT_FALSE(rig.page->Parameter().shown);

    // A second refresh does not build again.
    const size_t counts = rig.Logged(0x50, 0x0000);
    rig.page->Cycle();
    EXPECT_EQ(rig.Logged(0x50, 0x0000), counts);
}

TEST(PagesParametersPage, ShowsAndWritesTheObjectShown) {
    Rig rig(1);
    rig.page->Cycle();
    const int32_t key = rig.KeyOf(3021);
    EXPECT_TRUE(rig.page->ShowObject(key));
    const pages::ParameterPanel& p = rig.page->Parameter();
    ASSERT_TRUE(p.shown);
    EXPECT_EQ(p.code, "3021");
    EXPECT_EQ(p.name, "Display.Brightness");
    EXPECT_EQ(p.value, "80");
    EXPECT_EQ(p.range, "-100...100");
    EXPECT_EQ(p.defaultValue, "80");
    EXPECT_TRUE(p.defaultShown);
    EXPECT_FALSE(p.protectedShown);
    EXPECT_TRUE(p.buttonsEnabled);
    EXPECT_TRUE(p.extras.empty());  // below user level 3
    EXPECT_EQ(rig.page->SelectedKey(), key);

    struct Case {
        const char* typed;
        int32_t inForce;
        int sound;
        const char* note = nullptr;  // refused with this note: nothing sent
    };
    const Case cases[] = {
        {"-40", -40, common::SND_DIDA},
        // Refused, never read as 0, wrapped (4294967356 would be 60) or left
        // to the device to limit.
        {"12x", -40, common::SND_GLUCK, "Not a number: enter a whole number in -100..100"},
        {"", -40, common::SND_GLUCK, "Empty, nothing sent: enter a whole number in -100..100"},
        {"500", -40, common::SND_GLUCK, "Out of range: enter a whole number in -100..100"},
        {"-7", -7, common::SND_DIDA},
        {"4294967356", -7, common::SND_GLUCK, "Out of range: enter a whole number in -100..100"},
        {"4294967297", -7, common::SND_GLUCK, "Out of range: enter a whole number in -100..100"},
    };
    for (const Case& c : cases) {
        rig.page->TargetEdited(c.typed);
        EXPECT_TRUE(rig.page->Parameter().targetChanged);
        const size_t writes = rig.Logged(0x50, 0x0002);
        rig.shell->ShowNote("");
        rig.page->ChangeButton();
        EXPECT_EQ(rig.Logged(0x50, 0x0002), writes + (c.note == nullptr ? 1u : 0u)) << c.typed;
        EXPECT_EQ(rig.DeviceValue(3021), c.inForce) << c.typed;
        EXPECT_EQ(rig.page->Parameter().value, std::to_string(c.inForce)) << c.typed;
        EXPECT_FALSE(rig.page->Parameter().targetChanged);
        EXPECT_EQ(rig.LastSound(), c.sound) << c.typed;
        EXPECT_EQ(rig.shell->View().note, c.note == nullptr ? "" : c.note) << c.typed;
    }
    // Enter in the target edit and the default button write too.
    rig.page->TargetEdited("33");
    rig.page->TargetEnter();
    EXPECT_EQ(rig.DeviceValue(3021), 33);
    rig.page->DefaultButton();
    EXPECT_EQ(rig.DeviceValue(3021), 80);
    EXPECT_TRUE(rig.page->Parameter().defaultShown);
}

TEST(PagesParametersPage, NothingIsWrittenWhenNoParameterIsShown) {
    Rig rig(1);
    rig.page->Cycle();
    const size_t writes = rig.Logged(0x50, 0x0002);
    rig.page->ShowObject(pages::kGroupKey);
    rig.page->ChangeSelected(5);
    EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
    // A characteristic line is shown: no parameter write either.
    rig.page->ShowObject(pages::kCharLineKeyBase + 0);
    EXPECT_TRUE(rig.page->CharLine().shown);
    EXPECT_FALSE(rig.page->Parameter().shown);
    rig.page->ChangeSelected(5);
    EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
    EXPECT_EQ(rig.Logged(0x50, 0x0002), writes);
    // An index beyond the table shows nothing.
    EXPECT_FALSE(rig.page->ShowObject(pages::kParameterKeyBase + 0xFFF0));
    EXPECT_FALSE(rig.page->Parameter().shown);
}

TEST(PagesParametersPage, EnterDoesNothingAtUserLevelZero) {
    Rig rig(0);
    rig.page->Cycle();
    rig.page->ShowObject(rig.KeyOf(3020));
    rig.page->TargetEdited("40");
    rig.page->TargetEnter();
    EXPECT_EQ(rig.DeviceValue(3020), 32);
    EXPECT_EQ(rig.Logged(0x50, 0x0002), 0u);
}

TEST(PagesParametersPage, ProtectedParameterNeedsLevelThree) {
    struct Case {
        int level;
        bool written;
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.level);
        Rig rig(c.level);
        rig.page->Cycle();
        const uint16_t index = rig.IndexOf(3120);
        rig.page->ShowObject(pages::kParameterKeyBase + index);
        const pages::ParameterPanel& p = rig.page->Parameter();
        EXPECT_TRUE(p.protectedShown);
        EXPECT_EQ(p.buttonsEnabled, c.written);
        if (c.level >= 3) {
            char extras[80];
            std::snprintf(extras, sizeof extras, "idx=<%04u> aix=<0000> adr=<0x%04X> flags=<20>",
                          index, 0x2000 + 4 * index);
            EXPECT_EQ(p.extras, extras);
        } else {
            EXPECT_TRUE(p.extras.empty());
        }
        // Neither the button nor Enter gets past the check.
        rig.page->TargetEdited("120");
        rig.page->ChangeButton();
        rig.page->TargetEdited("121");
        rig.page->TargetEnter();
        EXPECT_EQ(rig.DeviceValue(3120), c.written ? 121 : 60);
        EXPECT_EQ(rig.Logged(0x50, 0x0002), c.written ? 2u : 0u);
        if (!c.written) {
            EXPECT_EQ(rig.LastSound(), common::SND_GLUCK);
        }
    }
}

TEST(PagesParametersPage, FindObjectThenWriteGoesToTheObjectFound) {
    Rig rig(3);
    rig.page->Cycle();
    rig.page->ShowObject(rig.KeyOf(3020));
    // The calibration parameter has no node in the tree.
    const int32_t key = rig.KeyOf(3700);
    rig.page->ShowObject(key);
    EXPECT_EQ(rig.page->ShownKey(), key);
    EXPECT_EQ(rig.page->Parameter().code, "3700");
    rig.page->ChangeSelected(-5);
    EXPECT_EQ(rig.DeviceValue(3700), -5);
    EXPECT_EQ(rig.DeviceValue(3020), 32);
    const sim::SimLogEntry* w = rig.device.LastLogged(0x50, 0x0002);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Value("index"), rig.IndexOf(3700));
    EXPECT_EQ(w->Value("access"), 3);
}

TEST(PagesParametersPage, FollowsChangesTheDeviceMakes) {
    Rig rig(1);
    rig.page->Cycle();
    rig.page->ShowObject(rig.KeyOf(3020));
    ASSERT_EQ(rig.page->Parameter().value, "32");

    // No change reported: the panel is not read again.
    rig.page->Cycle();  // clears the marker of anything earlier
    const size_t reads = rig.Logged(0x50, 0x0001);
    rig.page->Cycle();
    EXPECT_EQ(rig.Logged(0x50, 0x0001), reads);

    rig.device.Parameters().SetWander(3020, 1000);
    rig.page->Cycle();  // arms the wander
    rig.clock.AdvanceMs(1500);
    rig.page->Cycle();
    EXPECT_EQ(rig.DeviceValue(3020), 33);
    EXPECT_EQ(rig.page->Parameter().value, "33");
    EXPECT_EQ(rig.page->Parameter().target, "33");
    rig.clock.AdvanceMs(1500);
    rig.page->Cycle();
    EXPECT_EQ(rig.page->Parameter().value, "32");
}

TEST(PagesParametersPage, LinkDropDuringTheBuildLeavesNoHalfTree) {
    Rig rig;
    ASSERT_TRUE(rig.shell->UiConnected());
    rig.wire.Faults().linkDropAfter = static_cast<int>(rig.wire.Answered()) + 20;
    rig.page->Cycle();
    EXPECT_TRUE(rig.page->TreeEmpty());
    EXPECT_FALSE(rig.page->Building());
    EXPECT_FALSE(rig.shell->Busy());
    EXPECT_FALSE(rig.odi.Connected());
    const size_t reads = rig.Logged(0x50, 0x0001);
    EXPECT_LT(reads, rig.device.Parameters().parameters.size());

    // Back again: the next refresh builds the whole tree.
    rig.wire.Faults().linkDropAfter = -1;
    ASSERT_TRUE(rig.TickUntilConnected());
    rig.page->Cycle();
    EXPECT_FALSE(rig.page->TreeEmpty());
    std::vector<int32_t> keys;
    CollectKeys(rig.page->Tree(), keys);
    EXPECT_EQ(keys.size(), 30u);
}

TEST(PagesParametersPage, UnplugDuringTheBuildEndsItAndFreezesThePages) {
    Rig rig;
    ASSERT_TRUE(rig.shell->UiConnected());
    rig.afterObject = [&rig] {
        if (rig.eventsProcessed == 5) {
            rig.wire.Unplug();
        }
    };
    rig.page->Cycle();
    // The loop ended at the next object, with nothing half built.
    EXPECT_EQ(rig.eventsProcessed, 5);
    EXPECT_TRUE(rig.page->TreeEmpty());
    EXPECT_FALSE(rig.page->Building());
    EXPECT_FALSE(rig.shell->Busy());
    EXPECT_FALSE(rig.shell->View().progressBar);
    // The pages froze, the window shows no device.
    EXPECT_TRUE(rig.shell->Frozen());
    EXPECT_FALSE(rig.shell->UiConnected());
    EXPECT_EQ(rig.shell->View().panels[0], "----");
    EXPECT_EQ(rig.shell->View().connectLamp, shell::kRgbRed);
    // Frozen pages are not refreshed: the next ticks only look for a device.
    rig.device.ClearLog();
    rig.Ticks(3);
    EXPECT_EQ(rig.device.Log().size(), 0u);
}

TEST(PagesParametersPage, ARefusedReadDuringTheBuildIsTriedAgainOnTheNextEntry) {
    struct Case {
        const char* what;
        uint8_t cmd;
        uint16_t sub;
    };
    const Case cases[] = {
        {"parameter count", 0x50, 0x0000},
        {"parameter descriptors", 0x50, 0x0001},
        {"line count", 0x51, 0x0000},
        {"lines", 0x51, 0x0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        ASSERT_TRUE(rig.shell->UiConnected());
        rig.page->Enter();
        rig.wire.Faults().Refuse(c.cmd, c.sub);
        rig.page->Cycle();
        // Nothing half read is shown; the link stays up (a refusal is an answer).
        EXPECT_TRUE(rig.page->TreeEmpty());
        EXPECT_FALSE(rig.shell->Busy());
        EXPECT_TRUE(rig.odi.Connected());
        // The refresh does not hammer a refusing device with whole builds.
        const size_t counts = rig.Logged(0x50, 0x0000);
        rig.page->Cycle();
        EXPECT_EQ(rig.Logged(0x50, 0x0000), counts);

        // The device answers again: the next entry to the page builds the tree.
        rig.wire.Faults().refuse.clear();
        rig.page->Leave();
        rig.page->Enter();
        rig.page->Cycle();
        EXPECT_FALSE(rig.page->TreeEmpty());
        std::vector<int32_t> keys;
        CollectKeys(rig.page->Tree(), keys);
        EXPECT_EQ(keys.size(), 30u);
    }
}

TEST(PagesParametersPage, DisconnectClearsTheTreeAndTheFindMenuFollowsEnterAndLeave) {
    Rig rig(1);
    rig.page->Enter();
    rig.page->Cycle();
    rig.page->ShowObject(rig.KeyOf(3020));
    rig.page->Leave();
    EXPECT_EQ(rig.findMenu, (std::vector<bool>{true, false}));

    rig.wire.Unplug();
    rig.Ticks(5);
    ASSERT_FALSE(rig.shell->UiConnected());
    EXPECT_TRUE(rig.page->TreeEmpty());
    EXPECT_FALSE(rig.page->Parameter().shown);
    EXPECT_EQ(rig.page->ShownKey(), pages::kGroupKey);
    // Without a link the refresh neither builds nor asks.
    const size_t logged = rig.device.Log().size();
    rig.page->Cycle();
    EXPECT_EQ(rig.device.Log().size(), logged);
}
