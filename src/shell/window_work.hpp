#pragma once
// Work on window `app` waits for wsl.exe and for the main thread, so it runs on threads of its
// own in AppState.threads, unnamed, each owning a copy of the application handle. At the
// program's end a wait of the work ends on its stop token, and its calls to the main thread
// fail once the loop has ended.

#include <functional>
#include <stop_token>

#include "framework/app_handle.hpp"

namespace korvane {

// Runs `work` on a new thread of AppState.threads, with that thread's stop token; nothing
// runs once the program's end has begun.
void spawn_window_work(
    const framework::AppHandle& app,
    std::function<void(const framework::AppHandle&, const std::stop_token&)> work);

}  // namespace korvane
