#pragma once
// Bringing the configuration, the connector code and its Node.js runtime into the distribution
// before every start of the connector.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "wsl/wsl_target_type.hpp"

namespace korvane {

inline constexpr std::size_t NODE_VERSION_MAX_LEN = 20;

inline constexpr std::string_view CONFIG_PUSH_SCRIPT =
    R"(umask 077 && mkdir -p "$HOME/.korvane" && cat > "$HOME/.korvane/config.json")";

// Where the connector and Node.js live in the target: /opt/korvane in the own distribution,
// else $HOME/.korvane (expanded by the target's shell).
std::string connector_root(const WslTarget& target);

// The Linux user of the copy and Node.js scripts: root in the own distribution, else the
// target's user (none: the distribution's default).
std::optional<std::string> setup_user(const WslTarget& target);

// The Node.js install script for the connector root (the version comes as $1).
std::string node_install_script(std::string_view root);

// Copies config.json into $HOME/.korvane of the target's user (owner-only).
Result<void> push_config(const WslTarget& target);

// Copies the bundle to <root>/connector unless its commit equals the installed copy's.
Result<void> refresh_connector_code(const std::filesystem::path& resources,
                                    const WslTarget& target);

// Installs the Node.js version the bundle's manifest names under <root>/node.
Result<void> ensure_node(const std::filesystem::path& resources, const WslTarget& target);

bool is_usable_node_version(std::string_view version);

}  // namespace korvane
