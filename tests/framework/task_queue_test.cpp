// The main thread's task queue that both desktop backends post through: order, one wake-up for
// the waiting tasks, a wake-up that failed tried again, and the tasks dropped at the end.

#include "framework/task_queue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace korvane::testing {
namespace {

using framework::TaskQueue;

TEST(TaskQueue, OneWakeUpStandsForTheTasksUntilTheyRunAndTheyRunInOrder) {
    TaskQueue queue;
    int wakes = 0;
    const auto wake = [&] {
        ++wakes;
        return true;
    };
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 1000; ++i) {
            EXPECT_TRUE(queue.post([&ran, i] { ran.push_back(i); }, wake));
        }
    });
    poster.join();
    EXPECT_EQ(wakes, 1);
    // A task that posts another: the wake-up it stood for has arrived, so the new one wakes.
    EXPECT_TRUE(
        queue.post([&] { EXPECT_TRUE(queue.post([&] { ran.push_back(-1); }, wake)); }, wake));
    queue.run();
    ASSERT_EQ(ran.size(), 1001U);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(ran.back(), -1) << "run() takes what arrives while it runs";
    EXPECT_EQ(wakes, 2);
}

TEST(TaskQueue, AWakeUpThatFailedIsTriedAgain) {
    TaskQueue queue;
    bool can_wake = false;
    int asked = 0;
    const auto wake = [&] {
        ++asked;
        return can_wake;
    };
    EXPECT_TRUE(queue.post([] {}, wake));
    EXPECT_TRUE(queue.post([] {}, wake));
    EXPECT_EQ(asked, 2) << "each post tries while none has reached the main thread";
    can_wake = true;
    queue.wake_for_waiting(wake);
    EXPECT_EQ(asked, 3);
    queue.wake_for_waiting(wake);
    EXPECT_TRUE(queue.post([] {}, wake));
    EXPECT_EQ(asked, 3) << "woken already";
}

TEST(TaskQueue, ClosingDropsTheWaitingTasksAndRefusesNewOnes) {
    TaskQueue queue;
    const auto wake = [] { return true; };
    auto capture = std::make_shared<int>(0);
    bool second_ran = false;
    EXPECT_TRUE(queue.post([&] { queue.close(); }, wake));
    EXPECT_TRUE(queue.post([capture, &second_ran] { second_ran = true; }, wake));
    queue.run();
    EXPECT_FALSE(second_ran) << "the task after the close does not run";
    EXPECT_EQ(capture.use_count(), 1) << "and its captures are released";
    EXPECT_FALSE(queue.post([] {}, wake));
    int woken = 0;
    queue.wake_for_waiting([&] { return ++woken > 0; });
    EXPECT_EQ(woken, 0);
}

}  // namespace
}  // namespace korvane::testing
