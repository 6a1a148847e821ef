/*
 * Keeps one WebKit context per proxy address for the whole run, making each on its first request.
 * proxy_address turns the optional proxy URL into the map key, and for_proxy looks that key up or
 * builds a new context. The first context built, whatever its proxy, gets the persistent data
 * folders; every later one is ephemeral. Each new context then gets its proxy settings and the
 * local scheme before it goes into the map.
 */
#include "framework/gtk/web_contexts.hpp"

#include <fmt/format.h>

#include <filesystem>

namespace korvane::framework::gtk {
namespace {

// Only scheme, host and port: credentials never travel in the proxy's address. The port is
// always written, as the URL means it (http's own default, SOCKS's usual one).
std::string proxy_address(const std::optional<url::Url>& proxy) {
    if (!proxy) {
        return {};
    }
    const std::uint16_t port = proxy->port_number().value_or(proxy->scheme() == "http" ? 80 : 1080);
    return fmt::format("{}://{}:{}", proxy->scheme(), proxy->hostname(), port);
}

// Uses the program name from GLib when it is set and "korvane" when it is not, so the folders are,
// for example, DATA/korvane/webview/default and CACHE/korvane/webview/default.
GObjectPtr<WebKitWebsiteDataManager> persistent_data() {
    const char* program = g_get_prgname() != nullptr ? g_get_prgname() : "korvane";
    const auto below = std::filesystem::path(program) / "webview" / "default";
    const std::string data = (std::filesystem::path(g_get_user_data_dir()) / below).string();
    const std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / below).string();
    return GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
}

void set_proxy(WebKitWebContext* context, const std::string& address) {
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
    // The empty key means the system's settings, so WebKit's default proxy mode is restored and no
    // custom address is set.
    if (address.empty()) {
        webkit_website_data_manager_set_network_proxy_settings(
            manager, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
        return;
    }
    WebKitNetworkProxySettings* settings =
        webkit_network_proxy_settings_new(address.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(
        manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

}  // namespace

WebKitWebContext* WebContexts::for_proxy(const std::optional<url::Url>& proxy) {
    const std::string address = proxy_address(proxy);
    auto found = contexts_.find(address);
    if (found != contexts_.end()) {
        return found->second.get();
    }
    // Only the context made while the map is still empty is persistent. If the first window asks
    // for proxy A and a later one for B, the A context keeps its data on disk and the B context
    // keeps it in memory.
    auto context =
        contexts_.empty()
            ? GObjectPtr<WebKitWebContext>::adopt(
                  webkit_web_context_new_with_website_data_manager(persistent_data().get()))
            : GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    set_proxy(context.get(), address);
    serve_local_scheme(context.get(), answer_);
    // The map owns the context, so the raw pointer that is returned stays valid for as long as
    // this WebContexts lives.
    return contexts_.emplace(address, std::move(context)).first->second.get();
}

}  // namespace korvane::framework::gtk
