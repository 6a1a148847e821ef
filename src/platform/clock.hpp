#pragma once
// Time for everything that waits or measures: back-off, caches, polls, timers.
// Tests install a fake clock so that waits of minutes run in milliseconds.

#include <chrono>

namespace korvane {

class Clock {
  public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    // A monotonic reading.
    virtual TimePoint now() = 0;
    virtual void sleep_for(Duration duration) = 0;
};

// The process's clock: the system's monotonic clock unless a test installed another.
Clock& clock();

// Installs `replacement` as the process's clock (nullptr restores the system clock).
// Only for tests, before the threads that use the clock start.
void set_clock(Clock* replacement);

}  // namespace korvane
