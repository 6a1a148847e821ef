#include "platform/clock.hpp"

#include <atomic>
#include <thread>

namespace korvane {
namespace {

class SystemClock final : public Clock {
  public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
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
