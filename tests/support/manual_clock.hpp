#pragma once
// A clock for tests in which time moves only when the test moves it. A thread that sleeps
// blocks until the test has advanced the time to its wake-up point, so a test can tell exactly
// which waits are pending and let them end one by one, however loaded the machine is.
//
// A ManualClockScope makes a new clock and installs it as the process's clock. When the scope
// ends its clock freezes and stays installed until the next scope replaces it, and
// no clock is ever destroyed: threads a test leaves behind (loops that run for the rest of a
// process) fall asleep in their test's clock for good instead of touching a freed object or
// waking in the next test. Every test of a program that uses one scope should use one.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.hpp"

namespace korvane::testing {

class ManualClock final : public Clock {
  public:
    ManualClock() = default;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    TimePoint now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    void sleep_for(Duration duration) override {
        std::unique_lock lock(mutex_);
        const TimePoint wake = now_ + std::max(duration, Duration::zero());
        history_.push_back(duration);
        if (free_running_ && !is_held(duration)) {
            // Time jumps to the wake-up point; a sliver of real time lets real processes that
            // the sleeper polls make progress.
            now_ = std::max(now_, wake);
            ++yielding_;
            changed_.notify_all();
            lock.unlock();
            std::this_thread::sleep_for(std::clamp<Duration>(duration / 100, Duration::zero(),
                                                             std::chrono::milliseconds(5)));
            lock.lock();
            --yielding_;
            changed_.notify_all();
            return;
        }
        pending_.push_back(duration);
        changed_.notify_all();
        changed_.wait(lock, [&] { return !is_held(duration) && (now_ >= wake || free_running_); });
        pending_.erase(std::find(pending_.begin(), pending_.end(), duration));
        changed_.notify_all();
    }

    // While free running, every sleep moves the time on by itself and returns at once (after a
    // sliver of real time), as for waits whose length a test does not look at; pending
    // sleepers return too.
    void set_free_running(bool free) {
        std::lock_guard lock(mutex_);
        free_running_ = free;
        changed_.notify_all();
    }

    // Sleeps of exactly this span do not end, whatever the time, until the test releases the
    // span: for a loop whose rounds only the tests that look at them should start, while the
    // clock runs freely for everything else and after the test.
    void hold(Duration duration) {
        std::lock_guard lock(mutex_);
        held_.push_back(duration);
    }
    void release(Duration duration) {
        std::lock_guard lock(mutex_);
        held_.erase(std::remove(held_.begin(), held_.end(), duration), held_.end());
        changed_.notify_all();
    }

    // Stops free running and waits (in real time, briefly) until the threads that were running
    // freely are asleep again or have stopped sleeping: a sleep that starts later stays pending
    // until the time is advanced.
    void freeze() {
        std::unique_lock lock(mutex_);
        free_running_ = false;
        changed_.wait_for(lock, std::chrono::seconds(2), [&] { return yielding_ == 0; });
        // A thread just out of its pause does a little work before it sleeps again.
        std::size_t started = history_.size();
        while (changed_.wait_for(lock, std::chrono::milliseconds(20),
                                 [&] { return history_.size() != started; })) {
            started = history_.size();
        }
    }

    // Moves the time on; every sleeper whose wake-up point is reached returns.
    void advance(Duration duration) {
        std::lock_guard lock(mutex_);
        now_ += duration;
        changed_.notify_all();
    }

    // Waits (in real time, at most `limit`) until at least `count` threads sleep.
    bool wait_for_sleepers(std::size_t count,
                           std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return pending_.size() >= count; });
    }

    // Waits (in real time, at most `limit`) until some thread sleeps for exactly `duration`.
    bool wait_for_sleep_of(Duration duration,
                           std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return std::find(pending_.begin(), pending_.end(), duration) != pending_.end();
        });
    }

    // The requested spans of the sleeps that are pending now, in the order they began.
    std::vector<Duration> pending() const {
        std::lock_guard lock(mutex_);
        return pending_;
    }

    // Every sleep so far, in the order they began.
    std::vector<Duration> sleeps() const {
        std::lock_guard lock(mutex_);
        return history_;
    }

  private:
    bool is_held(Duration duration) const {
        return std::find(held_.begin(), held_.end(), duration) != held_.end();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    TimePoint now_{std::chrono::hours(1)};
    std::vector<Duration> pending_;
    std::vector<Duration> history_;
    bool free_running_ = false;
    int yielding_ = 0;  // free-running sleepers in their real pause
    std::vector<Duration> held_;
};

class ManualClockScope {
  public:
    ManualClockScope() : clock_(*new ManualClock()) {  // NOLINT(cppcoreguidelines-owning-memory)
        static std::mutex mutex;
        static std::vector<ManualClock*> every_clock;  // kept reachable for good
        std::lock_guard lock(mutex);
        every_clock.push_back(&clock_);
        set_clock(&clock_);
    }
    ~ManualClockScope() { clock_.freeze(); }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    ManualClock& operator*() const { return clock_; }
    ManualClock* operator->() const { return &clock_; }

  private:
    ManualClock& clock_;
};

}  // namespace korvane::testing
