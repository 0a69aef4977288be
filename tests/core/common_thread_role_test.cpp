// Which thread may call the device side and the window side: a call from a
// thread marked for the other side ends the program with a message naming
// the function, in the builds that check; the device thread marks itself.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>

#include "common/ThreadRole.h"
#include "link/CommandsSystem.h"
#include "pages/IoCardsPage.h"
#include "shell/DeviceThread.h"
#include "shell/Shell.h"

#include "shell_rig.h"

using namespace mzt;
using common::ThreadRole;

namespace {

struct SideCase {
    const char* name;
    std::function<void()> call;
    const char* message;  // what the abort names
};

std::vector<SideCase> DeviceSideCases() {
    return {
        {"a transaction",
         [] {
             link::Odi odi;
             (void)link::SysResetTiming(odi);
         },
         "Odi::OdiTransact.* belongs to the device thread but was called on the window thread"},
        {"a shell operation",
         [] {
             shelltest::ShellRig rig;
             rig.shell->ResetBox();
         },
         "Shell::ResetBox.* belongs to the device thread but was called on the window thread"},
        {"a page action",
         [] {
             shelltest::ShellRig rig;
             pages::IoCardsPage page(*rig.shell, {});
             page.OffsetClicked(2);
         },
         "IoCardsPage::OffsetClicked.* belongs to the device thread but was called on the window "
         "thread"},
    };
}

}  // namespace

TEST(ThreadRoleDeathTest, DeviceSideCalledOnTheWindowThreadAborts) {
    if (!common::ThreadChecksOn()) {
        GTEST_SKIP() << "this build does not check threads";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const SideCase& c : DeviceSideCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                common::SetThreadRole(ThreadRole::kWindow);
                c.call();
            },
            c.message);
    }
}

TEST(ThreadRoleDeathTest, WindowSideCalledOnTheDeviceThreadAborts) {
    if (!common::ThreadChecksOn()) {
        GTEST_SKIP() << "this build does not check threads";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            common::SetThreadRole(ThreadRole::kDevice);
            common::ExpectThreadRole(ThreadRole::kWindow, "MainWindow::sync");
        },
        "MainWindow::sync belongs to the window thread but was called on the device thread");
}

// The same calls run on the device thread and on a thread nobody marked (the
// inline executor of the tests and the command-line program).
TEST(ThreadRole, DeviceSideRunsOnTheDeviceThreadAndOnUnmarkedOnes) {
    for (const ThreadRole role : {ThreadRole::kDevice, ThreadRole::kAny}) {
        const common::ScopedThreadRole mark(role);
        for (const SideCase& c : DeviceSideCases()) {
            SCOPED_TRACE(c.name);
            c.call();
        }
        EXPECT_EQ(common::CurrentThreadRole(), role);
    }
    EXPECT_EQ(common::CurrentThreadRole(), ThreadRole::kAny);
}

// The device thread marks itself before its first task; the thread that
// posts stays as it was.
TEST(ThreadRole, TheDeviceThreadMarksItself) {
    shell::DeviceThread::Setup setup;
    shell::DeviceThread thread(std::move(setup));
    thread.Start();
    std::promise<ThreadRole> seen;
    thread.Post([&seen] { seen.set_value(common::CurrentThreadRole()); });
    EXPECT_EQ(seen.get_future().get(), ThreadRole::kDevice);
    EXPECT_EQ(common::CurrentThreadRole(), ThreadRole::kAny);
    thread.Stop();
}
