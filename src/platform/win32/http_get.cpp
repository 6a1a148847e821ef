#include "platform/http_get.hpp"

#include <shlwapi.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/http_failure.hpp"
#include "platform/sys_error.hpp"
#include "platform/wide.hpp"

namespace korvane {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct CloseInternet {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, CloseInternet>;

// An address as WinHTTP asks it: host, port, path with query, and whether TLS is used.
struct Target {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;
    bool secure = false;
};

// The host as the address names it. Wine's WinHttpCrackUrl ends an IPv6 literal after its "[";
// the literal is then read from the address itself.
std::wstring host_of(const std::wstring& url, const URL_COMPONENTS& parts) {
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    if (host == L"[") {
        const std::size_t begin = url.find(L"://[");
        const std::size_t end = url.find(L']', begin);
        if (begin != std::wstring::npos && end != std::wstring::npos) {
            host = url.substr(begin + 3, end - begin - 2);
        }
    }
    return host;
}

std::optional<Target> crack(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // -1: give the parts as pointers into the address.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || parts.dwHostNameLength == 0) {
        return std::nullopt;
    }
    Target target{.host = host_of(url, parts),
                  .port = parts.nPort,
                  .path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                          std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength),
                  .secure = parts.nScheme == INTERNET_SCHEME_HTTPS};
    if (target.path.empty()) {
        target.path = L"/";
    }
    return target;
}

std::optional<HttpFailure> failure_of(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return HttpFailure::name_not_resolved;
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_CONNECTION_ERROR:
        case WSAECONNREFUSED:
            return HttpFailure::connect;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            return HttpFailure::tls;
        // Wine reports the socket's error where Windows has WinHTTP's.
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT:
            return HttpFailure::timeout;
        default:
            return std::nullopt;
    }
}

// One request of the address, its redirects not followed.
class Exchange {
  public:
    Exchange(const std::string& url, const HttpLimits& limits, SteadyClock::time_point deadline)
        : url_(url), limits_(limits), deadline_(deadline) {}

    // The failure of the last call, in the program's words where it has them.
    std::unexpected<std::string> failed() const { return failed(GetLastError()); }
    std::unexpected<std::string> failed(DWORD error) const {
        if (const auto failure = failure_of(error)) {
            return http_failure(url_, *failure, limits_);
        }
        return http_failure(url_, SysError::of(static_cast<int>(error)).text());
    }
    std::unexpected<std::string> failed(HttpFailure failure) const {
        return http_failure(url_, failure, limits_);
    }

    // What is left of the whole transfer's time, for the next call that waits.
    std::optional<int> remaining_ms() const {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline_ - SteadyClock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 0x7fffffff));
    }

    // Sets the waits of the next calls to the time left (the receive time-out holds only when
    // it is set on the request, not on the session). False when no time is left.
    bool bound_waits(HINTERNET request) const {
        const auto left = remaining_ms();
        if (!left) {
            return false;
        }
        const auto connect =
            std::chrono::duration_cast<std::chrono::milliseconds>(limits_.connect_timeout);
        const int connect_ms =
            static_cast<int>(std::min<std::chrono::milliseconds::rep>(connect.count(), *left));
        // Wine honours the receive time-out as an option of its own, not through
        // WinHttpSetTimeouts; the wait for the answer's head has one more.
        DWORD receive_ms = static_cast<DWORD>(*left);
        return WinHttpSetTimeouts(request, connect_ms, connect_ms, *left, *left) &&
               WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive_ms,
                                sizeof(receive_ms)) &&
               WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receive_ms,
                                sizeof(receive_ms));
    }

  private:
    const std::string& url_;
    const HttpLimits& limits_;
    SteadyClock::time_point deadline_;
};

DWORD query_number(HINTERNET request, DWORD what) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (!WinHttpQueryHeaders(request, what | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &value, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return 0;
    }
    return value;
}

std::optional<std::wstring> query_text(HINTERNET request, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return std::nullopt;
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

bool is_redirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The redirect's target as an absolute address (a Location may be relative to the request's).
std::optional<std::wstring> resolve(const std::wstring& base, const std::wstring& location) {
    // Longer addresses than this are no update's.
    std::array<wchar_t, 8192> combined{};
    DWORD size = combined.size();
    if (UrlCombineW(base.c_str(), location.c_str(), combined.data(), &size, 0) != S_OK) {
        return std::nullopt;
    }
    return std::wstring(combined.data(), size);
}

}  // namespace

