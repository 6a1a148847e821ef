#pragma once
// The program's home folder and the paths of the files in it.

#include <filesystem>

namespace korvane {

// KORVANE_HOME when it is set, valid Unicode and not empty (taken as it stands); otherwise
// ".korvane" in the user's profile folder; otherwise ".korvane" under the current folder.
// Resolved anew at every call.
std::filesystem::path home_dir();

std::filesystem::path config_path();
std::filesystem::path connector_log_path();

}  // namespace korvane
