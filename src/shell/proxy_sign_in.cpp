/*
 * Turns the configured proxy URL into a host and port, then installs a web-view handler on a
 * window that hands out the stored credentials only for requests from that proxy.
 * attach_proxy_auth works out the endpoint once and captures it with the credentials, so every
 * later request is compared with the same values; the start address is loaded only after the
 * attempt to install the handler.
 */
#include "shell/proxy_sign_in.hpp"

#include <fmt/format.h>

#include "config_store/connector_log.hpp"
#include "platform/text.hpp"

namespace korvane {
namespace {

constexpr std::uint16_t HTTP_PROXY_PORT = 80;
constexpr std::uint16_t SOCKS_PROXY_PORT = 1080;

}  // namespace

std::optional<ProxyEndpoint> proxy_endpoint(const url::Url& proxy) {
    // A URL with no host, or an empty one, yields no endpoint, and then every request is declined.
    if (!proxy.has_host() || proxy.hostname().empty()) {
        return std::nullopt;
    }
    const std::uint16_t usual = proxy.scheme() == "socks5" ? SOCKS_PROXY_PORT : HTTP_PROXY_PORT;
    return ProxyEndpoint{std::string(proxy.hostname()), proxy.port_number().value_or(usual)};
}

// All four checks must pass: the request is marked as a proxy's, a proxy is configured, the hosts
// match after ASCII lower-casing (Proxy.Example matches proxy.example), and the ports are equal.
std::optional<framework::Credentials> answer_proxy_authentication(
    const framework::Credentials& credentials, const std::optional<ProxyEndpoint>& proxy,
    const framework::AuthRequest& request) {
    // Web views report a host as the request named it; the parser lower-cases domain names.
    if (!request.for_proxy || !proxy || to_lower_ascii(request.host) != proxy->host ||
        request.port != proxy->port) {
        return std::nullopt;
    }
    return credentials;
}

void attach_proxy_auth(const ProxySignIn& sign_in) {
    const std::optional<ProxyEndpoint> proxy =
        sign_in.proxy ? proxy_endpoint(*sign_in.proxy) : std::nullopt;
    auto attached = sign_in.window.on_authentication(
        [credentials = sign_in.credentials, proxy](const framework::AuthRequest& request) {
            return answer_proxy_authentication(credentials, proxy, request);
        });
    if (attached) {
        log_line("[proxy-auth] Anmeldung am Proxy angehaengt");
    } else {
        log_line(fmt::format("[proxy-auth] Anmeldung nicht angehaengt: {}", attached.error()));
    }
    if (auto loaded = sign_in.window.navigate(sign_in.start); !loaded) {
        log_line(fmt::format("[proxy-auth] Seite nicht geladen: {}", loaded.error()));
    }
}

}  // namespace korvane