Result<void> check_http_transport(const std::string& url) {
    const std::wstring wide = widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    if (WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) {
        return check_http_transport_parts(url,
                                          parts.nScheme == INTERNET_SCHEME_HTTPS ? "https" : "http",
                                          narrow(host_of(wide, parts)));
    }
    // WinHTTP parses only http and https; an address of another scheme is refused for its
    // scheme, as it is where the whole address can be parsed.
    const std::size_t separator = url.find("://");
    const bool has_scheme =
        separator != std::string::npos && separator > 0 &&
        std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(separator), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
    if (GetLastError() == ERROR_WINHTTP_UNRECOGNIZED_SCHEME && has_scheme) {
        return check_http_transport_parts(url, url.substr(0, separator), "");
    }
    return invalid_http_address(url);
}

Result<HttpResponse> http_get(const std::string& url, const HttpLimits& limits) {
    if (auto allowed = check_http_transport(url); !allowed) {
        return std::unexpected(std::move(allowed.error()));
    }
    // The whole transfer's limit, redirects included, as libcurl keeps it.
    const Exchange exchange(url, limits, SteadyClock::now() + limits.total_timeout);
    const Internet session(WinHttpOpen(L"korvane-desktop", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return exchange.failed();
    }
    std::wstring current = widen(url);
    for (int redirects = 0;; ++redirects) {
        const auto target = crack(current);
        if (!target) {
            return invalid_http_address(url);
        }
        const Internet connection(
            WinHttpConnect(session.get(), target->host.c_str(), target->port, 0));
        if (!connection) {
            return exchange.failed();
        }
        const Internet request(WinHttpOpenRequest(
            connection.get(), L"GET", target->path.c_str(), nullptr, WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, target->secure ? WINHTTP_FLAG_SECURE : 0));
        if (!request) {
            return exchange.failed();
        }
        // Redirects are followed here, so that the rule for their targets is the program's.
        DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
        if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects,
                              sizeof(no_redirects))) {
            return exchange.failed();
        }
        if (!exchange.bound_waits(request.get())) {
            return exchange.failed(HttpFailure::timeout);
        }
        if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(request.get(), nullptr)) {
            return exchange.failed();
        }
        const DWORD status = query_number(request.get(), WINHTTP_QUERY_STATUS_CODE);
        if (is_redirect(status)) {
            if (const auto location = query_text(request.get(), WINHTTP_QUERY_LOCATION)) {
                if (redirects == HTTP_MAX_REDIRECTS) {
                    return exchange.failed(HttpFailure::too_many_redirects);
                }
                const auto next = resolve(current, *location);
                const auto next_target = next ? crack(*next) : std::nullopt;
                if (!next_target || !next_target->secure) {
                    return exchange.failed(HttpFailure::redirect_not_https);
                }
                current = *next;
                continue;
            }
        }
        if (query_number(request.get(), WINHTTP_QUERY_CONTENT_LENGTH) > limits.max_body_bytes) {
            return exchange.failed(HttpFailure::too_large);
        }
        HttpResponse response{.status = static_cast<long>(status), .body = {}};
        std::array<char, std::size_t{64} * 1024> buffer{};
        for (;;) {
            if (!exchange.bound_waits(request.get())) {
                return exchange.failed(HttpFailure::timeout);
            }
            // Asked first, since a read waits until it has filled the buffer; a server that
            // sends little at a time would keep it waiting past the limit.
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(request.get(), &available)) {
                return exchange.failed();
            }
            DWORD read = 0;
            if (available > 0 &&
                !WinHttpReadData(request.get(), buffer.data(),
                                 std::min<DWORD>(available, buffer.size()), &read)) {
                return exchange.failed();
            }
            if (read == 0) {
                return response;
            }
            if (response.body.size() + read > limits.max_body_bytes) {
                return exchange.failed(HttpFailure::too_large);
            }
            response.body.append(buffer.data(), read);
        }
    }
}

}  // namespace korvane
