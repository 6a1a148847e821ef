#pragma once
// The tray icon with its menu: a status line, the web application, the local page, a
// restart of the connector, start at login and Quit; the status line follows the connector.

#include <stop_token>
#include <string>
#include <string_view>

#include "connector/connector_status.hpp"
#include "framework/app_handle.hpp"
#include "platform/result.hpp"

namespace korvane {

inline constexpr int TRAY_REFRESH_SECS = 5;

// The status line for a connector status ("Connector running (pid 4711)").
std::string tray_status_caption(const ConnectorStatus& status);

// Builds the menu and the icon, and keeps the status item in AppState. Main thread.
Result<void> build_tray(framework::AppHandle& app);

// Rewrites the status line from the connector's status. Any thread.
void refresh_tray_status(const framework::AppHandle& app);

// The refresher thread's body: every TRAY_REFRESH_SECS, refresh_tray_status, until `stop` is
// requested (the program's end).
void tray_status_refresh_loop(const framework::AppHandle& app, const std::stop_token& stop);

void on_tray_menu_event(framework::AppHandle& app, const std::string& id);

// Shows window `main` and gives it the focus, when it exists.
void show_main_window(const framework::AppHandle& app);

}  // namespace korvane
