#pragma once
// Choosing the WSL target from the configuration and the installed distributions, and the
// short-lived process-wide cache of that choice.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/result.hpp"
#include "wsl/wsl_bridge.hpp"
#include "wsl/wsl_target_type.hpp"

namespace korvane {

// A cached target is reused while it is younger than this: at most 4 whole seconds old.
inline constexpr int WSL_TARGET_CACHE_SECS = 5;

// The decoded output of `wsl.exe --list --quiet`: one distribution name per line.
// A WSL without any distribution gives an empty listing.
Result<std::string> list_distros(Clock::Duration limit = WSL_ANSWER_LIMIT);

// The next non-empty line of the listing after `pos` (trimmed), advancing `pos`.
std::optional<std::string_view> next_listed_name(std::string_view listing, std::size_t& pos);
std::vector<std::string> listed_distro_names(std::string_view listing);
bool is_distro_listed(std::string_view listing, std::string_view name);

WslTarget own_distro_target(const std::optional<std::string>& user);

// Reads the stored configuration: its distro (when listed, or the own one by name), else WSL's
// default distribution, else (nothing listed) the own distribution.
Result<WslTarget> choose_wsl_target(std::string_view listing);

// choose_wsl_target over list_distros (within `limit`), cached for WSL_TARGET_CACHE_SECS;
// failures are not cached.
Result<WslTarget> current_wsl_target(Clock::Duration limit = WSL_ANSWER_LIMIT);
void clear_wsl_target_cache();

// "Ubuntu als anna", "WSL-Standard", ...
std::string describe_wsl_target(const WslTarget& target);

}  // namespace korvane
