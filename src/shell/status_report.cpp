/*
 * Builds the local page's record from config.json, AppState, the start-at-login plugin, the WSL
 * target and the connector, then turns it into JSON. assemble_status_report reads config.json once
 * and takes every file field from that one copy; status_report_json only maps fields to keys.
 */
#include "shell/status_report.hpp"

#include <fmt/format.h>

#include "config_store/config_file.hpp"
#include "config_store/home.hpp"
#include "config_store/web_base.hpp"
#include "framework/autostart.hpp"
#include "platform/paths.hpp"
#include "shell/log_tail.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane {
namespace {

// Absent text becomes JSON null rather than an empty string, so the page can tell an unset field
// from an empty one.
framework::Json text_or_null(const std::optional<std::string>& text) {
    return text ? framework::Json(*text) : framework::Json(nullptr);
}

}  // namespace

StatusReport assemble_status_report(const framework::AppHandle& app, AppState& state) {
    StatusReport report;
    const std::optional<ConnectorConfig> config = load_config();
    // A file that cannot be read counts as not paired. Box id and relay are filled in only when
    // paired, so a half-filled file shows neither.
    report.paired = config && config->is_paired();
    if (report.paired) {
        report.box_id = config->box_id;
        report.relay_url = config->relay_url;
    }
    report.web_url = web_base_url();
    report.config_path = display_path(config_path());
    if (config) {
        report.proxy_url = config->proxy_url;
        report.proxy_username = config->proxy_username;
        // A password that is stored but empty counts as none, so both a missing and an empty value
        // give false.
        report.proxy_has_password = config->proxy_password && !config->proxy_password->empty();
    }
    report.update_note = state.update_note.get();
    // When the plugin cannot tell, start at login is reported as off.
    report.autostart = app.plugin<framework::AutostartPlugin>().is_enabled().value_or(false);
    const Result<WslTarget> target = current_wsl_target();
    // A failed target lookup does not fail the report: its error text goes into the field, wrapped
    // in "unklar (...)".
    report.wsl_target =
        target ? describe_wsl_target(*target) : fmt::format("unklar ({})", target.error());
    report.connector = connector_status(*state.connector.runtime);
    report.log_tail = read_log_tail(connector_log_path());
    report.version = app.package_info().version;
    return report;
}

framework::Json status_report_json(const StatusReport& report) {
    framework::Json json = framework::Json::object();
    json["paired"] = report.paired;
    json["box_id"] = text_or_null(report.box_id);
    json["relay_url"] = text_or_null(report.relay_url);
    json["web_url"] = report.web_url;
    json["config_path"] = report.config_path;
    json["proxy_url"] = text_or_null(report.proxy_url);
    json["proxy_username"] = text_or_null(report.proxy_username);
    json["proxy_has_password"] = report.proxy_has_password;
    json["update_note"] = text_or_null(report.update_note);
    json["autostart"] = report.autostart;
    json["wsl_target"] = report.wsl_target;
    json["connector"] = connector_status_json(report.connector);
    json["log_tail"] = report.log_tail;
    json["version"] = report.version;
    return json;
}

}  // namespace korvane
