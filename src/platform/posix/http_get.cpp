#include "platform/http_get.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>

#include "platform/http_failure.hpp"

namespace korvane {
namespace {

struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool too_large = false;
};

std::size_t append(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    if (sink.body.size() + bytes > sink.limit) {
        sink.too_large = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    sink.body.append(data, bytes);
    return bytes;
}

std::optional<HttpFailure> failure_of(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpFailure::name_not_resolved;
        case CURLE_COULDNT_CONNECT:
            return HttpFailure::connect;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return HttpFailure::tls;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::timeout;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpFailure::too_large;
        // The address itself was checked before: only a redirect can lead to a refused scheme.
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpFailure::redirect_not_https;
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpFailure::too_many_redirects;
        default:
            return std::nullopt;
    }
}

}  // namespace

Result<void> check_http_transport(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    char* scheme = nullptr;
    char* host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        curl_free(scheme);
        return invalid_http_address(url);
    }
    const std::string scheme_text = scheme;
    const std::string host_text = host;
    curl_free(scheme);
    curl_free(host);
    return check_http_transport_parts(url, scheme_text, host_text);
}

Result<HttpResponse> http_get(const std::string& url, const HttpLimits& limits) {
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (auto allowed = check_http_transport(url); !allowed) {
        return std::unexpected(std::move(allowed.error()));
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        return http_failure(url, "libcurl laesst sich nicht starten");
    }
    Sink sink;
    sink.limit = limits.max_body_bytes;
    char error[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(HTTP_MAX_REDIRECTS));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(limits.total_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(limits.max_body_bytes));
    // Signals would reach other threads of the program; name resolution keeps its own timeout.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);

    const CURLcode code = curl_easy_perform(handle);
    if (sink.too_large) {
        return http_failure(url, HttpFailure::too_large, limits);
    }
    if (code != CURLE_OK) {
        if (const auto failure = failure_of(code)) {
            return http_failure(url, *failure, limits);
        }
        return http_failure(url, error[0] != '\0' ? error : curl_easy_strerror(code));
    }
    HttpResponse response{.body = std::move(sink.body)};
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace korvane
