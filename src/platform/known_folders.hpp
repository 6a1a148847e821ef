#pragma once
// Folders the operating system names for the user.

#include <filesystem>
#include <optional>

namespace korvane {

// The user's profile folder (on POSIX the home directory), or nothing when it cannot be told.
std::optional<std::filesystem::path> user_profile_dir();

}  // namespace korvane
