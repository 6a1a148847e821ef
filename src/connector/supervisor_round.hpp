#pragma once
// The body of a supervisor thread: rounds of prepare, start, watch, and back-off.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "config_store/connector_config.hpp"
#include "connector/supervisor.hpp"
#include "platform/process.hpp"
#include "wsl/wsl_target_type.hpp"

namespace korvane {

inline constexpr int RESTART_DELAY_START_SECS = 1;
inline constexpr int RESTART_DELAY_MAX_SECS = 60;
inline constexpr int RESTART_DELAY_RESET_SECS = 60;
inline constexpr int CHILD_POLL_MS = 500;
inline constexpr std::string_view WSL_MISSING_PREFIX = "wsl-missing: ";
inline constexpr std::string_view BROKEN_MARKER = "fehlt";

// Honours a staged self-update of the connector (at most three starts), picks the Node.js
// runtime, changes into the working folder ($1 when it is a folder, else $HOME) and execs.
// Placeholders: the staging folder, then the connector root twice.
inline constexpr std::string_view CONNECTOR_START_SCRIPT =
    R"(S="{}"; D="{}/connector"; if [ -f "$S/current/lib/connector.mjs" ]; then n=$(cat "$S/attempts" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$S/attempts"; if [ "$n" -gt 3 ]; then rm -rf "$S/current" "$S/attempts"; else D="$S/current"; fi; fi; N="$D/node/bin/node"; [ -x "$N" ] || N="{}/node/bin/node"; C="$1"; [ -n "$C" ] && [ -d "$C" ] || C="$HOME"; cd "$C"; KORVANE_PROFILE=local AGENT_CWD="$C" exec "$N" "$D/lib/connector.mjs")";

// Runs rounds until the generation is superseded or the thread's stop is requested, or the
// state becomes broken or wsl_missing. Both are looked at in the same places: a step under
// way is not interrupted, but a pause ends at once on the stop.
void run_supervisor(const ConnectorSupervisor& supervisor, std::uint64_t generation,
                    const std::stop_token& stop);

// wsl.exe ... /bin/sh -lc CONNECTOR_START_SCRIPT sh [working folder], as the target's user.
Command connector_start_command(const WslTarget& target,
                                const std::optional<std::string>& working_folder);

std::optional<std::string> agent_cwd_of(const std::optional<ConnectorConfig>& config);

}  // namespace korvane
