#pragma once
// The record the local page shows: pairing, addresses, proxy, update note, start at login, the
// WSL target, the connector and the end of its log, the version.

#include <optional>
#include <string>
#include <vector>

#include "connector/connector_status.hpp"
#include "framework/app_handle.hpp"
#include "framework/json.hpp"
#include "shell/app_state.hpp"

namespace korvane {

struct StatusReport {
    bool paired = false;
    std::optional<std::string> box_id;
    std::optional<std::string> relay_url;
    std::string web_url;
    std::string config_path;
    std::optional<std::string> proxy_url;
    std::optional<std::string> proxy_username;
    bool proxy_has_password = false;  // the password itself never leaves config.json
    std::optional<std::string> update_note;
    bool autostart = false;
    std::string wsl_target;
    ConnectorStatus connector;
    std::vector<std::string> log_tail;
    std::string version;

    bool operator==(const StatusReport&) const = default;
};

// Builds the record from the stored files, AppState and the start-at-login plugin. Never
// fails: every source that can fail has a fallback.
StatusReport assemble_status_report(const framework::AppHandle& app, AppState& state);

// The page's form: one object with the keys in the order of the struct.
framework::Json status_report_json(const StatusReport& report);

}  // namespace korvane
