#include "platform/clock.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvane {
namespace {

class SystemClock final : public Clock {
  public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }

    bool sleep_for(Duration duration, const std::stop_token& stop) override {
        if (!stop.stop_possible()) {
            std::this_thread::sleep_for(duration);
            return true;
        }
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        // Its answer is not ours: a stop that comes after it looked at the predicate and before
        // it waits makes it answer false, as for a span that has passed.
        (void)woken.wait_for(lock, stop, duration, [&] { return stop.stop_requested(); });
        return !stop.stop_requested();
    }
};

SystemClock system_clock;
std::atomic<Clock*> installed{nullptr};

}  // namespace

Clock& clock() {
    Clock* current = installed.load(std::memory_order_acquire);
    return current != nullptr ? *current : system_clock;
}

void set_clock(Clock* replacement) {
    installed.store(replacement, std::memory_order_release);
}

}  // namespace korvane
