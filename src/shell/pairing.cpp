#include "shell/pairing.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "config_store/config_file.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "shell/app_window.hpp"
#include "shell/tray.hpp"
#include "shell/window_work.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane {
namespace {

constexpr std::string_view PAIR_LINK = "korvane://pair?";
constexpr std::string_view PAIR_LINK_WITH_SLASH = "korvane://pair/?";
constexpr std::string_view SCHEME_PREFIX = "korvane://";

constexpr std::string_view UNKNOWN_LINK = "unbekannter korvane-Link (erwartet korvane://pair?...)";
constexpr std::string_view INCOMPLETE = "Pairing unvollstaendig: relay, box und token sind Pflicht";
constexpr std::string_view BAD_RELAY = "relay muss eine ws:// oder wss://-Adresse sein";

// The query part of a pairing text, or nothing for a korvane link of another kind.
std::optional<std::string_view> pairing_query(std::string_view text) {
    if (text.starts_with(PAIR_LINK)) {
        return text.substr(PAIR_LINK.size());
    }
    if (text.starts_with(PAIR_LINK_WITH_SLASH)) {
        return text.substr(PAIR_LINK_WITH_SLASH.size());
    }
    if (text.starts_with(SCHEME_PREFIX)) {
        return std::nullopt;
    }
    const std::size_t first = text.find_first_not_of('?');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The local settings belong to this machine, not to the pairing: a new pairing keeps them.
void keep_local_settings(ConnectorConfig& config, const ConnectorConfig& stored) {
    for (auto field : {&ConnectorConfig::agent_cwd, &ConnectorConfig::proxy_url,
                       &ConnectorConfig::proxy_username, &ConnectorConfig::proxy_password,
                       &ConnectorConfig::distro, &ConnectorConfig::distro_user}) {
        if (!(config.*field)) {
            config.*field = stored.*field;
        }
    }
}

}  // namespace

void open_app_window_after_pairing(const framework::AppHandle& app, const std::stop_token& stop) {
    if (!wait_for_local_handoff(stop)) {
        return;
    }
    // Also without a hand-off: the window then shows what the service makes of that.
    if (auto opened = open_app_window(app, "/"); !opened) {
        fmt::print(stderr, "[desktop] Anwendungsfenster nach dem Pairing: {}\n", opened.error());
    }
}

Result<ConnectorConfig> parse_pairing_input(std::string_view input) {
    const std::optional<std::string_view> query = pairing_query(trim(input));
    if (!query) {
        return fail(std::string(UNKNOWN_LINK));
    }
    // The URL parser drops tabs and line breaks and ends the query at "#", as a browser would.
    auto link = url::parse(std::string(PAIR_LINK) + std::string(*query));
    if (!link) {
        return std::unexpected(link.error());
    }
    ConnectorConfig config;
    for (url::FormPair& pair : url::form_urlencoded_parse(link->query().value_or(""))) {
        if (pair.name == "relay") {
            config.relay_url = std::move(pair.value);
        } else if (pair.name == "box") {
            config.box_id = std::move(pair.value);
        } else if (pair.name == "token") {
            config.connector_token = std::move(pair.value);
        } else if (pair.name == "app") {
            config.app_url = std::move(pair.value);
        } else if (pair.name == "web") {
            config.web_url = std::move(pair.value);
        }
    }
    if (!config.is_paired()) {
        return fail(std::string(INCOMPLETE));
    }
    if (!config.relay_url.starts_with("wss://") && !config.relay_url.starts_with("ws://")) {
        return fail(std::string(BAD_RELAY));
    }
    return config;
}

Result<ConnectorConfig> parse_pairing_link(std::string_view link) {
    if (!link.starts_with(SCHEME_PREFIX)) {
        return fail(std::string(UNKNOWN_LINK));
    }
    return parse_pairing_input(link);
}

Result<std::string> apply_pairing(const framework::AppHandle& app,
                                  const ConnectorSupervisor& supervisor, ConnectorConfig config) {
    if (const std::optional<ConnectorConfig> stored = load_config()) {
        keep_local_settings(config, *stored);
    }
    auto saved = save_config(config);
    if (!saved) {
        return std::unexpected(saved.error());
    }
    clear_wsl_target_cache();
    spawn_connector_restart(supervisor);
    refresh_tray_status(app);
    (void)app.emit(PAIRED_EVENT, framework::Json(config.box_id));
    // Destroyed, not closed: a close request would only hide it. The new window signs in to the
    // connector of the new pairing.
    if (const auto window = app.get_window(APP_WINDOW_LABEL)) {
        (void)window->destroy();
    }
    spawn_window_work(app, open_app_window_after_pairing);
    return display_path(*saved);
}

}  // namespace korvane
