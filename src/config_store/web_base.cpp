/*
 * Gives the web origin, stored or built in, and strips trailing slashes so that a path can be
 * appended to it.
 */
#include "config_store/web_base.hpp"

#include "config/build_settings.hpp"
#include "config_store/config_file.hpp"

namespace korvane {

std::string web_base_url() {
    if (auto config = load_config(); config && config->web_url) {
        return *config->web_url;
    }
    return std::string(DEFAULT_WEB_URL);
}

std::string without_trailing_slashes(std::string text) {
    // Every trailing slash goes: "a//" becomes "a", and "/" becomes empty.
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

}  // namespace korvane
