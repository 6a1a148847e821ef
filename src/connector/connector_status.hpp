#pragma once
// The connector's state as the tray and the local page show it.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

enum class ConnectorState : std::uint8_t {
    unpaired = 0,
    starting = 1,
    running = 2,
    restarting = 3,
    stopped = 4,
    broken = 5,
    wsl_missing = 6,
};

std::string_view state_text(ConnectorState state);

struct ConnectorStatus {
    ConnectorState state = ConnectorState::stopped;
    std::optional<std::uint32_t> pid;  // the wsl.exe child, not the process inside Linux
    std::uint32_t restarts = 0;
    std::optional<std::string> last_error;
    std::string log_path;

    bool operator==(const ConnectorStatus&) const = default;
};

// {"state", "pid", "restarts", "last_error", "log_path"} in this order; texts that are not
// UTF-8 have each invalid sequence replaced by U+FFFD, so that the object can always be written.
nlohmann::ordered_json connector_status_json(const ConnectorStatus& status);

}  // namespace korvane
