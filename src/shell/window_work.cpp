#include "shell/window_work.hpp"

#include "shell/app_state.hpp"

namespace korvane {

void spawn_window_work(
    const framework::AppHandle& app,
    std::function<void(const framework::AppHandle&, const std::stop_token&)> work) {
    (void)app.state<AppState>().threads.start(
        [app, work = std::move(work)](const std::stop_token& stop) { work(app, stop); });
}

}  // namespace korvane
