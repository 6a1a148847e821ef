#pragma once
// Environment variables, telling an unset variable from one that is not valid Unicode.

#include <expected>
#include <string>
#include <string_view>

namespace korvane {

enum class EnvError { not_present, not_unicode };

std::expected<std::string, EnvError> env_var(std::string_view name);

}  // namespace korvane
