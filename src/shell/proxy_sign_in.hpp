#pragma once
// The proxy's sign-in for window `app`: the stored user name and password answer the
// credential requests of the configured proxy, and of nothing else.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/window.hpp"
#include "url/url.hpp"

namespace korvane {

// Where the configured proxy listens: the host as the URL parser gives it and the port,
// the scheme's usual one when the address names none.
struct ProxyEndpoint {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const ProxyEndpoint&) const = default;
};

std::optional<ProxyEndpoint> proxy_endpoint(const url::Url& proxy);

// What a newly built window `app` hands to the main thread when both proxyUsername and
// proxyPassword are stored.
struct ProxySignIn {
    framework::Window window;
    framework::Credentials credentials;
    url::Url start;                 // the real start address; the window waits on about:blank
    std::optional<url::Url> proxy;  // what the window was given as its proxy
};

// The credentials for a request of the proxy at `proxy`; nothing for any other request (a
// web server's, or any while no proxy is set), which the web view then handles itself.
std::optional<framework::Credentials> answer_proxy_authentication(
    const framework::Credentials& credentials, const std::optional<ProxyEndpoint>& proxy,
    const framework::AuthRequest& request);

// Installs the handler on the window's web view, logs the outcome, then loads the start
// address, whether or not the handler could be installed. Main thread.
void attach_proxy_auth(const ProxySignIn& sign_in);

}  // namespace korvane
