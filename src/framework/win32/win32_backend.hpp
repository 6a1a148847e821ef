#pragma once
// The desktop backend on Windows: Win32 windows with WebView2 web views, the main thread's
// message loop with a queue of its own for posted work, the session's end as the program's
// request to end, the tray (Shell_NotifyIconW), the single instance (a named mutex and
// WM_COPYDATA), message boxes on threads of their own, and the system's default handlers.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/backend.hpp"
#include "framework/win32/main_queue.hpp"
#include "framework/win32/message_box.hpp"
#include "framework/win32/notify_icon.hpp"
#include "framework/win32/session_end.hpp"
#include "framework/win32/single_instance_guard.hpp"
#include "framework/win32/web_environments.hpp"
#include "framework/win32/web_window.hpp"

namespace korvane::framework::win32 {

// The SDK's loader, which the program keeps beside its executable.
inline constexpr std::string_view WEBVIEW2_LOADER = "WebView2Loader.dll";

class Win32Backend final : public Backend {
  public:
    // `loader`: the DLL that exports CreateCoreWebView2EnvironmentWithOptions; a relative name
    // is taken from the program's folder.
    explicit Win32Backend(std::filesystem::path loader = std::filesystem::path(WEBVIEW2_LOADER));
    ~Win32Backend() override;

  protected:
    void do_run_loop(const std::function<void()>& ready) override;
    void do_quit_loop() override;
    bool do_post(std::function<void()> task) override;
    Result<void> do_acquire_single_instance(const std::string& app_id,
                                            const std::vector<std::string>& args) override;
    void do_release_single_instance() override;
    Result<void> do_create_window(const WindowSpec& wanted) override;
    Result<void> do_destroy_window(const std::string& label) override;
    Result<void> do_hide(const std::string& label) override;
    Result<void> do_show(const std::string& label) override;
    Result<void> do_unminimize(const std::string& label) override;
    Result<void> do_minimize(const std::string& label) override;
    Result<void> do_toggle_maximize(const std::string& label) override;
    Result<bool> do_is_maximized(const std::string& label) override;
    Result<void> do_start_dragging(const std::string& label) override;
    Result<void> do_set_focus(const std::string& label) override;
    Result<std::string> do_current_url(const std::string& label) override;
    Result<void> do_navigate(const std::string& label, const url::Url& address) override;
    Result<WindowGeometry> do_geometry(const std::string& label) override;
    Result<void> do_attach_authentication(const std::string& label) override;
    Result<void> do_deliver_event(const std::string& label, const std::string& event,
                                  const std::string& payload_json) override;
    Result<void> do_create_tray(const TraySpec& wanted) override;
    Result<void> do_set_menu_item_caption(const std::string& id,
                                          const std::string& caption) override;
    void do_show_message(const MessageDialog& dialog, std::function<void(bool)> answer) override;
    Result<void> do_open_url(const std::string& address) override;
    Result<void> do_open_path(const std::filesystem::path& path) override;
    void do_cleanup() override;
    Result<void> do_relaunch(const std::vector<std::string>& args) override;
    [[noreturn]] void do_end_process(int code) override;

  private:
    WebWindow& window(const std::string& label);
    TopWindow& top(const std::string& label) { return window(label).top(); }
    void run_on_main(std::function<void()> task);
    void window_gone(const std::string& label);
    // A window's failure to be made; where the runtime is missing, the user is told so first.
    Result<void> refused_window(const WindowSpec& wanted, const std::string& why);

    MainQueue queue_;
    bool quit_asked_ = false;  // main thread
    std::unique_ptr<SessionEnd> session_end_;
    // Made before the loop, on the thread that runs it; released from any thread.
    std::unique_ptr<SingleInstanceGuard> single_instance_;
    WebEnvironments environments_;
    std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
    std::unique_ptr<NotifyIcon> tray_;
    MessageBoxes message_boxes_;
};

}  // namespace korvane::framework::win32
