#pragma once
// Work on window `app` waits for wsl.exe and for the main thread, so it runs on threads of its
// own, unnamed and never joined, each owning a copy of the application handle.

#include <functional>

#include "framework/app_handle.hpp"

namespace korvane {

// Runs `work` on a new thread, counted in AppState.window_threads until it returns.
void spawn_window_work(const framework::AppHandle& app,
                       std::function<void(const framework::AppHandle&)> work);

}  // namespace korvane
