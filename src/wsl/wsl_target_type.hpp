#pragma once
// Where the connector runs: a WSL distribution and a Linux user in it.

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The program's own distribution, and the Linux user in it when none is configured.
inline constexpr std::string_view OWN_DISTRO_NAME = "korvane";

struct WslTarget {
    std::optional<std::string> distro;  // unset: WSL's default distribution (no "-d")
    std::optional<std::string> user;    // unset: the distribution's default user (no "-u")
    bool own = false;                   // the program's own distribution

    bool operator==(const WslTarget&) const = default;
};

}  // namespace korvane
