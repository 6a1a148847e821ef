#pragma once
// Start-up: what the framework calls once when the event loop is ready.

#include <filesystem>
#include <string>

#include "framework/app_handle.hpp"
#include "platform/result.hpp"

namespace korvane {

// Where packaging puts the connector bundle and the root file system: the folder's
// `resources` sub-folder when that holds a `connector` or a `wsl` folder, else the folder
// itself (without an extended-length prefix either way).
std::filesystem::path resource_root(const std::filesystem::path& resource_folder);

// Whether connector/lib/connector.mjs exists under the resource root.
bool connector_bundle_present(const std::filesystem::path& resource_folder);

std::string onboarding_path();

// Creates AppState, the hidden window `main` with the local page, the tray, and starts the
// connector and the background threads, in that order. A failure ends the program.
Result<void> setup(framework::AppHandle& app);

}  // namespace korvane
