// Threads held by a group: returned ones are joined as new ones start, a stop reaches each, a
// closed group starts nothing, and the wait for the group ends with its last thread or its limit.
#include "platform/thread_group.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "support/eventually.hpp"
#include "support/manual_clock.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// A body that sleeps on the clock until its stop, as the program's loops do.
void sleep_until_stopped(const std::stop_token& stop) {
    (void)clock().sleep_for(std::chrono::hours(1), stop);
}

TEST(ThreadGroup, ThreadsThatReturnedAreJoinedAtTheNextStartSoNonePileUp) {
    ThreadGroup group;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(group.start([](const std::stop_token&) {}));
        ASSERT_TRUE(eventually([&] { return group.running() == 0; }));
    }
    EXPECT_EQ(group.held(), 1u) << "only the last one, which no start came after";

    testing::ManualClockScope manual;
    ASSERT_TRUE(group.start(sleep_until_stopped));
    ASSERT_TRUE(group.start([](const std::stop_token&) {}));
    ASSERT_TRUE(eventually([&] { return group.running() == 1; }));
    ASSERT_TRUE(group.start([](const std::stop_token&) {}));
    EXPECT_EQ(group.held(), 2u) << "the returned one is joined, the running one kept";
    group.close();
}

TEST(ThreadGroup, AStopReachesTheThreadsThereAndAClosedGroupStartsNothing) {
    testing::ManualClockScope manual;
    ThreadGroup group;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(group.start(sleep_until_stopped));
    }
    ASSERT_TRUE(manual->wait_for_sleepers(3));
    group.request_stop();
    EXPECT_TRUE(eventually([&] { return group.running() == 0; }));

    // A stop is for the threads there: a later thread runs until it is asked.
    ASSERT_TRUE(group.start(sleep_until_stopped));
    ASSERT_TRUE(manual->wait_for_sleepers(1));
    EXPECT_FALSE(group.closed());
    group.close();
    EXPECT_TRUE(group.closed());
    EXPECT_TRUE(eventually([&] { return group.running() == 0; }));

    std::atomic<bool> ran{false};
    EXPECT_FALSE(group.start([&](const std::stop_token&) { ran = true; }));
    EXPECT_EQ(group.running(), 0u);
    EXPECT_FALSE(ran);
}

// A thread in a long step (a sleep that no stop ends) holds the wait to its limit; a group
// whose last thread returns ends it at once, without the time moving.
TEST(ThreadGroup, TheWaitEndsWithTheLastThreadOrAtItsLimit) {
    testing::ManualClockScope manual;
    ThreadGroup group;
    ASSERT_TRUE(group.start([](const std::stop_token&) { clock().sleep_for(10s); }));
    ASSERT_TRUE(manual->wait_for_sleep_of(10s));
    group.close();
    std::atomic<bool> idle{true};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        idle = group.wait_idle_for(4s);
        done = true;
    });
    ASSERT_TRUE(manual->wait_for_sleep_of(4s));
    manual->advance(4s - 1ms);
    EXPECT_FALSE(eventually([&] { return done.load(); }, 50ms));
    manual->advance(1ms);
    waiter.join();
    EXPECT_FALSE(idle) << "the long step had not ended";
    manual->advance(6s);
    ASSERT_TRUE(eventually([&] { return group.running() == 0; }));

    ThreadGroup stopped;
    ASSERT_TRUE(stopped.start(sleep_until_stopped));
    ASSERT_TRUE(manual->wait_for_sleep_of(1h));
    const auto at = manual->now();
    std::thread ender([&] {
        EXPECT_TRUE(manual->wait_for_sleep_of(4s));
        stopped.close();
    });
    EXPECT_TRUE(stopped.wait_idle_for(4s));
    ender.join();
    EXPECT_EQ(manual->now(), at);
}

// What the bodies hold is gone once the group is idle, so that the owner may then release
// what it shared with them; the wait has joined them.
TEST(ThreadGroup, WhatABodyHoldsIsReleasedBeforeTheGroupIsIdle) {
    testing::ManualClockScope manual;
    manual->set_free_running(true);
    auto shared = std::make_shared<int>(7);
    ThreadGroup group;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(group.start([shared](const std::stop_token& stop) {
            (void)clock().sleep_for(std::chrono::milliseconds(20), stop);
        }));
    }
    EXPECT_TRUE(group.wait_idle_for(30s));
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(group.held(), 0u) << "the wait did not join them";
}

}  // namespace
}  // namespace korvane
