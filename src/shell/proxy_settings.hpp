#pragma once
// The proxy of the program's web views: checking and storing the three fields of the local
// page, then restarting the program so that the new web views take it up.

#include <optional>
#include <string>

#include "framework/app_handle.hpp"
#include "platform/result.hpp"
#include "shell/app_state.hpp"

namespace korvane {

// The text without Unicode white space at its ends; a text that is then empty is not given.
std::optional<std::string> trim_to_option(const std::optional<std::string>& text);

// Checks and stores proxyUrl, proxyUsername and proxyPassword (a user name without a password
// keeps the stored one), then restarts the program on a thread of its own without waiting for
// it. A failure changes nothing and restarts nothing.
Result<void> set_proxy(const framework::AppHandle& app, AppState& state,
                       const std::optional<std::string>& url,
                       const std::optional<std::string>& username,
                       const std::optional<std::string>& password);

}  // namespace korvane
