/*
 * Routes links of the program's scheme from three sources through handle_links: second-launch
 * arguments, the deep-link plugin's deliveries and the links present at start. "open" links give
 * their first "path" query value to an OpenAt callback when it is usable; every other link of the
 * scheme goes to the pairing question. The callback chooses the effect. At run time it spawns an
 * opening of window `app`. At start it only records the path, which listen_for_deep_links returns
 * to set-up.
 */
#include "shell/deep_links.hpp"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "config/app_context.hpp"
#include "framework/deep_link.hpp"
#include "platform/text.hpp"
#include "shell/app_state.hpp"
#include "shell/app_window.hpp"
#include "shell/pairing.hpp"
#include "shell/tray.hpp"
#include "url/form_urlencoded.hpp"

namespace korvane {
namespace {

using framework::AppHandle;

// Arguments are checked against this prefix before parsing, so ordinary command-line arguments
// never reach the URL parser.
constexpr std::string_view LINK_PREFIX = "korvane://";

// The framework keeps listeners for as long as the application lives; a handle captured there
// would keep the application alive in a cycle, so they hold it weakly.
using WeakApp = std::weak_ptr<framework::AppCore>;

// What an open link does with its usable path.
using OpenAt = std::function<void(std::string path)>;

void open_link(const url::Url& link, const OpenAt& open_at) {
    // A link without a query reads as an empty one, finds no pairs and ends in the message below.
    for (url::FormPair& pair : url::form_urlencoded_parse(link.query().value_or(""))) {
        if (pair.name != "path") {
            continue;
        }
        // Only the first path counts, usable or not.
        if (is_usable_open_path(pair.value)) {
            open_at(std::move(pair.value));
            return;
        }
        // An unusable first path stops the search; a later "path" is never tried.
        break;
    }
    std::fputs("[desktop] open-Link ohne brauchbaren Pfad ignoriert\n", stderr);
}

void pairing_link(const AppHandle& app, const url::Url& link) {
    if (auto asked = ask_before_pairing(app, app.state<AppState>().connector, link.href());
        !asked) {
        (void)app.emit(PAIR_ERROR_EVENT, framework::Json(asked.error()));
        show_main_window(app);
    }
}

void handle_links(const AppHandle& app, const std::vector<url::Url>& links, const OpenAt& open_at) {
    for (const url::Url& link : links) {
        // Links of another scheme are skipped silently.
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
        // One non-string or unparsable element drops the whole delivery, not just that element.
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
    // "/a" passes, while "//host/x" and "/\host" fail as another host, and a path over 2048 bytes
    // fails before any character is read.
    if (!path.starts_with('/') || path.starts_with("//") || path.starts_with("/\\") ||
        path.size() > OPEN_PATH_MAX_BYTES) {
        return false;
    }
    for (const char32_t c : utf8_code_points(path)) {
        // Checked per code point, so "/a b" and a path with a tab or non-breaking space both fail.
        if (is_control_character(c) || is_unicode_white_space(c)) {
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
    // A launch whose arguments hold no parsable korvane link is treated as a plain launch and
    // brings up the window.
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
        // A delivery after the application is gone is dropped.
        if (!core) {
            return;
        }
        if (const auto links = delivered_links(payload)) {
            handle_deep_links(AppHandle(core), *links);
        }
    });
    std::optional<std::string> start_page;
    if (auto start_links = plugin.current(); start_links && *start_links) {
        // Each usable open path overwrites the last, so the last one wins; pairing links among the
        // start links are asked about right away.
        handle_links(app, **start_links,
                     [&start_page](std::string path) { start_page = std::move(path); });
    }
    return start_page;
}

}  // namespace korvane
