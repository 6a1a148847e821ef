#pragma once
// The start address of the web-application window and the encoding of its query values.

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr std::string_view DESKTOP_UNLOCK_PATH = "/desktop-unlock";
inline constexpr std::string_view ONBOARDING_PATH = "/onboarding/local";

// base (trailing "/" removed) + "/desktop-unlock?ticket=..[&next=..]" with a ticket, else
// base + target (unencoded), else base.
std::string app_start_url(std::string_view base, const std::optional<std::string>& ticket,
                          const std::optional<std::string>& target);

// Every byte except A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex).
std::string percent_encode_component(std::string_view value);

}  // namespace korvane
