#include "platform/env.hpp"

#include <cstdlib>

#include "platform/text.hpp"

namespace korvane {

std::expected<std::string, EnvError> env_var(std::string_view name) {
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) {
        return std::unexpected(EnvError::not_present);
    }
    std::string text(value);
    if (!is_valid_utf8(text)) {
        return std::unexpected(EnvError::not_unicode);
    }
    return text;
}

}  // namespace korvane
