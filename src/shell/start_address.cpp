#include "shell/start_address.hpp"

#include "config_store/web_base.hpp"

namespace korvane {

std::string percent_encode_component(std::string_view value) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 0x0F]);
        }
    }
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
