#include "shell/proxy_settings.hpp"

#include <fmt/format.h>

#include "config_store/config_file.hpp"
#include "platform/text.hpp"
#include "shell/app_entry.hpp"
#include "url/url.hpp"

namespace korvane {
namespace {

// The schemes the web views can be sent through; socks5h and https are not among them.
bool is_proxy_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "socks5";
}

Result<void> check_proxy_address(const std::string& address) {
    const auto parsed = url::parse(address);
    if (!parsed) {
        return fail(fmt::format("keine gueltige Adresse: {}", parsed.error()));
    }
    if (!is_proxy_scheme(parsed->scheme())) {
        return fail("nur http:// oder socks5://");
    }
    if (!parsed->has_host() || parsed->hostname().empty()) {
        return fail("Adresse ohne Host");
    }
    if (!parsed->username().empty() || !parsed->password().empty()) {
        return fail(
            "Benutzername und Passwort gehoeren in die Felder darunter, nicht in die Adresse");
    }
    return {};
}

}  // namespace

std::optional<std::string> trim_to_option(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

Result<void> set_proxy(const framework::AppHandle& app, AppState& state,
                       const std::optional<std::string>& url,
                       const std::optional<std::string>& username,
                       const std::optional<std::string>& password) {
    const std::optional<std::string> address = trim_to_option(url);
    const std::optional<std::string> user = trim_to_option(username);
    std::optional<std::string> secret = trim_to_option(password);
    if (!address && user) {
        return fail("ein Benutzername ohne Proxy-Adresse ergibt keinen Sinn");
    }
    // The address is checked before config.json is read, so a bad one is reported even when
    // the file cannot be read.
    if (address) {
        if (auto checked = check_proxy_address(*address); !checked) {
            return checked;
        }
    }
    ConnectorConfig config = load_config().value_or(ConnectorConfig{});
    if (!user) {
        secret.reset();
    } else if (!secret) {
        if (!config.proxy_password) {
            return fail("Passwort fehlt");
        }
        secret = config.proxy_password;
    }
    config.proxy_url = address;
    config.proxy_username = user;
    config.proxy_password = std::move(secret);
    if (auto saved = save_config(config); !saved) {
        return std::unexpected(saved.error());
    }
    // The web views take their proxy when they are built, so the program starts anew.
    (void)state.program_restarts.start(
        [supervisor = state.connector, app](const std::stop_token& /*stop*/) {
            restart_program(app, supervisor);
        });
    return {};
}

}  // namespace korvane
