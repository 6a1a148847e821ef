#pragma once
// Assembling the application: plugins in registration order, one command handler, one set-up
// callback, window-event listeners; then building it from the compiled configuration on a
// backend, and running its event loop.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app_context.hpp"
#include "framework/app_handle.hpp"
#include "framework/backend.hpp"
#include "framework/command.hpp"
#include "framework/events.hpp"
#include "framework/plugin.hpp"
#include "platform/result.hpp"

namespace korvane::framework {

class AppCore;

using SetupCallback = std::function<Result<void>(AppHandle&)>;

// What a builder gathers and the application keeps for its whole run.
struct AppParts {
    std::vector<std::unique_ptr<Plugin>> plugins;  // in registration order
    CommandHandler handler;
    SetupCallback setup;
    std::vector<WindowEventListener> listeners;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> resource_dir;  // none: the executable's folder
};

class App {
  public:
    explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

    AppHandle handle() const { return AppHandle(core_); }

    // Runs the event loop on the calling thread, which becomes the main thread. Set-up runs
    // when the loop is ready; a failure it returns is written to standard error and ends the
    // loop before anything else is served (exit code 1). When the loop has ended: the plugins'
    // exit work in registration order, the exit run event, the clean-up, and for a restart the
    // new process. Gives the exit code.
    int run(const RunEventHandler& on_run_event);

  private:
    std::shared_ptr<AppCore> core_;
};

class AppBuilder {
  public:
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    AppBuilder& invoke_handler(CommandHandler handler);
    AppBuilder& setup(SetupCallback callback);
    AppBuilder& on_window_event(WindowEventListener listener);
    AppBuilder& args(std::vector<std::string> args);
    AppBuilder& resource_dir(std::filesystem::path folder);

    // Starts the plugins in registration order; the first failure is the result.
    Result<App> build(AppContext context, std::unique_ptr<Backend> backend);

  private:
    AppParts parts_;
};

// The backend of the desktop program; defined by the backend library the program links.
std::unique_ptr<Backend> make_default_backend();

}  // namespace korvane::framework
