#pragma once
// A clock for tests in which time moves only when the test moves it. A thread that sleeps
// blocks until the test has advanced the time to its wake-up point (or its sleep's stop is
// requested), so a test can tell exactly which waits are pending and let them end one by one,
// however loaded the machine is.
//
// A clock can also run freely: then its time also moves with real time, and sleeps last as
// long as they say, so that everything a test does not look at (polls, back-off, time limits on
// real processes) behaves as it does in the program.
//
// A ManualClockScope makes a new clock and installs it as the process's clock. When the scope
// ends its clock stops and stays installed until the next scope replaces it, and
// no clock is ever destroyed: threads a test leaves behind (loops that run for the rest of a
// process) fall asleep in their test's clock for good instead of touching a freed object or
// waking in the next test. Every test of a program that uses one scope should use one.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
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
        return current();
    }

    using Clock::sleep_for;
    bool sleep_for(Duration duration, const std::stop_token& stop) override {
        // A stop wakes the sleeper as a move of the time does. Made before the lock is taken:
        // for a stop requested already it runs at once, on this thread.
        const std::stop_callback wake_on_stop(stop, [this] {
            const std::lock_guard lock(mutex_);
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        const TimePoint wake = current() + std::max(duration, Duration::zero());
        history_.push_back(duration);
        pending_.push_back(duration);
        wakes_.push_back(wake);
        changed_.notify_all();
        while ((is_held(duration) || current() < wake) && !stop.stop_requested()) {
            if (free_running_ && !is_held(duration)) {
                changed_.wait_until(lock, std::chrono::steady_clock::now() + (wake - current()));
            } else {
                changed_.wait(lock);
            }
        }
        pending_.erase(std::find(pending_.begin(), pending_.end(), duration));
        wakes_.erase(std::find(wakes_.begin(), wakes_.end(), wake));
        changed_.notify_all();
        return !stop.stop_requested();
    }

    // While free running the time also moves with real time, and pending sleepers go on
    // waiting in real time for what is left of their sleep.
    void set_free_running(bool free) {
        std::lock_guard lock(mutex_);
        base_ = current();
        since_ = std::chrono::steady_clock::now();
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

    // Moves the time on; every sleeper whose wake-up point is reached returns.
    void advance(Duration duration) {
        std::lock_guard lock(mutex_);
        base_ += duration;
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
        base_ += std::max(Duration::zero(), wakes_[*chosen] - current());
        changed_.notify_all();
        return pending_[*chosen];
    }

    // Waits (in real time, at most `limit`) until at least `count` threads sleep.
    bool wait_for_sleepers(std::size_t count,
                           std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return pending_.size() >= count; });
    }

    // Waits (in real time, at most `limit`) until `count` threads sleep for exactly `duration`
    // and are not due yet: their wake-up point lies ahead or their span is held. A sleeper the
    // time has already reached may not have run again to leave its sleep, so it does not count.
    bool wait_for_sleep_of(Duration duration, std::size_t count = 1,
                           std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            std::size_t asleep = 0;
            for (std::size_t i = 0; i < pending_.size(); ++i) {
                if (pending_[i] == duration && (is_held(duration) || wakes_[i] > current())) {
                    ++asleep;
                }
            }
            return asleep >= count;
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
    TimePoint current() const {
        return free_running_ ? base_ + (std::chrono::steady_clock::now() - since_) : base_;
    }

    bool is_held(Duration duration) const {
        return std::find(held_.begin(), held_.end(), duration) != held_.end();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    TimePoint base_{std::chrono::hours(1)};
    std::chrono::steady_clock::time_point since_;  // when free running began
    std::vector<Duration> pending_;  // the spans of the pending sleeps, in the order they began
    std::vector<TimePoint> wakes_;   // their wake-up points, in the same order
    std::vector<Duration> history_;
    bool free_running_ = false;
    std::vector<Duration> held_;
};

class ManualClockScope {
  public:
    ManualClockScope() : clock_(*new ManualClock()) {  // NOLINT(cppcoreguidelines-owning-memory)
        static std::mutex mutex;
        // Kept reachable for good, also while the process ends.
        static auto* every_clock = new std::vector<ManualClock*>();  // NOLINT
        std::lock_guard lock(mutex);
        every_clock->push_back(&clock_);
        set_clock(&clock_);
    }
    ~ManualClockScope() { clock_.set_free_running(false); }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    ManualClock& operator*() const { return clock_; }
    ManualClock* operator->() const { return &clock_; }

  private:
    ManualClock& clock_;
};

}  // namespace korvane::testing
