#include "shell/update_flow.hpp"

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "framework/updater_plugin.hpp"
#include "platform/clock.hpp"
#include "platform/executable.hpp"
#include "shell/app_state.hpp"
#include "updater/updater.hpp"

namespace korvane {
namespace {

using framework::AppHandle;

// Lets one round run at a time. A round marks itself as running rather than holding a lock, so
// no lock is held while it waits for the main thread or sleeps.
class RoundTurn {
  public:
    RoundTurn() {
        std::unique_lock lock(mutex());
        ended().wait(lock, [] { return !running(); });
        running() = true;
    }
    ~RoundTurn() {
        {
            std::lock_guard lock(mutex());
            running() = false;
        }
        ended().notify_one();
    }
    RoundTurn(const RoundTurn&) = delete;
    RoundTurn& operator=(const RoundTurn&) = delete;

  private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::condition_variable& ended() {
        static std::condition_variable instance;
        return instance;
    }
    static bool& running() {
        static bool instance = false;
        return instance;
    }
};

void report(std::string_view line) {
    fmt::print(stderr, "[update] {}\n", line);
}

// Destroys window `app` ahead of the install and waits for its web view to let go; without such
// a window there is nothing to wait for.
void close_app_window(const AppHandle& app) {
    const auto window = app.get_window("app");
    if (!window) {
        return;
    }
    if (auto destroyed = window->destroy(); !destroyed) {
        report(fmt::format("Fenster liess sich vor der Installation nicht schliessen: {}",
                           destroyed.error()));
        return;
    }
    clock().sleep_for(std::chrono::seconds(INSTALL_CLOSE_DELAY_SECS));
}

// Installs over the running program, which the new executable replaces with the same
// arguments; the application's own end finishes this process.
Result<void> install(const AppHandle& app, const Updater& updater, std::string_view package) {
    auto executable = current_executable();
    if (!executable) {
        return fail(fmt::format("Programmdatei nicht gefunden: {}", executable.error()));
    }
    const InstallSeam seam{
        .executable = std::move(*executable),
        .arguments = arguments_after_name(app.args()),
        .end_process = [app](int code) { app.end_process(code); },
    };
    return updater.install(
        package, [&app] { app.cleanup(); }, seam);
}

}  // namespace

void set_update_note(const AppHandle& app, std::optional<std::string> note) {
    if (note) {
        fmt::print("[update] {}\n", *note);
        std::fflush(stdout);
    }
    app.state<AppState>().update_note.set(std::move(note));
}

void check_and_install_update(const AppHandle& app) {
    const RoundTurn turn;
    const auto& plugin = app.plugin<framework::UpdaterPlugin>();
    auto updater = Updater::build(plugin.endpoint(), plugin.public_key(), app.package_info().name,
                                  app.package_info().version);
    if (!updater) {
        report(fmt::format("Updater nicht verfuegbar: {}", updater.error()));
        return;
    }
    auto offered = updater->check();
    if (!offered) {
        report(fmt::format("Abfrage fehlgeschlagen: {}", offered.error()));
        return;
    }
    if (!*offered) {
        set_update_note(app, std::nullopt);
        return;
    }
    const std::string version = (*offered)->version;
    const auto failed = [&](const std::string& error) {
        set_update_note(app, fmt::format("Update {} fehlgeschlagen: {}", version, error));
    };
    set_update_note(app, fmt::format("Update {} wird geladen", version));
    auto package = updater->download(**offered);
    if (!package) {
        failed(package.error());
        return;
    }
    set_update_note(app, fmt::format("Update {} wird eingespielt", version));
    close_app_window(app);
    if (auto installed = install(app, *updater, *package); !installed) {
        failed(installed.error());
        return;
    }
    set_update_note(app, fmt::format("Update {} eingespielt", version));
}

void periodic_update_loop(const AppHandle& app, const std::stop_token& stop) {
    if (!clock().sleep_for(std::chrono::seconds(UPDATE_FIRST_DELAY_SECS), stop)) {
        return;
    }
    do {
        check_and_install_update(app);
    } while (clock().sleep_for(std::chrono::seconds(UPDATE_PERIOD_SECS), stop));
}

void manual_update_check(const AppHandle& app) {
    check_and_install_update(app);
    if (!app.state<AppState>().update_note.get()) {
        set_update_note(app, fmt::format("Aktuell ({})", app.package_info().version));
    }
}

void start_manual_update_check(const AppHandle& app) {
    set_update_note(app, "Suche nach Updates");
    (void)app.state<AppState>().threads.start(
        [app](const std::stop_token& /*stop*/) { manual_update_check(app); });
}

}  // namespace korvane
