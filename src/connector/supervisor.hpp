#pragma once
// The one handle through which the desktop starts, stops and restarts the connector and reads
// its state. Each start runs a supervisor thread for a new generation; stopping advances the
// generation, which retires every older thread at its next look at the record: before its next
// preparation step, at the start of the connector, or at its next poll.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "connector/connector_status.hpp"
#include "platform/process.hpp"
#include "platform/thread_group.hpp"

namespace korvane {

inline constexpr int KILL_WAIT_ROUNDS = 40;
inline constexpr int KILL_WAIT_STEP_MS = 100;
inline constexpr std::uint32_t KILL_EXIT_CODE = 1;
// All of kill_connector before the termination: the request inside the distribution and the
// exit tests together.
inline constexpr std::chrono::milliseconds KILL_BUDGET{KILL_WAIT_ROUNDS * KILL_WAIT_STEP_MS};
inline constexpr std::string_view CONNECTOR_KILL_SCRIPT = "pkill -TERM -f 'connector.mjs' || true";
// While the wsl.exe process lives on, the request inside the distribution is made again every
// this many exit tests: a connector whose start was under way when the first request came is
// ended by a later one, also where ending wsl.exe would leave it running (as on real WSL).
inline constexpr int KILL_REQUEST_EVERY_ROUNDS = 5;
// Shared by the desktop and every supervisor thread. Every field but the two locks, `threads`
// and `distro_logged` is read and written only under `mutex` (the runtime lock). Lock order:
// `preparing`, then the runtime lock, then the WSL target cache lock; never the other way
// round. The record lives until its threads have returned: the program's end and each test
// wait for them.
struct ConnectorRuntime {
    // Held by a round for its preparation and the start of the connector (not for its waits),
    // so that a superseded round's step never runs beside one of the current round's: both
    // would copy into the same folders of the distribution.
    std::mutex preparing;
    std::mutex mutex;
    std::optional<Child> child;  // the wsl.exe process carrying the connector
    ConnectorState state = ConnectorState::stopped;
    std::uint64_t generation = 0;
    std::uint32_t restarts = 0;
    std::optional<std::string> last_error;
    // The supervisor threads and the restarts (spawn_connector_restart). stop_connector asks
    // them to stop, which ends a superseded thread's pause at once; shut_down_connector closes
    // the group. Taken after the runtime lock, never before.
    ThreadGroup threads;
    // Set by the first round of any generation that has resolved its target, which writes the
    // "[distro]" line. The program keeps one record for its whole run, so this is once per run;
    // kept here rather than in a global so that each record (each test) starts afresh. Atomic
    // on its own: rounds test-and-set it without the runtime lock.
    std::atomic<bool> distro_logged{false};
};

struct ConnectorSupervisor {
    std::filesystem::path resources;  // holds connector/ and optionally wsl/rootfs.tar.gz
    std::shared_ptr<ConnectorRuntime> runtime = std::make_shared<ConnectorRuntime>();
};

// Starts a supervisor thread for a new generation unless one is active or the program is
// ending (`threads` closed); without a paired configuration the state becomes unpaired.
void start_connector(const ConnectorSupervisor& supervisor);

// Retires every supervisor thread (a new generation, and a stop request to each, which it finds
// at its next check or pause) and ends the connector process; returns when it is gone.
void stop_connector(ConnectorRuntime& runtime);

// The program's end: stop_connector, then `threads` is closed. After it, none starts a
// connector: a superseded round starts nothing, and no new one begins. The caller waits for
// `threads`: a thread still in a step of its round returns once the step is over.
void shut_down_connector(ConnectorRuntime& runtime);

void stop_and_start_connector(const ConnectorSupervisor& supervisor);

// stop_and_start_connector on a thread of its own; returns at once.
void spawn_connector_restart(const ConnectorSupervisor& supervisor);

ConnectorStatus connector_status(ConnectorRuntime& runtime);

// Asks the distribution to end the connector and waits for the wsl.exe process, both within
// KILL_BUDGET (asking again every KILL_REQUEST_EVERY_ROUNDS exit tests), then terminates it and
// waits for it.
void kill_connector(Child& child);

}  // namespace korvane
