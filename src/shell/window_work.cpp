#include "shell/window_work.hpp"

#include <thread>

#include "shell/app_state.hpp"

namespace korvane {

void spawn_window_work(const framework::AppHandle& app,
                       std::function<void(const framework::AppHandle&)> work) {
    AppState& state = app.state<AppState>();
    state.window_threads.update([](std::uint32_t& count) { ++count; });
    std::thread([app, &state, work = std::move(work)] {
        work(app);
        state.window_threads.update([](std::uint32_t& count) { --count; });
    }).detach();
}

}  // namespace korvane
