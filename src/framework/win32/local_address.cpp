#include "framework/win32/local_address.hpp"

#include <fmt/format.h>

#include "framework/page_origin.hpp"
#include "framework/win32/co_text.hpp"
#include "platform/wide.hpp"

namespace korvane::framework::win32 {
namespace {

constexpr std::string_view WEB_VIEW_LOCAL_ORIGIN = "https://app.localhost";

bool is_local_origin(const url::Url& address, std::string_view scheme, std::string_view host) {
    return address.scheme() == scheme && address.hostname() == host && address.port().empty() &&
           address.username().empty() && address.password().empty();
}

std::string rest_of(const url::Url& address) {
    return fmt::format("{}{}{}", address.pathname(), address.search(), address.hash());
}

}  // namespace

std::string web_view_address(const url::Url& address) {
    if (is_local_origin(address, LOCAL_SCHEME, LOCAL_HOST)) {
        return fmt::format("{}{}", WEB_VIEW_LOCAL_ORIGIN, rest_of(address));
    }
    return std::string(address.href());
}

std::string framework_address(std::string_view address) {
    auto parsed = url::parse(address);
    if (parsed && is_local_origin(*parsed, "https", "app.localhost")) {
        return fmt::format("{}{}", LOCAL_ORIGIN, rest_of(*parsed));
    }
    return std::string(address);
}

std::optional<std::string> local_path(std::string_view framework_address) {
    auto parsed = url::parse(framework_address);
    if (!parsed || !is_local_origin(*parsed, LOCAL_SCHEME, LOCAL_HOST)) {
        return std::nullopt;
    }
    return std::string(parsed->pathname());
}

std::wstring local_headers(const LocalResponse& response) {
    std::string headers = fmt::format("Content-Type: {}", response.mime_type);
    if (!response.content_security_policy.empty()) {
        headers += fmt::format("\r\nContent-Security-Policy: {}", response.content_security_policy);
    }
    return widen(headers);
}

}  // namespace korvane::framework::win32
