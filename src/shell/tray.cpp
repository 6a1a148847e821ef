/*
 * Builds the tray icon and its menu, keeps the status entry in AppState so that any thread can
 * rewrite its caption, and routes menu clicks by entry id. Until build_tray has stored the entry,
 * refresh_tray_status finds nothing and does nothing. The refresher loop and the restart entry
 * both go through refresh_tray_status, which reads the connector's status each time and maps it to
 * a caption.
 */
#include "shell/tray.hpp"

#include <fmt/format.h>

#include <chrono>

#include "config/identity.hpp"
#include "framework/autostart.hpp"
#include "platform/clock.hpp"
#include "platform/fatal.hpp"
#include "shell/app_state.hpp"
#include "shell/app_window.hpp"
#include "shell/tray_icon.hpp"

namespace korvane {

using framework::AppHandle;
using framework::MenuEntry;
using framework::MenuItem;

std::string tray_status_caption(const ConnectorStatus& status) {
    switch (status.state) {
        case ConnectorState::unpaired:
            return "Not paired";
        case ConnectorState::starting:
            return "Connector starting";
        case ConnectorState::running:
            // A running status without a pid shows pid 0.
            return fmt::format("Connector running (pid {})", status.pid.value_or(0));
        case ConnectorState::restarting:
            return fmt::format("Connector restarting ({} so far)", status.restarts);
        case ConnectorState::stopped:
            return "Connector stopped";
        case ConnectorState::broken:
            return "Connector broken, see log";
        case ConnectorState::wsl_missing:
            return "WSL setup needed";
    }
    // Reached only by a state value outside the listed enumerators; it shows the same text as
    // stopped.
    return "Connector stopped";
}

Result<void> build_tray(AppHandle& app) {
    // The status line reads "Starting" until the first refresh_tray_status replaces it.
    const MenuItem status = MenuItem::item("status", "Starting", false);
    const MenuItem open = MenuItem::item("open", "Open", true);
    const MenuItem pair = MenuItem::item("pair", "Pairing and status", true);
    const MenuItem restart = MenuItem::item("restart", "Restart connector", true);
    // The check mark shows the plugin's state at build time; a plugin error leaves it unchecked.
    const bool autostart_on = app.plugin<framework::AutostartPlugin>().is_enabled().value_or(false);
    const MenuItem autostart = MenuItem::check("autostart", "Start at login", true, autostart_on);
    framework::Menu menu{{
        MenuEntry::of(status),
        MenuEntry::separator(),
        MenuEntry::of(open),
        MenuEntry::of(pair),
        MenuEntry::of(restart),
        MenuEntry::of(autostart),
        MenuEntry::separator(),
        MenuEntry::quit("Quit korvane"),
    }};
    // The only place the handle is kept; refresh_tray_status reaches the entry through AppState
    // alone.
    app.state<AppState>().tray_status_item.set(status);

    auto icon = framework::Image::from_png(TRAY_ICON_PNG);
    if (!icon) {
        fatal("tray.png (tools/make-icons.mjs)");
    }
    return app.create_tray({
        .id = "main",
        .icon = std::move(*icon),
        .tooltip = std::string(PRODUCT_NAME),
        .menu = std::move(menu),
        .menu_on_left_click = true,
        .on_menu_event = on_tray_menu_event,
    });
}

void refresh_tray_status(const AppHandle& app) {
    AppState& state = app.state<AppState>();
    const std::string caption = tray_status_caption(connector_status(*state.connector.runtime));
    // The handle is copied under the item's lock; the caption changes after it is released,
    // since the change waits for the main thread.
    if (const std::optional<MenuItem> item = state.tray_status_item.get()) {
        (void)item->set_caption(caption);
    }
}

void tray_status_refresh_loop(const AppHandle& app, const std::stop_token& stop) {
    // The loop ends once sleep_for reports that stop was requested. The first refresh comes one
    // interval after the loop starts, not at once.
    while (clock().sleep_for(std::chrono::seconds(TRAY_REFRESH_SECS), stop)) {
        refresh_tray_status(app);
    }
}

void on_tray_menu_event(AppHandle& app, const std::string& id) {
    if (id == "autostart") {
        const auto& autostart = app.plugin<framework::AutostartPlugin>();
        // Toggles from the plugin's current state, not from the check mark. A state that cannot be
        // read counts as off, so the click enables.
        if (autostart.is_enabled().value_or(false)) {
            (void)autostart.disable();
        } else {
            (void)autostart.enable();
        }
    } else if (id == "restart") {
        // The restart runs on a thread of its own, so the immediate refresh shows the status as it
        // is just after the spawn.
        spawn_connector_restart(app.state<AppState>().connector);
        refresh_tray_status(app);
    } else if (id == "open") {
        spawn_open_app_window(app);
    } else if (id == "pair") {
        // The "pair" entry brings up window main. Any other id does nothing here.
        show_main_window(app);
    }
}

void show_main_window(const AppHandle& app) {
    if (auto window = app.get_window("main")) {
        (void)window->show();
        (void)window->set_focus();
    }
}

}  // namespace korvane
