#pragma once
// Ending this computer's pairing: the service is told in the background, the connector stops,
// its copy of the configuration inside the distribution goes, and config.json keeps only the
// machine's local settings.

#include <array>
#include <string_view>

#include "framework/app_handle.hpp"
#include "platform/result.hpp"
#include "shell/app_state.hpp"

namespace korvane {

// The removal of the distribution's copy, run as the target's own user.
inline constexpr std::array<std::string_view, 3> CONFIG_REMOVE_SCRIPT = {
    "/bin/sh", "-c", R"(rm -f "$HOME/.korvane/config.json")"};

// Fails only when config.json cannot be written; the connector is stopped by then.
Result<void> unpair(const framework::AppHandle& app, AppState& state);

}  // namespace korvane
