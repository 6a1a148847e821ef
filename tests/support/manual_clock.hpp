#pragma once
// A clock for tests in which time moves only when the test moves it. A thread that sleeps
// blocks until the test has advanced the time to its wake-up point, so a test can tell exactly
// which waits are pending and let them end one by one, however loaded the machine is.
//
// A ManualClockScope makes a new clock and installs it as the process's clock while it lives.
// The clocks themselves are never destroyed: threads a test leaves behind (loops that run for
// the rest of a process) stay asleep in their test's clock for good instead of touching a freed
// object or waking in the next test.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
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
        pending_.push_back(duration);
        wakes_.push_back(wake);
        changed_.notify_all();
        changed_.wait(lock, [&] { return now_ >= wake; });
        pending_.erase(std::find(pending_.begin(), pending_.end(), duration));
        wakes_.erase(std::find(wakes_.begin(), wakes_.end(), wake));
        changed_.notify_all();
    }

    // Moves the time on; every sleeper whose wake-up point is reached returns.
    void advance(Duration duration) {
        std::lock_guard lock(mutex_);
        now_ += duration;
        changed_.notify_all();
    }

    // Moves the time to the earliest wake-up point among the pending sleeps whose span
    // `allowed` accepts (all of them by default), so that the sleepers due by then return. The
    // span of that sleep, or nothing (time unchanged) when none is pending. `allowed` runs
    // under the clock's lock: it must not sleep on this clock or wait for a sleeper.
    std::optional<Duration> advance_to_next_wake(
        const std::function<bool(Duration)>& allowed = nullptr) {
        std::lock_guard lock(mutex_);
        std::optional<std::size_t> chosen;
        for (std::size_t i = 0; i < wakes_.size(); ++i) {
            if ((!chosen || wakes_[i] < wakes_[*chosen]) && (!allowed || allowed(pending_[i]))) {
                chosen = i;
            }
        }
        if (!chosen) {
            return std::nullopt;
        }
        now_ = std::max(now_, wakes_[*chosen]);
        changed_.notify_all();
        return pending_[*chosen];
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
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    TimePoint now_{std::chrono::hours(1)};
    std::vector<Duration> pending_;  // the spans of the pending sleeps, in the order they began
    std::vector<TimePoint> wakes_;   // their wake-up points, in the same order
    std::vector<Duration> history_;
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
    ~ManualClockScope() { set_clock(nullptr); }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    ManualClock& operator*() const { return clock_; }
    ManualClock* operator->() const { return &clock_; }

  private:
    ManualClock& clock_;
};

}  // namespace korvane::testing
