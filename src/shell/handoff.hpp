#pragma once
// The connector's local hand-off: loopback.json in $HOME/.korvane/state inside the distribution.

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct LocalHandoff {
    std::string url;  // compared byte for byte, never parsed
    std::string jwt;
    std::string box_id;
    std::optional<std::string> unlock_ticket;

    bool operator==(const LocalHandoff&) const = default;
};

// The hand-off in the file's text (object or array form), or nothing.
std::optional<LocalHandoff> parse_local_handoff(std::string_view text);

// Reads loopback.json through wsl.exe in the current target. Blocks; never fails: any problem
// means the connector has not handed over yet.
std::optional<LocalHandoff> read_local_handoff();

}  // namespace korvane
