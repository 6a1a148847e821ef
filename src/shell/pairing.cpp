#include "shell/pairing.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "config/identity.hpp"
#include "config_store/config_file.hpp"
#include "framework/dialog.hpp"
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

// Marks that turn the direction of the text around, so that what the question shows could
// read as something else.
bool is_bidi_control(char32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// A value from a link as the question shows it: a line break or a direction mark in it cannot
// make up lines or text of the question's own.
std::string shown_in_question(std::string_view value) {
    std::string shown;
    for (const char32_t c : utf8_code_points(value)) {
        append_utf8(shown, is_control_character(c) || is_bidi_control(c) ? U'\uFFFD' : c);
    }
    return shown;
}

// Host and port of the relay, or the whole value when it has no host to name.
std::string relay_host(const std::string& relay) {
    const auto parsed = url::parse(relay);
    if (parsed && !parsed->host().empty()) {
        return std::string(parsed->host());
    }
    return relay;
}

// A web or service address as the question names it and OK stores it: scheme, host and port,
// so that user info or a path cannot make it read as another host. A value without such an
// origin stays as it stands.
std::string address_origin(const std::string& address) {
    const auto parsed = url::parse(address);
    if (!parsed) {
        return address;
    }
    std::string origin = parsed->origin();
    return origin == "null" ? address : origin;
}

// The pairing as the question names it: its web and service addresses cut to their origins.
ConnectorConfig as_asked(ConnectorConfig config) {
    for (auto field : {&ConnectorConfig::web_url, &ConnectorConfig::app_url}) {
        if (config.*field) {
            config.*field = address_origin(*(config.*field));
        }
    }
    return config;
}

// The question for a pairing as as_asked gives it: the box and every address, each as it
// would be stored.
std::string pairing_question(const ConnectorConfig& config) {
    std::string lines = fmt::format("Box: {}\nRelay: {}\n", shown_in_question(config.box_id),
                                    shown_in_question(relay_host(config.relay_url)));
    const auto add = [&lines](const std::optional<std::string>& address, std::string_view label) {
        if (address) {
            lines += fmt::format("{}: {}\n", label, shown_in_question(*address));
        }
    };
    add(config.web_url, "Web-App");
    add(config.app_url, "Dienst");
    return fmt::format(
        "Ein Link moechte diesen Computer mit einer korvane-Box verbinden.\n\n{}\n"
        "Nur bestaetigen, wenn du das Pairing gerade selbst begonnen hast: der Connector dieses "
        "Computers arbeitet danach fuer diese Box.",
        lines);
}

void show_error(const framework::AppHandle& app, std::string message) {
    app.plugin<framework::DialogPlugin>().show({.title = std::string(PRODUCT_NAME),
                                                .message = std::move(message),
                                                .kind = framework::MessageKind::error,
                                                .buttons = framework::MessageButtons::ok},
                                               [](bool /*ok*/) {});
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

// Any web page can open a pairing link, and its pairing points this computer's connector at
// the relay and box it names, and window `app` with its unlock ticket at the web address: so a
// link's pairing is applied only once the user agrees to every address it names, and exactly
// as the question names them.
Result<void> ask_before_pairing(const framework::AppHandle& app,
                                const ConnectorSupervisor& supervisor, std::string_view link) {
    auto parsed = parse_pairing_link(link);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    ConnectorConfig config = as_asked(std::move(*parsed));
    const std::string question = pairing_question(config);
    // The dialog plugin keeps its pending answers for as long as the application lives; a
    // handle captured there would keep the application alive in a cycle.
    auto answer = [weak = std::weak_ptr<framework::AppCore>(app.core()), supervisor,
                   config = std::move(config)](bool ok) mutable {
        const std::shared_ptr<framework::AppCore> core = weak.lock();
        if (!core) {
            return;
        }
        if (!ok) {
            std::fputs("[desktop] Pairing-Link abgelehnt, nichts geaendert\n", stderr);
            return;
        }
        const framework::AppHandle app(core);
        if (auto applied = apply_pairing(app, supervisor, std::move(config)); !applied) {
            fmt::print(stderr, "[desktop] Pairing-Link nicht angewandt: {}\n", applied.error());
            show_error(app, fmt::format("Pairing fehlgeschlagen: {}", applied.error()));
        }
    };
    app.plugin<framework::DialogPlugin>().show({.title = std::string(PRODUCT_NAME),
                                                .message = question,
                                                .kind = framework::MessageKind::warning,
                                                .buttons = framework::MessageButtons::ok_cancel},
                                               std::move(answer));
    return {};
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
