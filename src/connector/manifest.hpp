#pragma once
// The connector bundle's manifest.json, read by a plain text scan rather than a JSON parser:
// the first quoted value after the key's first occurrence and the colon that follows it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace korvane {

std::optional<std::string> manifest_field(std::string_view text, std::string_view key);

// manifest.json in `bundle` as UTF-8 text, or "manifest.json: {}".
Result<std::string> read_manifest(const std::filesystem::path& bundle);

}  // namespace korvane
