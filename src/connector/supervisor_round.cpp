#include "connector/supervisor_round.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <system_error>
#include <variant>

#include "config_store/config_file.hpp"
#include "config_store/connector_log.hpp"
#include "config_store/home.hpp"
#include "connector/installation.hpp"
#include "connector/provisioning.hpp"
#include "platform/clock.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "wsl/wsl_bridge.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane {
namespace {

std::string log_handle_error(const SysError& error) {
    return fmt::format("Log: {}", error.text());
}

std::string spawn_error_text(const SysError& error) {
    return fmt::format("wsl.exe: {}", error.text());
}

// A thread's claim on the record: its generation, and its stop token, which stop_connector
// requests with every new generation and the program's end with the group's close.
struct Turn {
    std::uint64_t generation;
    std::stop_token stop;

    // Under the runtime lock.
    bool superseded(const ConnectorRuntime& runtime) const {
        return runtime.generation != generation || stop.stop_requested();
    }
};

bool is_current(ConnectorRuntime& runtime, const Turn& turn) {
    std::lock_guard lock(runtime.mutex);
    return !turn.superseded(runtime);
}

// How a round's preparation and start ended, when no step failed.
enum class Launch { running, superseded };

// Starts the connector and hands it to the record, both under the runtime lock, so that no
// stop comes between them: a superseded round starts nothing (and so has nothing to kill, which
// would also end the current round's connector: the kill request is not limited to one child).
Result<Launch> start_and_hand_over(ConnectorRuntime& runtime, const Turn& turn, Command command) {
    std::lock_guard lock(runtime.mutex);
    if (turn.superseded(runtime)) {
        return Launch::superseded;
    }
    auto child = spawn(std::move(command));  // the command's log handles close here
    if (!child) {
        return fail(spawn_error_text(child.error()));
    }
    runtime.state = ConnectorState::running;
    if (runtime.child) {
        runtime.child->close_handles();
    }
    runtime.child = std::move(*child);
    return Launch::running;
}

// The round's steps up to the running connector; the first failure text ends them. Each step
// that changes the distribution begins only while the round is current: a superseded round
// stops before its next step, without copying or starting anything beside the current round.
Result<Launch> prepare_and_start(const ConnectorSupervisor& supervisor, const Turn& turn) {
    ConnectorRuntime& runtime = *supervisor.runtime;
    const std::lock_guard preparing(runtime.preparing);
    std::error_code ec;
    if (!std::filesystem::exists(wsl_exe_path(), ec)) {
        return fail(
            fmt::format("{}wsl.exe nicht gefunden (Windows 10 zu alt?)", WSL_MISSING_PREFIX));
    }
    auto listing = list_distros();
    if (!listing) {
        return fail(fmt::format("{}{}", WSL_MISSING_PREFIX, listing.error()));
    }
    auto target = choose_wsl_target(*listing);
    if (!target) {
        return fail(target.error());
    }
    if (!runtime.distro_logged.exchange(true)) {
        log_line(fmt::format(
            "[distro] Connector laeuft in: {}. Andere Distro? \"distro\"/\"distroUser\" in {}",
            describe_wsl_target(*target), display_path(config_path())));
    }
    const std::filesystem::path& resources = supervisor.resources;
    const bool provision = target->own && !is_distro_listed(*listing, OWN_DISTRO_NAME);
    const std::array<std::function<Result<void>()>, 4> steps{
        [&] { return provision ? provision_own_distribution(resources) : Result<void>(); },
        [&] { return push_config(*target); },
        [&] { return refresh_connector_code(resources, *target); },
        [&] { return ensure_node(resources, *target); },
    };
    for (const auto& step : steps) {
        if (!is_current(runtime, turn)) {
            return Launch::superseded;
        }
        if (auto done = step(); !done) {
            return fail(done.error());
        }
    }
    auto log = open_connector_log();
    if (!log) {
        return fail(log_handle_error(log.error()));
    }
    auto log_for_errors = log->duplicate();
    if (!log_for_errors) {
        return fail(log_handle_error(log_for_errors.error()));
    }
    Command command = connector_start_command(*target, agent_cwd_of(load_config()));
    command.output = Stdio::file(std::move(*log));
    command.error = Stdio::file(std::move(*log_for_errors));
    return start_and_hand_over(runtime, turn, std::move(command));
}

struct Superseded {};
struct Exited {
    std::optional<ExitStatus> status;  // none: the exit test failed (last_error already set)
};

// Polls the child every CHILD_POLL_MS until it ends or the turn is over. A stop cuts a pause
// short.
std::variant<Superseded, Exited> watch(ConnectorRuntime& runtime, const Turn& turn) {
    for (;;) {
        (void)clock().sleep_for(std::chrono::milliseconds(CHILD_POLL_MS), turn.stop);
        std::lock_guard lock(runtime.mutex);
        if (turn.superseded(runtime) || !runtime.child) {
            return Superseded{};
        }
        auto exited = runtime.child->try_wait();
        if (!exited) {
            runtime.child->close_handles();
            runtime.child.reset();
            runtime.last_error = fmt::format("wait: {}", exited.error().text());
            return Exited{std::nullopt};
        }
        if (exited->has_value()) {
            runtime.child->close_handles();
            runtime.child.reset();
            return Exited{**exited};
        }
    }
}

int next_delay(int delay) {
    return std::min(delay * 2, RESTART_DELAY_MAX_SECS);
}

}  // namespace

