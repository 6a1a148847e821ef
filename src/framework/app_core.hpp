#pragma once
// The portable heart of the framework, shared by every handle of one application: the
// configuration, the backend, the plugins and handlers, the state store, the records of the
// windows and the tray, the command bridge's dispatch and the ending of the run. Only the
// framework's own files include this header.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/app_builder.hpp"
#include "framework/app_context.hpp"
#include "framework/backend.hpp"
#include "framework/command.hpp"
#include "framework/events.hpp"
#include "framework/plugin.hpp"
#include "framework/tray.hpp"

namespace korvane::framework {

class AppCore final : public BackendEvents, public std::enable_shared_from_this<AppCore> {
  public:
    AppCore(AppContext context, std::unique_ptr<Backend> backend, AppParts parts);

    AppHandle handle() { return AppHandle(shared_from_this()); }
    const AppContext& context() const { return context_; }
    Backend& backend() const { return *backend_; }
    const std::vector<std::string>& args() const { return parts_.args; }
    Result<std::filesystem::path> resource_dir() const;
    Plugin* find_plugin(std::string_view name) const;
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return parts_.plugins; }

    bool put_state(std::type_index type, std::shared_ptr<void> value);
    std::shared_ptr<void> find_state(std::type_index type) const;

    Result<void> post(std::function<void()> task);
    Result<void> run_and_wait(std::function<void()> task);

    // Window operations; callers are on the main thread.
    bool has_window(const std::string& label) const;
    Result<void> create_window(const WindowSettings& settings);
    // Makes the window's web view hand its credential requests to the handler.
    Result<void> set_auth_handler(const std::string& label, AuthHandler handler);
    Result<void> create_tray(TrayIconSettings settings);
    void emit_on_main(const std::string& event, const Json& payload);

    int run(const RunEventHandler& on_run_event);
    void request_exit(int code);
    [[noreturn]] void restart();
    void cleanup();

    // BackendEvents
    bool close_requested(const std::string& label) override;
    void window_destroyed(const std::string& label) override;
    bool navigation_requested(const std::string& label, const url::Url& address) override;
    void new_window_requested(const std::string& label, const url::Url& address) override;
    void page_message(const std::string& label, std::string_view page_address,
                      std::string_view request, std::function<void(std::string)> reply) override;
    std::optional<Credentials> authentication_requested(const std::string& label,
                                                        const AuthRequest& request) override;
    LocalResponse local_request(std::string_view path) override;
    void menu_item_selected(const std::string& id) override;
    void quit_requested() override;
    void links_opened(const Json& payload) override;
    void second_instance(std::vector<std::string> args, std::filesystem::path cwd) override;

    // The single-instance plugin's callback, set while it starts.
    using SecondInstanceHandler =
        std::function<void(AppHandle&, std::vector<std::string>, std::filesystem::path)>;
    void set_second_instance_handler(SecondInstanceHandler handler);

  private:
    struct WindowRecord {
        NavigationHandler on_navigation;
        NewWindowHandler on_new_window;
        AuthHandler on_authentication;
        std::set<std::string, std::less<>> events;  // what the page listens to
        // For a window that loads its page when first shown: the last payload of each event
        // its page did not listen to yet.
        bool keeps_events = false;
        std::map<std::string, std::string, std::less<>> kept;
    };

    std::string page_script_for(const WindowSettings& settings) const;
    void dispatch(const CommandCall& call, Responder respond);
    bool call_builtin(const CommandCall& call, std::string_view name_space,
                      std::string_view operation, Responder& respond);
    void fire_window_event(const std::string& label, WindowEvent& event);

    AppContext context_;
    std::unique_ptr<Backend> backend_;
    AppParts parts_;
    SecondInstanceHandler second_instance_handler_;
    RunEventHandler on_run_event_;

    mutable std::mutex state_mutex_;
    std::map<std::type_index, std::shared_ptr<void>> state_;

    // Main thread only.
    std::map<std::string, WindowRecord, std::less<>> windows_;
    std::optional<TrayIconSettings> tray_;

    std::atomic<int> exit_code_{0};
    std::atomic<bool> restart_requested_{false};
    std::once_flag cleanup_once_;
};

}  // namespace korvane::framework
