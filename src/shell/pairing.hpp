#pragma once
// Pairing: reading a pairing link or bare code, asking the user before a link's pairing is
// taken, and making the pairing the stored one while the machine's local settings stay.

#include <stop_token>
#include <string>
#include <string_view>

#include "config_store/connector_config.hpp"
#include "connector/supervisor.hpp"
#include "framework/app_handle.hpp"
#include "platform/result.hpp"

namespace korvane {

inline constexpr std::string_view PAIRED_EVENT = "korvane://paired";

// "korvane://pair?QUERY", "korvane://pair/?QUERY" or a bare QUERY (leading "?" removed), white
// space around it ignored. The query's relay, box and token are required; app and web are
// taken when present. No side effects; any thread.
Result<ConnectorConfig> parse_pairing_input(std::string_view input);

// A link the program is handed (a second launch, a start link, the deep-link plugin's
// delivery): only a "korvane://" text is read as above; any other form ("korvane:x&relay=...")
// is refused as an unknown link rather than read as a bare code.
Result<ConnectorConfig> parse_pairing_link(std::string_view link);

// A pairing link the program is handed, read by parse_pairing_link. A pairing it accepts is
// applied only once the user agrees to it in a native question that names the box and every
// address it would store (the relay's host, the web application's and the service's origin),
// and it is stored as named there; the answer arrives later, on the main thread. Gives the
// parser's refusal. Main thread.
Result<void> ask_before_pairing(const framework::AppHandle& app,
                                const ConnectorSupervisor& supervisor, std::string_view link);

// Stores the pairing (keeping the stored local settings it leaves unset), restarts the
// connector, refreshes the tray, tells the pages, drops window `app` and starts the thread that
// opens it anew. Gives the path of config.json; when it cannot be written, nothing else happens.
Result<std::string> apply_pairing(const framework::AppHandle& app,
                                  const ConnectorSupervisor& supervisor, ConnectorConfig config);

// The thread that apply_pairing starts: waits for the restarted connector's hand-off (bounded),
// then opens window `app` at "/"; a failure goes to standard error. Opens nothing when `stop`
// ends the wait.
void open_app_window_after_pairing(const framework::AppHandle& app, const std::stop_token& stop);

}  // namespace korvane
