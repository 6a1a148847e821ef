#pragma once
// The desktop shell's shared state, registered once by set-up in the framework's state store
// and found there by every handler and thread for the rest of the run.
//
// Each mutable field has a lock of its own, held only for one short read or replacement:
// never two at once, never together with the connector's runtime lock, never while waiting
// for the main thread.

#include <mutex>
#include <optional>
#include <string>

#include "connector/supervisor.hpp"
#include "framework/menu.hpp"
#include "platform/clock.hpp"
#include "platform/thread_group.hpp"

namespace korvane {

template <class T>
class Guarded {
  public:
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Runs `change` on the value under the lock and gives its result.
    template <class F>
    auto update(F&& change) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(change)(value_);
    }

  private:
    mutable std::mutex mutex_;
    T value_{};
};

struct AppState {
    explicit AppState(ConnectorSupervisor supervisor) : connector(std::move(supervisor)) {}

    // Set once by set-up; its runtime record has its own lock.
    const ConnectorSupervisor connector;
    // The program's threads but the supervisor's: the loops that run for the rest of the
    // program (the naming of audio sessions, the tray refresher, the update loop) and the
    // short-lived work (window `app`, the unpair notification, manual update rounds). The
    // program's end closes the group and waits for it (program_end.hpp).
    ThreadGroup threads;
    // The threads that restart the program after a proxy change. Each ends the program and
    // waits under it for the process's end, so the end does not wait for them.
    ThreadGroup program_restarts;
    // The tray menu's status line.
    Guarded<std::optional<framework::MenuItem>> tray_status_item;
    // The one-line note of the update flow that the local page shows.
    Guarded<std::optional<std::string>> update_note;
    // When the web application was last sent through its unlock page again.
    Guarded<std::optional<Clock::TimePoint>> last_unlock_attempt;
    // The hand-off address window `app` was last built with.
    Guarded<std::optional<std::string>> last_loopback_url;
};

}  // namespace korvane
