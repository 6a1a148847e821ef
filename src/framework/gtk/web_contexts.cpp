#include "framework/gtk/web_contexts.hpp"

#include <fmt/format.h>

#include <filesystem>

namespace korvane::framework::gtk {
namespace {

// A folder name for the label that stays inside the program's folder whatever it holds.
std::string folder_name(const std::string& label) {
    std::string out;
    for (const char c : label) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += plain ? c : '_';
    }
    return out.empty() ? "_" : out;
}

GObjectPtr<WebKitWebContext> make_context(const std::string& label) {
    const char* program = g_get_prgname() != nullptr ? g_get_prgname() : "korvane";
    const auto below = std::filesystem::path(program) / "webview" / folder_name(label);
    const std::string data = (std::filesystem::path(g_get_user_data_dir()) / below).string();
    const std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / below).string();
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    return GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
}

void set_proxy(WebKitWebContext* context, const std::optional<url::Url>& proxy) {
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
    if (!proxy) {
        webkit_website_data_manager_set_network_proxy_settings(
            manager, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
        return;
    }
    // Only scheme, host and port: credentials never travel in the proxy's address. The port is
    // always written, as the URL means it (http's own default, SOCKS's usual one).
    const std::uint16_t port = proxy->port_number().value_or(proxy->scheme() == "http" ? 80 : 1080);
    const std::string address = fmt::format("{}://{}:{}", proxy->scheme(), proxy->hostname(), port);
    WebKitNetworkProxySettings* settings =
        webkit_network_proxy_settings_new(address.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(
        manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

}  // namespace

WebKitWebContext* WebContexts::for_window(const std::string& label,
                                          const std::optional<url::Url>& proxy) {
    auto found = contexts_.find(label);
    if (found == contexts_.end()) {
        found = contexts_.emplace(label, make_context(label)).first;
        serve_local_scheme(found->second.get(), answer_);
    }
    set_proxy(found->second.get(), proxy);
    return found->second.get();
}

}  // namespace korvane::framework::gtk
