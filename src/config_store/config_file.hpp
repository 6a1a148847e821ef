#pragma once
// Reading and writing config.json. Nothing is kept in memory: every read parses the file anew.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config_store/connector_config.hpp"
#include "platform/result.hpp"

namespace korvane {

// The configuration in the file's text, or nothing when the text is not a valid configuration.
std::optional<ConnectorConfig> parse_config(std::string_view text);

// The file's text for a configuration: one member per line, in the fixed order.
std::string serialize_config(const ConnectorConfig& config);

// The stored configuration, or nothing when config.json is missing, unreadable or invalid.
std::optional<ConnectorConfig> load_config();

// load_config, when it passes the paired test.
std::optional<ConnectorConfig> load_paired_config();

// Replaces config.json (owner-only, atomically) and gives its path.
Result<std::filesystem::path> save_config(const ConnectorConfig& config);

}  // namespace korvane
