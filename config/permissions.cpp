/*
 * Defines the two permission sets that the framework checks calls against, and combines them into
 * one table. Each set gives an identifier, the windows it applies to, a local flag, the remote URL
 * patterns it admits, and its operations as plugin:command strings. The local-page set gives
 * window main a long list of operations. The remote-app set gives window app only operations on
 * its own frame, together with patterns for the service host and its subdomains. URL patterns are
 * parsed each time the table is built, and a parse failure goes to fatal instead of being
 * returned.
 */
#include "config/permissions.hpp"

#include <string_view>

#include "config/build_settings.hpp"
#include "platform/fatal.hpp"

namespace korvane {
namespace {

// Parses a URL pattern text. Its only callers are the pattern literals in remote_app_permissions.
framework::UrlPattern pattern(const std::string& text) {
    auto parsed = framework::UrlPattern::parse(text);
    if (!parsed) {
        fatal(parsed.error());  // the patterns are the program's own
    }
    // Moves the parsed pattern out of the result wrapper instead of copying it.
    return std::move(*parsed);
}

}  // namespace

// The local flag is set and remote is empty, so no remote origin is named for window main. The
// operations are listed one by one and grouped by plugin, and the group comments mark which window
// operations are included.
framework::PermissionSet local_page_permissions() {
    return {
        .identifier = "local-page",
        .windows = {"main"},
        .local = true,
        .remote = {},
        .operations =
            {
                // application information
                "app:name",
                "app:version",
                "app:framework_version",
                "app:identifier",
                "app:bundle_type",
                "app:register_listener",
                "app:remove_listener",
                "app:supports_multiple_windows",
                // events
                "event:listen",
                "event:unlisten",
                "event:emit",
                "event:emit_to",
                // images
                "image:new",
                "image:from_bytes",
                "image:from_path",
                "image:rgba",
                "image:size",
                // menus
                "menu:new",
                "menu:append",
                "menu:prepend",
                "menu:insert",
                "menu:remove",
                "menu:remove_at",
                "menu:items",
                "menu:get",
                "menu:popup",
                "menu:create_default",
                "menu:set_as_app_menu",
                "menu:set_as_window_menu",
                "menu:text",
                "menu:set_text",
                "menu:is_enabled",
                "menu:set_enabled",
                "menu:set_accelerator",
                "menu:set_as_windows_menu",
                "menu:set_as_help_menu",
                "menu:is_checked",
                "menu:set_checked",
                "menu:set_icon",
                // paths
                "path:basename",
                "path:dirname",
                "path:extname",
                "path:is_absolute",
                "path:join",
                "path:normalize",
                "path:resolve",
                "path:resolve_directory",
                // resources
                "resources:close",
                // tray
                "tray:new",
                "tray:get_by_id",
                "tray:remove_by_id",
                "tray:set_icon",
                "tray:set_menu",
                "tray:set_tooltip",
                "tray:set_title",
                "tray:set_visible",
                "tray:set_temp_dir_path",
                "tray:set_icon_as_template",
                "tray:set_icon_with_as_template",
                "tray:set_show_menu_on_left_click",
                // web views
                "webview:get_all_webviews",
                "webview:webview_position",
                "webview:webview_size",
                "webview:internal_toggle_devtools",
                // windows: the read-only queries and the drag region's maximize toggle
                "window:get_all_windows",
                "window:scale_factor",
                "window:inner_position",
                "window:outer_position",
                "window:inner_size",
                "window:outer_size",
                "window:is_fullscreen",
                "window:is_minimized",
                "window:is_maximized",
                "window:is_focused",
                "window:is_decorated",
                "window:is_resizable",
                "window:is_maximizable",
                "window:is_minimizable",
                "window:is_closable",
                "window:is_visible",
                "window:is_enabled",
                "window:is_always_on_top",
                "window:title",
                "window:current_monitor",
                "window:primary_monitor",
                "window:monitor_from_point",
                "window:available_monitors",
                "window:cursor_position",
                "window:theme",
                "window:activity_name",
                "window:scene_identifier",
                "window:internal_toggle_maximize",
                // hiding and showing a window
                "window:hide",
                "window:show",
                // start at login
                "autostart:enable",
                "autostart:disable",
                "autostart:is_enabled",
                // deep links: the links of the start
                "deep-link:get_current",
                // dialogs
                "dialog:message",
                "dialog:open",
                "dialog:save",
                // the opener, within opener_url_scope
                "opener:open_url",
                "opener:reveal_item_in_dir",
                // the updater
                "updater:check",
                "updater:download",
                "updater:install",
                "updater:download_and_install",
            },
    };
}

framework::PermissionSet remote_app_permissions() {
    // Copied into a std::string so it can be concatenated with the scheme and wildcard literals.
    const std::string host(SERVICE_HOST);
    // The local flag is set here as in the other set, next to the two remote patterns.
    return {
        .identifier = "remote-app",
        .windows = {"app"},
        .local = true,
        .remote = {pattern("https://" + host + "/*"), pattern("https://*." + host + "/*")},
        .operations = {"window:close", "window:minimize", "window:toggle_maximize",
                       "window:internal_toggle_maximize", "window:is_maximized",
                       "window:start_dragging"},
    };
}

// Mail, phone and web links of any target. Any other scheme, such as file:, is not in this list.
std::vector<std::string> opener_url_scope() {
    return {"mailto:*", "tel:*", "http://*", "https://*"};
}

// The local set is added before the remote one. Each call builds both sets again, which includes
// parsing the remote patterns again.
framework::PermissionTable permission_table() {
    framework::PermissionTable table;
    table.add(local_page_permissions());
    table.add(remote_app_permissions());
    return table;
}

}  // namespace korvane
