#pragma once
// Folders the operating system names for the user.

#include <filesystem>
#include <optional>

#include "platform/result.hpp"

namespace korvane {

// The user's profile folder (on POSIX the home directory), or nothing when it cannot be told.
std::optional<std::filesystem::path> user_profile_dir();

// The folder in which the user's programs keep their settings, each in a folder of its own (on
// Linux $XDG_CONFIG_HOME, else $HOME/.config; on Windows the roaming application-data folder).
Result<std::filesystem::path> user_config_dir();

}  // namespace korvane
