#pragma once
// A clock for tests: time moves only when a test advances it or someone sleeps.
// A sleep advances the fake time at once and yields a little real time (a hundredth of the
// requested span, at most 5 ms), so that threads polling real processes make progress without
// the test waiting for the real span. A sleep whose stop is requested already does neither.

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.hpp"

namespace korvane::testing {

class FakeClock final : public Clock {
  public:
    FakeClock() { set_clock(this); }
    ~FakeClock() override { set_clock(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    TimePoint now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    using Clock::sleep_for;
    bool sleep_for(Duration duration, const std::stop_token& stop) override {
        if (stop.stop_requested()) {
            return false;
        }
        {
            std::lock_guard lock(mutex_);
            now_ += duration;
            sleeps_.push_back(duration);
        }
        std::this_thread::sleep_for(
            std::clamp<Duration>(duration / 100, Duration::zero(), std::chrono::milliseconds(5)));
        return true;
    }

    void advance(Duration duration) {
        std::lock_guard lock(mutex_);
        now_ += duration;
    }

    // Every sleep so far, in order.
    std::vector<Duration> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

    // The sleeps of at least `minimum`, for picking back-off pauses out of poll intervals.
    std::vector<Duration> sleeps_of_at_least(Duration minimum) const {
        std::lock_guard lock(mutex_);
        std::vector<Duration> out;
        std::copy_if(sleeps_.begin(), sleeps_.end(), std::back_inserter(out),
                     [&](Duration d) { return d >= minimum; });
        return out;
    }

  private:
    mutable std::mutex mutex_;
    TimePoint now_{std::chrono::hours(1)};
    std::vector<Duration> sleeps_;
};

}  // namespace korvane::testing