std::optional<std::string> agent_cwd_of(const std::optional<ConnectorConfig>& config) {
    return config ? config->agent_cwd : std::nullopt;
}

Command connector_start_command(const WslTarget& target,
                                const std::optional<std::string>& working_folder) {
    const std::string root = connector_root(target);
    std::vector<std::string> args{"/bin/sh", "-lc",
                                  fmt::format(fmt::runtime(CONNECTOR_START_SCRIPT),
                                              "$HOME/.korvane/connector-staged", root, root),
                                  "sh"};
    if (working_folder) {
        if (const auto trimmed = trim(*working_folder); !trimmed.empty()) {
            args.emplace_back(trimmed);
        }
    }
    return wsl_exec_command(target, std::nullopt, args);
}

void run_supervisor(const ConnectorSupervisor& supervisor, std::uint64_t generation,
                    const std::stop_token& stop) {
    ConnectorRuntime& runtime = *supervisor.runtime;
    const Turn turn{generation, stop};
    int delay = RESTART_DELAY_START_SECS;
    while (is_current(runtime, turn)) {
        const auto round_start = clock().now();
        auto launched = prepare_and_start(supervisor, turn);
        if (!launched) {
            const std::string& error = launched.error();
            {
                std::lock_guard lock(runtime.mutex);
                if (turn.superseded(runtime)) {
                    return;
                }
                if (error.starts_with(WSL_MISSING_PREFIX)) {
                    runtime.last_error = error.substr(WSL_MISSING_PREFIX.size());
                    runtime.state = ConnectorState::wsl_missing;
                    return;
                }
                runtime.last_error = error;
                if (error.find(BROKEN_MARKER) != std::string::npos) {
                    runtime.state = ConnectorState::broken;
                    return;
                }
                runtime.state = ConnectorState::restarting;
                ++runtime.restarts;
            }
            (void)clock().sleep_for(std::chrono::seconds(delay), stop);
            delay = next_delay(delay);
            continue;
        }
        if (*launched == Launch::superseded) {
            return;
        }

        const auto outcome = watch(runtime, turn);
        if (std::holds_alternative<Superseded>(outcome)) {
            return;
        }
        {
            std::lock_guard lock(runtime.mutex);
            if (turn.superseded(runtime)) {
                return;
            }
            runtime.state = ConnectorState::restarting;
            ++runtime.restarts;
            if (const auto& status = std::get<Exited>(outcome).status) {
                runtime.last_error = fmt::format("Connector beendet ({})", status->text());
            }
            if (clock().now() - round_start > std::chrono::seconds(RESTART_DELAY_RESET_SECS)) {
                delay = RESTART_DELAY_START_SECS;
            }
        }
        (void)clock().sleep_for(std::chrono::seconds(delay), stop);
        delay = next_delay(delay);
    }
}

}  // namespace korvane
