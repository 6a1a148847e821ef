#pragma once
// The handle of the running application. Copyable and usable from any thread: the state
// store, work for the main thread, windows, the tray, events to pages, identity, the plugins,
// and the ways the application ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "framework/app_context.hpp"
#include "framework/json.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"
#include "framework/window_settings.hpp"
#include "platform/desktop_app.hpp"
#include "platform/fatal.hpp"
#include "platform/result.hpp"

namespace korvane::framework {

class AppCore;
class Plugin;

class AppHandle {
  public:
    explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

    // The state store: one value per type, registered once and kept for the whole run.
    template <class T>
    bool manage(std::shared_ptr<T> value) const {
        return put_state(typeid(T), std::move(value));
    }
    template <class T>
    std::shared_ptr<T> try_state() const {
        return std::static_pointer_cast<T>(find_state(typeid(T)));
    }
    // A state that was never registered is a broken invariant: the process ends.
    template <class T>
    T& state() const {
        std::shared_ptr<T> value = try_state<T>();
        if (!value) {
            fatal(std::string("state not registered: ") + typeid(T).name());
        }
        return *value;
    }

    bool is_main_thread() const;
    // Runs the task on the main thread and returns at once. Fails when the loop has ended.
    Result<void> post_to_main(std::function<void()> task) const;
    // Runs the function on the main thread and waits for it (directly when called there).
    // Fails when the loop has ended.
    template <class F>
    auto run_on_main(F&& function) const {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            return run_and_wait(std::function<void()>(std::forward<F>(function)));
        } else {
            std::optional<R> out;
            auto ran = run_and_wait([&] { out.emplace(function()); });
            return ran ? Result<R>(std::move(*out)) : Result<R>(std::unexpected(ran.error()));
        }
    }

    std::optional<Window> get_window(std::string_view label) const;
    // Fails when the label is taken, the proxy's scheme is neither http nor socks5, or the
    // toolkit cannot make the window.
    Result<Window> create_window(WindowSettings settings) const;
    Result<void> create_tray(TrayIconSettings settings) const;

    // Sends the event with its payload to every page that listens to it.
    Result<void> emit(std::string_view event, Json payload) const;

    const AppContext& context() const;
    const PackageInfo& package_info() const { return context().package; }
    const std::optional<Image>& default_window_icon() const {
        return context().default_window_icon;
    }
    // The program as the desktop's entries for it name it; valid while the application lives.
    DesktopApp desktop_app() const {
        return {package_info().identifier, package_info().name, context().desktop_icon_png};
    }
    // The folder of the program's resources: the executable's folder unless the application
    // was built with another.
    Result<std::filesystem::path> resource_dir() const;
    // The command line the program was started with, its own path first.
    const std::vector<std::string>& args() const;

    // A registered plugin; one that is not registered is a broken build: the process ends.
    template <class P>
    P& plugin() const {
        auto* found = dynamic_cast<P*>(find_plugin(P::NAME));
        if (found == nullptr) {
            fatal(std::string("plugin not registered: ") + std::string(P::NAME));
        }
        return *found;
    }

    // Ends the event loop; the exit work runs, then the program ends with the code.
    void exit(int code) const;
    // Ends the event loop as an exit would, then starts the executable again with the same
    // arguments. Not on the main thread: the caller waits until the process ends.
    [[noreturn]] void restart() const;
    // The framework's clean-up (windows, tray) ahead of an end without the event loop's exit.
    void cleanup() const;
    [[noreturn]] void end_process(int code) const;

    const std::shared_ptr<AppCore>& core() const { return core_; }

  private:
    bool put_state(std::type_index type, std::shared_ptr<void> value) const;
    std::shared_ptr<void> find_state(std::type_index type) const;
    Result<void> run_and_wait(std::function<void()> task) const;
    Plugin* find_plugin(std::string_view name) const;

    std::shared_ptr<AppCore> core_;
};

}  // namespace korvane::framework
