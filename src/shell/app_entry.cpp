#include "shell/app_entry.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "config/app_context.hpp"
#include "framework/autostart.hpp"
#include "framework/deep_link.hpp"
#include "framework/dialog.hpp"
#include "framework/opener.hpp"
#include "framework/single_instance.hpp"
#include "framework/updater_plugin.hpp"
#include "framework/window_state.hpp"
#include "platform/thread.hpp"
#include "shell/app_state.hpp"
#include "shell/commands.hpp"
#include "shell/deep_links.hpp"
#include "shell/program_end.hpp"
#include "shell/setup.hpp"

namespace korvane {

using framework::AppHandle;

framework::AppBuilder app_builder(std::vector<std::string> args) {
    framework::AppBuilder builder;
    builder.plugin(std::make_unique<framework::SingleInstancePlugin>(on_second_instance))
        .plugin(std::make_unique<framework::OpenerPlugin>())
        .plugin(std::make_unique<framework::DialogPlugin>())
        .plugin(std::make_unique<framework::UpdaterPlugin>())
        .plugin(std::make_unique<framework::AutostartPlugin>())
        .plugin(std::make_unique<framework::DeepLinkPlugin>())
        .plugin(std::make_unique<framework::WindowStatePlugin>(
            std::set<std::string, std::less<>>{"main"}))
        .invoke_handler(invoke_handler)
        .setup(setup)
        .on_window_event(on_window_event)
        .args(std::move(args));
    return builder;
}

framework::AppContext compiled_context(framework::EmbeddedAssets page) {
    std::optional<framework::AppContext> context;
    if (!run_on_thread_with_stack(CONFIG_THREAD_STACK_BYTES,
                                  [&] { context.emplace(build_app_context(std::move(page))); })) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    return std::move(*context);
}

void on_run_event(AppHandle& app, framework::RunEvent event) {
    if (event == framework::RunEvent::exit) {
        end_program_threads(app.state<AppState>());
    }
}

void on_window_event(const framework::Window& window, framework::WindowEvent& event) {
    if (event.kind() == framework::WindowEvent::Kind::close_requested) {
        (void)window.hide();
        event.prevent_close();
    }
}

void restart_program(const AppHandle& app, const ConnectorSupervisor& supervisor) {
    stop_connector(*supervisor.runtime);
    AppHandle handle = app;
    app.plugin<framework::SingleInstancePlugin>().release(handle);
    app.restart();
}

}  // namespace korvane
