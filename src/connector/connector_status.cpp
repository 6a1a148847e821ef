/*
 * Turns a connector status into the JSON object the tray and the local page show, with each state
 * named by a fixed word.
 */
#include "connector/connector_status.hpp"

#include <nlohmann/json.hpp>

#include "platform/text.hpp"

namespace korvane {

std::string_view state_text(ConnectorState state) {
    switch (state) {
        case ConnectorState::unpaired:
            return "unpaired";
        case ConnectorState::starting:
            return "starting";
        case ConnectorState::running:
            return "running";
        case ConnectorState::restarting:
            return "restarting";
        case ConnectorState::stopped:
            return "stopped";
        case ConnectorState::broken:
            return "broken";
        case ConnectorState::wsl_missing:
            return "wsl_missing";
    }
    // Reached only for a value outside the enumerators, such as a cast byte, which is then
    // reported as stopped.
    return "stopped";
}

nlohmann::ordered_json connector_status_json(const ConnectorStatus& status) {
    nlohmann::ordered_json json;
    json["state"] = state_text(status.state);
    // A missing pid or error becomes JSON null rather than a missing member, so every object
    // carries all five keys.
    json["pid"] = status.pid ? nlohmann::ordered_json(*status.pid) : nullptr;
    json["restarts"] = status.restarts;
    json["last_error"] =
        status.last_error ? nlohmann::ordered_json(utf8_lossy(*status.last_error)) : nullptr;
    json["log_path"] = utf8_lossy(status.log_path);
    return json;
}

}  // namespace korvane
