#include "shell/start_address.hpp"

#include "config_store/web_base.hpp"
#include "url/percent_encoding.hpp"

namespace korvane {

namespace {

// Everything but the unreserved characters of RFC 3986 (A-Z a-z 0-9 - . _ ~): stricter than
// the URL Standard's component set, so that a ticket or path survives any reader of the query.
constexpr url::ByteSet NOT_UNRESERVED = url::C0_CONTROL_SET.with_range(0x20, 0x2C)
                                            .with("/")
                                            .with_range(0x3A, 0x40)
                                            .with_range(0x5B, 0x5E)
                                            .with("`")
                                            .with_range(0x7B, 0x7D);

}  // namespace

std::string percent_encode_component(std::string_view value) {
    std::string out;
    url::append_percent_encoded(out, value, NOT_UNRESERVED);
    return out;
}

std::string app_start_url(std::string_view base, const std::optional<std::string>& ticket,
                          const std::optional<std::string>& target) {
    std::string url = without_trailing_slashes(std::string(base));
    if (ticket) {
        url += DESKTOP_UNLOCK_PATH;
        url += "?ticket=" + percent_encode_component(*ticket);
        if (target) {
            url += "&next=" + percent_encode_component(*target);
        }
    } else if (target) {
        url += *target;
    }
    return url;
}

}  // namespace korvane
