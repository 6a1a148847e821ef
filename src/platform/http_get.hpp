#pragma once
// One HTTP GET, for the updater: libcurl on POSIX, WinHTTP on Windows, with the same rules on
// both. TLS certificates and host names are verified against the system's trust store, the
// request is bounded in time and size, plain http goes only to this machine (127.0.0.1, ::1,
// localhost: tests and local development), and redirects are followed only to https.
// Failures the program shows (the update note, standard error) read the same on both systems.

#include <chrono>
#include <cstddef>
#include <string>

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

// Redirects followed at most, each to https only.
inline constexpr int HTTP_MAX_REDIRECTS = 5;

// Nothing when the address may be asked: https, or plain http to this machine.
Result<void> check_http_transport(const std::string& url);

// The answer whatever its status, or a text saying why no answer came (refused address,
// connection, TLS, time or size limit, redirect).
Result<HttpResponse> http_get(const std::string& url, const HttpLimits& limits);

}  // namespace korvane
