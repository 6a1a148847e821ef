#pragma once
// The desktop backend on Linux: GTK 3 windows with WebKitGTK web views, the tray through
// AppIndicator, the single instance through GApplication, GTK dialogs, GIO's default handlers.

#include <glib.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/backend.hpp"
#include "framework/gtk/main_queue.hpp"
#include "framework/gtk/single_instance_guard.hpp"
#include "framework/gtk/tray_indicator.hpp"
#include "framework/gtk/web_contexts.hpp"
#include "framework/gtk/web_window.hpp"

namespace korvane::framework::gtk {

class GtkBackend final : public Backend {
  public:
    GtkBackend();
    ~GtkBackend() override;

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
    void run_on_main(std::function<void()> task);
    void window_gone(const std::string& label);

    MainQueue queue_;
    GMainLoop* loop_ = nullptr;
    bool quit_requested_ = false;  // main thread

    std::optional<SingleInstanceGuard> single_instance_;
    std::unique_ptr<WebContexts> contexts_;
    std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
    std::unique_ptr<TrayIndicator> tray_;
};

}  // namespace korvane::framework::gtk
