#include "shell/setup.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <system_error>

#include "config/identity.hpp"
#include "config_store/config_file.hpp"
#include "connector/provisioning.hpp"
#include "platform/thread.hpp"
#include "platform/web_view_audio.hpp"
#include "shell/app_state.hpp"
#include "shell/app_window.hpp"
#include "shell/audio_session_naming.hpp"
#include "shell/deep_links.hpp"
#include "shell/program_end.hpp"
#include "shell/start_address.hpp"
#include "shell/tray.hpp"
#include "shell/update_flow.hpp"
#include "shell/webview_proxy.hpp"
#include "shell/window_work.hpp"

namespace korvane {
namespace {

bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

Result<void> create_main_window(framework::AppHandle& app) {
    framework::WindowSettings settings;
    settings.label = "main";
    settings.url = framework::WindowUrl::local("index.html");
    settings.title = std::string(PRODUCT_NAME);
    settings.inner_size = {520, 640};
    settings.resizable = true;
    settings.visible = false;
    // Most runs never show the local page: its web process starts when the window first shows.
    settings.load_when_shown = true;
    settings.proxy = webview_proxy_url();
    auto window = app.create_window(std::move(settings));
    if (!window) {
        return std::unexpected(window.error());
    }
    return {};
}

// A paired machine gives the connector time to hand over first, so that the window opens
// signed in to it; one that is not paired has no connector to wait for. The page a start link
// asked for takes the place of the default first page.
void open_first_app_window(const framework::AppHandle& app,
                           const std::optional<std::string>& start_page) {
    if (!load_paired_config()) {
        spawn_open_app_window_at(app, start_page.value_or(onboarding_path()));
    } else {
        spawn_window_work(
            app, [start_page](const framework::AppHandle& handle, const std::stop_token& stop) {
                open_app_window_when_ready(handle, start_page, stop);
            });
    }
}

// The web views' processes take the stream properties from the environment, so they go there
// before the naming thread looks for their streams. Without the thread the program runs on
// without naming them, and says nothing.
void start_audio_session_naming(ThreadGroup& threads) {
    export_audio_stream_properties(PRODUCT_NAME);
    try {
        (void)threads.start([](const std::stop_token& stop) {
            (void)name_current_thread(AUDIO_SESSION_THREAD_NAME);
            audio_session_name_loop(stop);
        });
    } catch (const std::system_error&) {
    }
}

// Set-up from window `main` on. A failure here ends the program, so the caller stops what
// was started before it.
Result<void> start_program(framework::AppHandle& app, const ConnectorSupervisor& supervisor,
                           const std::filesystem::path& resource_folder) {
    AppState& state = app.state<AppState>();
    if (auto made = create_main_window(app); !made) {
        return made;
    }
    start_audio_session_naming(state.threads);
    if (auto made = build_tray(app); !made) {
        return made;
    }
    // Before the connector starts: a pairing from the start link restarts it anyway.
    const std::optional<std::string> start_page = listen_for_deep_links(app);
    if (!connector_bundle_present(resource_folder)) {
        fmt::print(stderr,
                   "[desktop] Connector-Resource fehlt unter {} (roh: {}, "
                   "scripts/prepare-sidecar.mjs)\n",
                   resource_root(resource_folder).string(), resource_folder.string());
    }
    start_connector(supervisor);
    (void)state.threads.start(
        [app](const std::stop_token& stop) { periodic_update_loop(app, stop); });
    refresh_tray_status(app);
    open_first_app_window(app, start_page);
    (void)state.threads.start(
        [app](const std::stop_token& stop) { tray_status_refresh_loop(app, stop); });
    return {};
}

}  // namespace

std::filesystem::path resource_root(const std::filesystem::path& resource_folder) {
    std::filesystem::path base = strip_verbatim_prefix(resource_folder);
    std::filesystem::path candidate = base / "resources";
    if (is_folder(candidate / "connector") || is_folder(candidate / "wsl")) {
        return candidate;
    }
    return base;
}

bool connector_bundle_present(const std::filesystem::path& resource_folder) {
    std::error_code error;
    return std::filesystem::exists(
        resource_root(resource_folder) / "connector" / "lib" / "connector.mjs", error);
}

std::string onboarding_path() {
    return std::string(ONBOARDING_PATH);
}

Result<void> setup(framework::AppHandle& app) {
    auto resource_folder = app.resource_dir();
    if (!resource_folder) {
        return std::unexpected(resource_folder.error());
    }
    const ConnectorSupervisor supervisor{resource_root(*resource_folder),
                                         std::make_shared<ConnectorRuntime>()};
    app.manage(std::make_shared<AppState>(supervisor));
    auto started = start_program(app, supervisor, *resource_folder);
    if (!started) {
        end_program_threads(app.state<AppState>());
    }
    return started;
}

}  // namespace korvane
