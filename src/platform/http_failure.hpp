#pragma once
// What both implementations of http_get share: the transport rule over an address's parts and
// the texts of the failures, so that each system's client only names what went wrong.

#include <string>
#include <string_view>

#include "platform/http_get.hpp"

namespace korvane {

enum class HttpFailure {
    name_not_resolved,
    connect,
    tls,
    timeout,
    too_large,
    redirect_not_https,
    too_many_redirects,
};

// The rule of check_http_transport, given the scheme (lower case) and the host the system's
// URL parser found in `url`.
Result<void> check_http_transport_parts(const std::string& url, std::string_view scheme,
                                        std::string_view host);

// "{url} ist keine gueltige Adresse"
std::unexpected<std::string> invalid_http_address(const std::string& url);

// The failure's text for a request of `url`.
std::unexpected<std::string> http_failure(const std::string& url, HttpFailure failure,
                                          const HttpLimits& limits);

// A failure the program has no word of its own for: the client's text.
std::unexpected<std::string> http_failure(const std::string& url, std::string_view detail);

}  // namespace korvane
