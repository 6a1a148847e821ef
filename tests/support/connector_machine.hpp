#pragma once
// What the tests of the connector runtime and of the shell both set up on their machine: a
// paired configuration in the home folder, and a connector bundle that runs the host's Node.js.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config_store/config_file.hpp"

namespace korvane::testing {

// A pairing: box-7 with the token token-7 on wss://relay.example, nothing else set.
ConnectorConfig paired_config();
// Stores paired_config() with the given distribution.
void pair(std::optional<std::string> distro = std::nullopt);

// A stand-in for the bundle's Node.js that runs the host's.
inline constexpr std::string_view HOST_NODE = "#!/bin/sh\nexec /usr/bin/node \"$@\"\n";

// The bundle brings its own runtime (HOST_NODE, or any script) and names no Node.js version to
// install.
void bundle_with_own_node(const std::filesystem::path& bundle,
                          std::string_view node_script = HOST_NODE);

}  // namespace korvane::testing
