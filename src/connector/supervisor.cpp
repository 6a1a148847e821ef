#include "connector/supervisor.hpp"

#include <chrono>

#include "config_store/config_file.hpp"
#include "config_store/home.hpp"
#include "connector/supervisor_round.hpp"
#include "platform/clock.hpp"
#include "platform/paths.hpp"
#include "wsl/wsl_bridge.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane {
namespace {

// The request inside the distribution to end every connector there, within `limit`.
void request_connector_end(const WslTarget& target, Clock::Duration limit) {
    (void)run_in_wsl(target, std::nullopt, {"/bin/sh", "-c", std::string(CONNECTOR_KILL_SCRIPT)},
                     limit);
}

}  // namespace

void start_connector(const ConnectorSupervisor& supervisor) {
    ConnectorRuntime& runtime = *supervisor.runtime;
    std::lock_guard lock(runtime.mutex);
    if (runtime.state == ConnectorState::starting || runtime.state == ConnectorState::running ||
        runtime.state == ConnectorState::restarting || runtime.threads.closed()) {
        return;
    }
    if (!load_paired_config()) {
        runtime.state = ConnectorState::unpaired;
        return;
    }
    const std::uint64_t generation = ++runtime.generation;
    runtime.state = ConnectorState::starting;
    runtime.last_error.reset();
    // Under the lock, so that no stop comes between the new generation and its thread. The
    // thread runs with a clone of the supervisor, which it releases when its rounds return.
    (void)runtime.threads.start([supervisor, generation](const std::stop_token& stop) {
        run_supervisor(supervisor, generation, stop);
    });
}

void stop_connector(ConnectorRuntime& runtime) {
    std::lock_guard lock(runtime.mutex);
    ++runtime.generation;
    runtime.state = ConnectorState::stopped;
    runtime.threads.request_stop();
    std::optional<Child> child = std::move(runtime.child);
    runtime.child.reset();
    if (child) {
        kill_connector(*child);
        child->close_handles();
    }
}

void shut_down_connector(ConnectorRuntime& runtime) {
    stop_connector(runtime);
    std::lock_guard lock(runtime.mutex);
    runtime.threads.close();
}

void stop_and_start_connector(const ConnectorSupervisor& supervisor) {
    stop_connector(*supervisor.runtime);
    start_connector(supervisor);
}

void spawn_connector_restart(const ConnectorSupervisor& supervisor) {
    (void)supervisor.runtime->threads.start(
        [copy = supervisor](const std::stop_token& /*stop*/) { stop_and_start_connector(copy); });
}

ConnectorStatus connector_status(ConnectorRuntime& runtime) {
    ConnectorStatus status;
    {
        std::lock_guard lock(runtime.mutex);
        status.state = runtime.state;
        if (runtime.child) {
            status.pid = runtime.child->id();
        }
        status.restarts = runtime.restarts;
        status.last_error = runtime.last_error;
    }
    status.log_path = display_path(connector_log_path());
    return status;
}

void kill_connector(Child& child) {
    // The whole kill keeps to the exit tests' budget of about four seconds, also while WSL does
    // not answer: the target lookup and the request inside the distribution only get what is
    // left of it. The caller holds the runtime lock all the while, and status reads and Quit
    // wait behind it.
    const auto deadline = clock().now() + KILL_BUDGET;
    const auto left = [&] { return deadline - clock().now(); };
    const auto target = current_wsl_target(left());
    for (int round = 0; round < KILL_WAIT_ROUNDS && left() > Clock::Duration::zero(); ++round) {
        if (auto exited = child.try_wait(); exited && exited->has_value()) {
            return;
        }
        if (target && round % KILL_REQUEST_EVERY_ROUNDS == 0) {
            request_connector_end(*target, left());
            if (left() <= Clock::Duration::zero()) {
                break;
            }
        }
        clock().sleep_for(std::chrono::milliseconds(KILL_WAIT_STEP_MS));
    }
    (void)child.terminate(KILL_EXIT_CODE);
    (void)child.wait();
}

}  // namespace korvane
