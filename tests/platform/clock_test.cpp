// The system clock's sleep with a stop token: a stop is a stop, whenever it comes.
#include "platform/clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

namespace korvane {
namespace {

// These tests are of the system's clock, whatever clock an earlier test of the program left
// installed (a manual one stays installed once its test is over).
class SystemClock : public ::testing::Test {
  protected:
    void SetUp() override { set_clock(nullptr); }
    void TearDown() override { set_clock(&previous_); }

  private:
    Clock& previous_ = clock();
};

// A stop that comes while the sleep is setting up its wait must not read as the whole span
// having passed: a loop would then run one more round (a whole update check) after the
// program's end asked it to stop. The window is short, so the test asks many times.
TEST_F(SystemClock, AStopWhileItSleepsIsNeverTakenForTheWholeSpan) {
    int taken_for_the_span = 0;
    for (int round = 0; round < 1500; ++round) {
        std::stop_source stop;
        std::atomic<bool> sleeping{false};
        bool slept_the_span = true;
        std::thread sleeper([&] {
            sleeping = true;
            slept_the_span = clock().sleep_for(std::chrono::hours(1), stop.get_token());
        });
        while (!sleeping) {
        }
        // The stop comes a little later each round, so that it meets the sleep at every step
        // of its setting up.
        std::atomic<int> step{0};
        while (step.fetch_add(1, std::memory_order_relaxed) < round % 300) {
        }
        stop.request_stop();
        sleeper.join();
        taken_for_the_span += slept_the_span ? 1 : 0;
    }
    EXPECT_EQ(taken_for_the_span, 0);
}

TEST_F(SystemClock, ASleepThatIsNotStoppedTakesTheWholeSpan) {
    std::stop_source stop;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(clock().sleep_for(std::chrono::milliseconds(20), stop.get_token()));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    stop.request_stop();
    EXPECT_FALSE(clock().sleep_for(std::chrono::hours(1), stop.get_token()))
        << "a stop that came before the sleep ends it at once";
}

}  // namespace
}  // namespace korvane
