#pragma once
// The end of what the program started: on each way its own code ends it (the exit event after
// Quit or a restart, and a set-up that fails), its threads are stopped and the connector with
// them, and the end waits for the threads within a bound.

#include <chrono>

#include "shell/app_state.hpp"

namespace korvane {

inline constexpr std::chrono::seconds PROGRAM_END_WAIT{4};

// Closes AppState.threads (the loops end in their pauses, window work at its next pause or
// main-thread call), shuts the connector down, then waits, at most PROGRAM_END_WAIT on the
// clock, for the program's and the supervisor's threads. A thread still in a long step after
// that is left to the end of the process, which therefore destroys no static objects.
void end_program_threads(AppState& state);

}  // namespace korvane
