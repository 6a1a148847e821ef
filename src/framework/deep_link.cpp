/*
 * Keeps the URL schemes from the plugin settings and the process arguments, and finds the start
 * links among those arguments. Pages read the start links through the get_current operation, and
 * later deliveries go to the listeners registered with on_open_urls. initialize must run before
 * current or register_scheme, since it fills desktop_, args_ and schemes_.
 */
#include "framework/deep_link.hpp"

#include "framework/app_handle.hpp"
#include "platform/url_scheme.hpp"

namespace korvane::framework {

Result<void> DeepLinkPlugin::initialize(AppHandle& app, const Json& settings) {
    desktop_ = app.desktop_app();
    args_ = app.args();
    const auto desktop = settings.find("desktop");
    // A missing or non-object desktop entry, or a missing or non-array schemes entry, leaves the
    // scheme list empty without an error; only a non-string entry inside the array fails
    // initialisation.
    if (desktop != settings.end() && desktop->is_object()) {
        const auto schemes = desktop->find("schemes");
        if (schemes != desktop->end() && schemes->is_array()) {
            for (const Json& scheme : *schemes) {
                if (!scheme.is_string()) {
                    return fail("deep-link: ein Schema ist kein Text");
                }
                schemes_.push_back(scheme.get<std::string>());
            }
        }
    }
    return {};
}

bool DeepLinkPlugin::call(AppHandle& /*app*/, std::string_view operation,
                          const CommandCall& /*call*/, Responder& respond) {
    if (operation != "get_current") {
        return false;
    }
    auto links = current();
    if (!links) {
        respond(std::unexpected(links.error()));
        return true;
    }
    Json answer(nullptr);
    if (*links) {
        answer = Json::array();
        for (const url::Url& link : **links) {
            answer.push_back(std::string(link.href()));
        }
    }
    respond(std::move(answer));
    return true;
}

Result<void> DeepLinkPlugin::register_scheme(std::string_view scheme) const {
    return register_url_scheme(desktop_, scheme);
}

Result<std::optional<std::vector<url::Url>>> DeepLinkPlugin::current() const {
    std::vector<url::Url> links;
    // Index 0, the program's own name, is skipped. Each argument counts at most once, because the
    // break stops at the first scheme whose prefix plus a colon matches; an argument that matches
    // but does not parse is dropped without an error.
    for (std::size_t i = 1; i < args_.size(); ++i) {
        for (const std::string& scheme : schemes_) {
            if (args_[i].starts_with(scheme + ":")) {
                if (auto link = url::parse(args_[i])) {
                    links.push_back(std::move(*link));
                }
                break;
            }
        }
    }
    if (links.empty()) {
        // An empty list becomes an empty optional, so callers can tell "no links" apart from a
        // failure.
        return std::optional<std::vector<url::Url>>();
    }
    return std::optional<std::vector<url::Url>>(std::move(links));
}

void DeepLinkPlugin::on_open_urls(DeepLinkListener listener) {
    listeners_.push_back(std::move(listener));
}

void DeepLinkPlugin::on_links_opened(AppHandle& /*app*/, const Json& payload) {
    for (const auto& listener : listeners_) {
        listener(payload);
    }
}

}  // namespace korvane::framework
