#pragma once
// Time for everything that waits or measures: back-off, caches, polls, timers.
// Tests install a fake clock so that waits of minutes run in milliseconds.

#include <chrono>
#include <stop_token>

namespace korvane {

class Clock {
  public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    // A monotonic reading.
    virtual TimePoint now() = 0;
    // Sleeps for `duration`, or until `stop` is requested if that comes first (at once when it
    // already is): true when the whole span has passed. The loops that run for the rest of the
    // program sleep this way, so that the program's end need not wait for their pauses.
    virtual bool sleep_for(Duration duration, const std::stop_token& stop) = 0;
    void sleep_for(Duration duration) { (void)sleep_for(duration, std::stop_token()); }
};

// The process's clock: the system's monotonic clock unless a test installed another.
Clock& clock();

// Installs `replacement` as the process's clock (nullptr restores the system clock).
// Only for tests, before the threads that use the clock start.
void set_clock(Clock* replacement);

}  // namespace korvane
