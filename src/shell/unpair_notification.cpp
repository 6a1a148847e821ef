#include "shell/unpair_notification.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "config/build_settings.hpp"
#include "config_store/web_base.hpp"
#include "framework/json.hpp"
#include "platform/process.hpp"

namespace korvane {
namespace {

// A value between double quotes in curl's configuration: curl reads these escapes back, so a
// quote or a line break cannot end the value or start another option.
std::string curl_quoted(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string unpair_curl_config(const ConnectorConfig& config) {
    const std::string base =
        without_trailing_slashes(config.app_url.value_or(std::string(DEFAULT_WEB_URL)));
    const std::string body = framework::Json{{"boxId", config.box_id}}.dump(
        -1, ' ', false, framework::Json::error_handler_t::replace);
    return fmt::format(
        "url = {}\n"
        "request = \"POST\"\n"
        "max-time = 10\n"
        "silent\n"
        "header = \"Content-Type: application/json\"\n"
        "header = {}\n"
        "data = {}\n",
        curl_quoted(base + std::string(UNPAIR_PATH)),
        curl_quoted("Authorization: Bearer " + config.connector_token), curl_quoted(body));
}

void notify_unpair(const ConnectorConfig& config) {
    Command command;
    // By its bare name: the platform's program search finds the system's curl.
    command.program = "curl";
    command.args = {"-K", "-", "-o", null_device().string()};
    command.input = Stdio::piped();
    command.output = Stdio::null();
    command.error = Stdio::null();
    auto child = spawn(std::move(command));
    if (!child) {
        std::fputs("[desktop] Unpair: curl nicht gefunden, Server nicht informiert\n", stderr);
        return;
    }
    // A curl that stops reading early ends on its own; its status tells the rest.
    (void)child->input().write_all(unpair_curl_config(config));
    child->input().close();
    const auto status = child->wait();
    if (!status) {
        fmt::print(stderr, "[desktop] Unpair: {}\n", status.error().text());
    } else if (!status->success()) {
        fmt::print(stderr, "[desktop] Unpair: Server nicht informiert (curl {})\n", status->text());
    }
    child->close_handles();
}

}  // namespace korvane
