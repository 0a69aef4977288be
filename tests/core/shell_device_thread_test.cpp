// The device thread, the questions it hands to the window thread and the
// hand-over of the views, with real threads (the thread sanitizer run
// checks them too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/DeviceThread.h"
#include "shell/DialogBridge.h"
#include "shell/DialogRules.h"
#include "shell/ViewBoard.h"

using namespace mzt;
using shell::DeviceThread;

namespace {

// Waits (bounded only against a hang) until `done`.
template <class F>
bool Eventually(F done) {
    // Polls every millisecond for up to 20000 rounds, about twenty seconds. It checks once more at
    // the end, so a condition that turns true during the last sleep still counts.
    for (int i = 0; i < 20000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

}  // namespace

// Five tasks posted before Start must run in the order they were posted, all on one thread that is
// not the test thread, with afterTask called once after each.
TEST(ShellDeviceThread, RunsTasksInOrderOnItsOwnThreadAndPublishesAfterEach) {
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> published{0};
    DeviceThread::Setup setup;
    setup.afterTask = [&] { ++published; };
    DeviceThread device(setup);
    // The index is captured by value, so each task records its own number. The shared vectors are
    // written under m from the device thread.
    for (int i = 0; i < 5; ++i) {
        device.Post([&, i] {
            const std::lock_guard<std::mutex> lock(m);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    // Posted tasks make the thread non-idle even before it has started.
    EXPECT_FALSE(device.Idle());  // queued before the thread runs
    device.Start();
    ASSERT_TRUE(Eventually([&] { return device.Idle(); }));
    // The recorded order and threads are read only after the queue drained and the thread was
    // stopped.
    device.Stop();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const std::thread::id& id : threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, threads.front());
    }
    EXPECT_EQ(published.load(), 5);
    EXPECT_FALSE(device.Running());
}

// Ticks must not begin before StartTicks, and a tick must never run while a task runs.
TEST(ShellDeviceThread, TicksOnlyAfterStartAndNeverBesideATask) {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> ticks{0};
    // The shared counter rises above 1 only if a tick and a task are inside at the same time.
    auto enter = [&] {
        if (++inside > 1) {
            overlapped = true;
        }
    };
    DeviceThread::Setup setup;
    setup.tickIntervalMs = 2;
    setup.tick = [&] {
        enter();
        ++ticks;
        --inside;
    };
    DeviceThread device(setup);
    device.Start();
    std::atomic<bool> ran{false};
    device.Post([&] { ran = true; });
    ASSERT_TRUE(Eventually([&] { return ran.load() && device.Idle(); }));
    // The thread has run a task, yet no tick has come, because StartTicks was not called yet.
    EXPECT_EQ(ticks.load(), 0);

    device.StartTicks();
    // Each task sleeps 3 ms, longer than the 2 ms tick interval, so ticks fall due while tasks
    // run. The overlapped flag stays false only if ticks wait for the task in hand.
    for (int i = 0; i < 20; ++i) {
        device.Post([&] {
            enter();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            --inside;
        });
    }
    ASSERT_TRUE(Eventually([&] { return ticks.load() >= 10; }));
    device.Stop();
    EXPECT_FALSE(overlapped.load());
}

// A task that waits lets ticks run but holds back later tasks. Stop ends a wait and a sleep at
// once and drops the tasks still queued.
TEST(ShellDeviceThread, AWaitRunsTicksButNoTasksAndStopEndsIt) {
    std::atomic<int> ticks{0};
    DeviceThread::Setup setup;
    setup.tickIntervalMs = 1;
    setup.tick = [&] { ++ticks; };
    DeviceThread device(setup);
    device.Start();
    device.StartTicks();

    std::atomic<bool> ready{false};
    std::atomic<bool> laterTaskRan{false};
    std::atomic<bool> laterRanInsideWait{false};
    std::promise<bool> first;
    device.Post([&] {
        // WaitUntil returns true once the condition holds. Whether the second task had run by then
        // is recorded at the moment the wait returns.
        first.set_value(device.WaitUntil([&] { return ready.load(); }));
        laterRanInsideWait = laterTaskRan.load();
    });
    device.Post([&] { laterTaskRan = true; });
    ASSERT_TRUE(Eventually([&] { return ticks.load() >= 5; }));  // ticks go on in the wait
    EXPECT_FALSE(laterTaskRan.load());
    ready = true;
    // The flag is set before Wake, so the woken wait finds its condition true.
    device.Wake();
    EXPECT_TRUE(first.get_future().get());
    ASSERT_TRUE(Eventually([&] { return laterTaskRan.load(); }));
    EXPECT_FALSE(laterRanInsideWait.load());

    // Quitting: a wait and a sleep end at once, queued tasks are dropped.
    std::promise<bool> second;
    std::atomic<bool> slept{false};
    std::atomic<bool> dropped{true};
    std::atomic<bool> waiting{false};
    // The condition is never true, so this wait ends only through Stop. The ten-minute sleep after
    // it must also return at once, since slept is checked right after Stop.
    device.Post([&] {
        waiting = true;
        second.set_value(device.WaitUntil([] { return false; }));
        device.SleepMs(600000);
        slept = true;
    });
    // The flag stays true only if this queued task never runs.
    device.Post([&] { dropped = false; });
    ASSERT_TRUE(Eventually([&] { return waiting.load(); }));
    device.Stop();
    EXPECT_FALSE(second.get_future().get());
    EXPECT_TRUE(slept.load());
    EXPECT_TRUE(dropped.load());
    EXPECT_FALSE(device.Running());
    device.Post([&] { dropped = false; });  // refused after the stop
    EXPECT_TRUE(dropped.load());
}

// A window thread that answers the questions the device side asks.
struct QuestionRig {
    DeviceThread device{DeviceThread::Setup{}};
    std::mutex m;
    std::vector<shell::DialogRequest> asked;
    std::function<void(shell::DialogReply)> reply;
    shell::DialogBridge bridge{device, [this](shell::DialogRequest r, auto answer) {
                                   const std::lock_guard<std::mutex> lock(m);
                                   asked.push_back(std::move(r));
                                   reply = std::move(answer);
                               }};
    QuestionRig() { device.Start(); }
    bool Asked() {
        const std::lock_guard<std::mutex> lock(m);
        return static_cast<bool>(reply);
    }
    // The callback is moved out and cleared under the lock, then called outside it. The join makes
    // the answer finished before Answer returns.
    void Answer(shell::DialogReply r) {
        std::function<void(shell::DialogReply)> f;
        {
            const std::lock_guard<std::mutex> lock(m);
            f = std::move(reply);
            reply = nullptr;
        }
        std::thread([f, r] { f(r); }).join();  // from yet another thread
    }
};

// While the question is open, the bridge's OpenCount is 1. The device side gets the answer the
// window gave, and the count drops back to 0.
TEST(ShellDialogBridge, TheDeviceSideWaitsForTheAnswerOfTheWindow) {
    QuestionRig rig;
    std::promise<int> answer;
    rig.device.Post([&] { answer.set_value(rig.bridge.Message("Reset?", 3, 12)); });
    ASSERT_TRUE(Eventually([&] { return rig.Asked(); }));
    EXPECT_EQ(rig.bridge.OpenCount(), 1);
    EXPECT_EQ(rig.asked[0].text, "Reset?");
    EXPECT_EQ(rig.asked[0].buttons, 12);
    shell::DialogReply ok;
    ok.answer = shell::kAnswerOk;
    rig.Answer(ok);
    EXPECT_EQ(answer.get_future().get(), shell::kAnswerOk);
    EXPECT_EQ(rig.bridge.OpenCount(), 0);

    // Input: confirmed takes the text, cancelled leaves it.
    for (const bool confirmed : {true, false}) {
        std::promise<std::pair<bool, std::string>> input;
        rig.device.Post([&] {
            std::string text = "old";
            // The text is an in-out argument. A confirmed reply replaces it with the reply's text,
            // and a cancelled one leaves "old".
            const bool got = rig.bridge.Input("Find", "Number?", text, false);
            input.set_value({got, text});
        });
        ASSERT_TRUE(Eventually([&] { return rig.Asked(); }));
        shell::DialogReply r;
        r.confirmed = confirmed;
        r.text = confirmed ? "3815" : "";
        rig.Answer(r);
        const auto [got, text] = input.get_future().get();
        EXPECT_EQ(got, confirmed);
        EXPECT_EQ(text, confirmed ? "3815" : "old");
    }
}

// Stopping the device thread while a question is open ends the wait with the cancel answer and
// closes the question.
TEST(ShellDialogBridge, QuitAnswersCancel) {
    QuestionRig rig;
    std::promise<int> answer;
    rig.device.Post([&] { answer.set_value(rig.bridge.Message("Format?", 3, 11)); });
    ASSERT_TRUE(Eventually([&] { return rig.Asked(); }));
    rig.device.Stop();  // the window never answered
    EXPECT_EQ(answer.get_future().get(), shell::kAnswerCancel);
    EXPECT_EQ(rig.bridge.OpenCount(), 0);
    // A late answer from the window goes nowhere.
    shell::DialogReply late;
    late.answer = shell::kAnswerYes;
    // The stored callback is still called after the stop; the test only needs it to return without
    // effect.
    rig.Answer(late);
}

// Notify fires on the first Publish and not again until Take, which returns the latest view.
// Version counts every Publish, three here.
TEST(ShellViewBoard, TellsTheWindowOnceUntilItTakesTheViews) {
    shell::ViewBoard<std::string> board;
    int told = 0;
    board.SetNotify([&] { ++told; });
    board.Publish("a");
    board.Publish("b");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(board.Take(), "b");
    board.Publish("c");
    EXPECT_EQ(told, 2);
    EXPECT_EQ(board.Version(), 3u);
}
