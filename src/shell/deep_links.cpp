#include "shell/deep_links.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "config/app_context.hpp"
#include "config/identity.hpp"
#include "framework/deep_link.hpp"
#include "framework/dialog.hpp"
#include "platform/text.hpp"
#include "shell/app_state.hpp"
#include "shell/app_window.hpp"
#include "shell/pairing.hpp"
#include "shell/tray.hpp"
#include "url/form_urlencoded.hpp"

namespace korvane {
namespace {

using framework::AppHandle;

constexpr std::string_view LINK_PREFIX = "korvane://";

// The framework keeps listeners and pending dialogs for as long as the application lives; a
// handle captured there would keep the application alive in a cycle, so they hold it weakly.
using WeakApp = std::weak_ptr<framework::AppCore>;

bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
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
        append_utf8(shown, is_control(c) || is_bidi_control(c) ? U'\uFFFD' : c);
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

// The question's lines for the addresses the pairing would store; the link's web and service
// addresses become what the lines show.
std::string address_lines(ConnectorConfig& config) {
    std::string lines = fmt::format("Box: {}\nRelay: {}\n", shown_in_question(config.box_id),
                                    shown_in_question(relay_host(config.relay_url)));
    const auto add = [&](std::optional<std::string>& address, std::string_view label) {
        if (address) {
            *address = address_origin(*address);
            lines += fmt::format("{}: {}\n", label, shown_in_question(*address));
        }
    };
    add(config.web_url, "Web-App");
    add(config.app_url, "Dienst");
    return lines;
}

void show_error(const AppHandle& app, std::string message) {
    app.plugin<framework::DialogPlugin>().show({.title = std::string(PRODUCT_NAME),
                                                .message = std::move(message),
                                                .kind = framework::MessageKind::error,
                                                .buttons = framework::MessageButtons::ok},
                                               [](bool /*ok*/) {});
}

// Any web page can open a pairing link, and its pairing points this computer's connector at
// the relay and box it names, and window `app` with its unlock ticket at the web address: so a
// link's pairing is applied only once the user agrees to every address it names, and exactly
// as the question names them.
void ask_before_pairing(const AppHandle& app, const ConnectorSupervisor& supervisor,
                        ConnectorConfig config) {
    const std::string question = fmt::format(
        "Ein Link moechte diesen Computer mit einer korvane-Box verbinden.\n\n{}\n"
        "Nur bestaetigen, wenn du das Pairing gerade selbst begonnen hast: der Connector dieses "
        "Computers arbeitet danach fuer diese Box.",
        address_lines(config));
    auto answer = [weak = WeakApp(app.core()), supervisor,
                   config = std::move(config)](bool ok) mutable {
        const std::shared_ptr<framework::AppCore> core = weak.lock();
        if (!core) {
            return;
        }
        if (!ok) {
            std::fputs("[desktop] Pairing-Link abgelehnt, nichts geaendert\n", stderr);
            return;
        }
        const AppHandle app(core);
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
}

// What an open link does with its usable path.
using OpenAt = std::function<void(std::string path)>;

void open_link(const url::Url& link, const OpenAt& open_at) {
    for (url::FormPair& pair : url::form_urlencoded_parse(link.query().value_or(""))) {
        if (pair.name != "path") {
            continue;
        }
        // Only the first path counts, usable or not.
        if (is_usable_open_path(pair.value)) {
            open_at(std::move(pair.value));
            return;
        }
        break;
    }
    std::fputs("[desktop] open-Link ohne brauchbaren Pfad ignoriert\n", stderr);
}

void pairing_link(const AppHandle& app, const url::Url& link) {
    auto config = parse_pairing_link(link.href());
    if (!config) {
        (void)app.emit(PAIR_ERROR_EVENT, framework::Json(config.error()));
        show_main_window(app);
        return;
    }
    ask_before_pairing(app, app.state<AppState>().connector, std::move(*config));
}

void handle_links(const AppHandle& app, const std::vector<url::Url>& links, const OpenAt& open_at) {
    for (const url::Url& link : links) {
        if (link.scheme() != DEEP_LINK_SCHEME) {
            continue;
        }
        if (link.hostname() == "open") {
            open_link(link, open_at);
        } else {
            pairing_link(app, link);
        }
    }
}

// The links of a delivery: a JSON list of URL texts, each of which parses; else nothing.
std::optional<std::vector<url::Url>> delivered_links(const framework::Json& payload) {
    if (!payload.is_array()) {
        return std::nullopt;
    }
    std::vector<url::Url> links;
    for (const framework::Json& text : payload) {
        if (!text.is_string()) {
            return std::nullopt;
        }
        auto link = url::parse(text.get<std::string>());
        if (!link) {
            return std::nullopt;
        }
        links.push_back(std::move(*link));
    }
    return links;
}

}  // namespace

bool is_usable_open_path(std::string_view path) {
    if (!path.starts_with('/') || path.starts_with("//") || path.starts_with("/\\") ||
        path.size() > OPEN_PATH_MAX_BYTES) {
        return false;
    }
    for (const char32_t c : utf8_code_points(path)) {
        if (is_control(c) || is_unicode_white_space(c)) {
            return false;
        }
    }
    return true;
}

void on_second_instance(framework::AppHandle& app, const std::vector<std::string>& args,
                        const std::filesystem::path& /*cwd*/) {
    std::vector<url::Url> links;
    for (const std::string& arg : args) {
        if (!arg.starts_with(LINK_PREFIX)) {
            continue;
        }
        if (auto link = url::parse(arg)) {
            links.push_back(std::move(*link));
        }
    }
    if (links.empty()) {
        spawn_open_app_window(app);
        return;
    }
    handle_deep_links(app, links);
}

void handle_deep_links(const AppHandle& app, const std::vector<url::Url>& links) {
    handle_links(app, links,
                 [&app](std::string path) { spawn_open_app_window_at(app, std::move(path)); });
}

std::optional<std::string> listen_for_deep_links(const AppHandle& app) {
    auto& plugin = app.plugin<framework::DeepLinkPlugin>();
    // Without the registration, links still reach a program the user started; nothing to tell.
    (void)plugin.register_scheme(DEEP_LINK_SCHEME);
    plugin.on_open_urls([weak = WeakApp(app.core())](const framework::Json& payload) {
        const std::shared_ptr<framework::AppCore> core = weak.lock();
        if (!core) {
            return;
        }
        if (const auto links = delivered_links(payload)) {
            handle_deep_links(AppHandle(core), *links);
        }
    });
    std::optional<std::string> start_page;
    if (auto start_links = plugin.current(); start_links && *start_links) {
        handle_links(app, **start_links,
                     [&start_page](std::string path) { start_page = std::move(path); });
    }
    return start_page;
}

}  // namespace korvane
