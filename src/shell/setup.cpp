#include "shell/setup.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <thread>

#include "config/identity.hpp"
#include "connector/provisioning.hpp"
#include "shell/app_state.hpp"
#include "shell/start_address.hpp"
#include "shell/tray.hpp"
#include "shell/webview_proxy.hpp"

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
    settings.proxy = webview_proxy_url();
    auto window = app.create_window(std::move(settings));
    if (!window) {
        return std::unexpected(window.error());
    }
    return {};
}

}  // namespace

std::filesystem::path resource_root(const std::filesystem::path& resource_folder) {
    const std::filesystem::path base = strip_verbatim_prefix(resource_folder);
    const std::filesystem::path candidate = base / "resources";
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

    if (auto made = create_main_window(app); !made) {
        return made;
    }
    if (auto made = build_tray(app); !made) {
        return made;
    }
    if (!connector_bundle_present(*resource_folder)) {
        fmt::print(stderr,
                   "[desktop] Connector-Resource fehlt unter {} (roh: {}, "
                   "scripts/prepare-sidecar.mjs)\n",
                   resource_root(*resource_folder).string(), resource_folder->string());
    }
    start_connector(supervisor);
    refresh_tray_status(app);
    std::thread(tray_status_refresh_loop, app).detach();
    return {};
}

}  // namespace korvane
