#pragma once
// One HTTP GET through libcurl, for the updater: TLS certificates and host names verified
// against the system's trust store, bounded in time and size, plain http only to this machine
// (127.0.0.1, ::1, localhost: tests and local development), redirects only to https.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace korvane {

struct HttpLimits {
    std::chrono::seconds connect_timeout{15};
    // The whole transfer, from the start to the last byte.
    std::chrono::seconds total_timeout{30};
    std::size_t max_body_bytes = std::size_t{1024} * 1024;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Nothing when the address may be asked: https, or plain http to this machine.
Result<void> check_http_transport(const std::string& url);

// The answer whatever its status, or a text saying why no answer came (refused address,
// connection, TLS, time or size limit).
Result<HttpResponse> http_get(const std::string& url, const HttpLimits& limits);

}  // namespace korvane
