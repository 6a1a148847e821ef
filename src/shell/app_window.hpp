#pragma once
// Window `app`: the service's web application, signed in to the connector on this machine.
// Opening either brings the window there forward (rebuilding it when the connector's loopback
// address has changed) or builds it at the start address, with the init script, the proxy and
// its sign-in, and the navigation rules.
//
// Openings block on wsl.exe and on the main thread: they run on worker threads only, which the
// starters below make.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "framework/app_handle.hpp"
#include "platform/result.hpp"

namespace korvane {

inline constexpr std::string_view APP_WINDOW_LABEL = "app";
// Reads of the hand-off before a waiter opens the window anyway, and the pause after each
// unsuccessful one.
inline constexpr int HANDOFF_WAIT_ROUNDS = 40;
inline constexpr int HANDOFF_WAIT_STEP_MS = 500;
// A reused window showing a guest terminal goes to "/" when no path is asked for: a guest
// session is not where the user expects the application to open.
inline constexpr std::string_view GUEST_TERMINAL_PREFIX = "/terminal/guest/";

// Opens window `app`, at `target` (a path beginning with "/") when given; without one, a
// machine that is not paired goes to the onboarding page. Errors come only from building.
// Worker threads only.
Result<void> open_app_window(const framework::AppHandle& app,
                             std::optional<std::string> target = std::nullopt);

// open_app_window on a thread of its own (spawn_window_work), which reports an error on
// standard error.
void spawn_open_app_window(const framework::AppHandle& app);
void spawn_open_app_window_at(const framework::AppHandle& app, std::string path);

// Gives the connector time to hand over: reads the hand-off until one is read, at most
// HANDOFF_WAIT_ROUNDS times, pausing HANDOFF_WAIT_STEP_MS after each unsuccessful read. False
// when `stop` was requested (the program's end) before the wait was over.
bool wait_for_local_handoff(const std::stop_token& stop);

// The start-up waiter of a paired machine: the wait, then open_app_window (at `target` when
// given); when that fails, the local page is shown instead. Blocks: a thread of its own
// (spawn_window_work). Opens nothing when stopped in the wait.
void open_app_window_when_ready(const framework::AppHandle& app,
                                const std::optional<std::string>& target,
                                const std::stop_token& stop);

}  // namespace korvane
