#pragma once
// A backend without a display: windows, the tray, dialogs, the opener and the single-instance
// guard are records, the event loop is a queue on the thread that runs it. Tests act as the
// user and as the pages through its hooks, which run on the main thread like real input and
// wait for it; reading a record is safe from any thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/backend.hpp"
#include "framework/json.hpp"

namespace korvane::framework::headless {

// The operations a test can make fail (each then gives the test's text until cleared).
enum class Operation {
    create_window,
    hide,
    show,
    unminimize,
    set_focus,
    destroy_window,
    current_url,
    navigate,
    attach_authentication,
    create_tray,
    set_menu_item_caption,
    open_url,
    open_path,
};

struct WindowRecord {
    std::string label;
    std::string title;
    LogicalSize inner_size;
    std::optional<LogicalSize> min_inner_size;
    bool resizable = true;
    bool centered = false;
    bool file_drop_enabled = true;
    std::optional<Image> icon;
    std::optional<std::string> proxy;
    bool has_navigation_handler = false;
    bool has_new_window_handler = false;
    std::string page_script;  // everything the window's documents get at their start
    std::optional<std::string> initialization_script;

    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    WindowGeometry geometry;
    std::string url;                        // the address the web view shows
    std::vector<std::string> loaded;        // every address it loaded, in order
    std::optional<LocalResponse> document;  // what the framework served for a local document
    std::vector<std::pair<std::string, Json>> events;  // delivered (event, payload)
};

struct TrayRecord {
    std::string id;
    Image icon;
    std::string tooltip;
    bool menu_on_left_click = false;
    Menu menu;
};

class HeadlessBackend final : public Backend {
  public:
    HeadlessBackend() = default;

    // --- records ---------------------------------------------------------------------------
    std::optional<WindowRecord> window(const std::string& label) const;
    std::vector<std::string> window_labels() const;
    // Every window created so far, in order (destroyed ones included).
    std::vector<std::string> created_windows() const;
    std::optional<TrayRecord> tray() const;
    std::vector<MessageDialog> pending_dialogs() const;
    std::vector<std::string> opened_urls() const;
    std::vector<std::filesystem::path> opened_paths() const;
    // Every caption change the toolkit was asked to draw, in order: (item id, caption).
    std::vector<std::pair<std::string, std::string>> caption_changes() const;
    std::vector<std::vector<std::string>> relaunches() const;
    std::optional<std::string> single_instance_id() const;
    int single_instance_releases() const;
    bool cleaned_up() const;
    bool loop_running() const;
    bool loop_finished() const;

    // Waits (real time, at most `limit`) until the condition holds; it is checked after each
    // change of the records.
    bool wait_until(const std::function<bool(const HeadlessBackend&)>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    // --- faults ----------------------------------------------------------------------------
    void fail(Operation operation, std::string text);
    void clear_failure(Operation operation);

    // --- the user and the pages (each runs on the main thread and waits) -------------------
    // A page in the window calls the command; the page's address is the window's current one.
    std::future<Result<Json>> invoke_async(const std::string& label, const std::string& command,
                                           Json args = Json::object());
    Result<Json> invoke(const std::string& label, const std::string& command,
                        Json args = Json::object(),
                        std::chrono::milliseconds limit = std::chrono::seconds(20));
    // A page load in the window's top document (a link, a redirect, the user's address):
    // asks the navigation handler; gives whether it went on.
    bool request_navigation(const std::string& label, const std::string& address);
    void request_new_window(const std::string& label, const std::string& address);
    // The window's close button; gives whether the window still exists.
    bool request_close(const std::string& label);
    std::optional<Credentials> raise_authentication(const std::string& label,
                                                    const AuthRequest& request);
    void select_tray_item(const std::string& id);
    void select_quit();
    void launch_second_instance(std::vector<std::string> args, std::filesystem::path cwd);
    void open_links(Json payload);
    // Answers the oldest pending dialog; false when none is pending.
    bool answer_dialog(bool ok);
    // The user moves or resizes the window.
    void place_window(const std::string& label, WindowGeometry geometry);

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
    // Runs the action on the main thread and waits; false when the loop does not run.
    bool on_main(std::function<void()> action);
    Result<void> failure(Operation operation) const;
    // Applies the change to a window record under the lock; fails for a missing window.
    Result<void> change(const std::string& label, const std::function<void(WindowRecord&)>& edit);
    void load(const std::string& label, const url::Url& address);
    // The window's first page: a local document as the framework serves it, or an address.
    void load_first(const std::string& label, const WindowUrl& page);
    void changed() const;

    mutable std::mutex mutex_;  // guards everything below
    mutable std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
    bool quit_ = false;
    bool finished_ = false;
    std::map<std::string, WindowRecord, std::less<>> windows_;
    // The first pages of hidden windows that load when shown.
    std::map<std::string, WindowUrl, std::less<>> pending_loads_;
    std::vector<std::string> created_;
    std::optional<TrayRecord> tray_;
    std::deque<std::pair<MessageDialog, std::function<void(bool)>>> dialogs_;
    std::vector<std::string> opened_urls_;
    std::vector<std::filesystem::path> opened_paths_;
    std::vector<std::pair<std::string, std::string>> caption_changes_;
    std::vector<std::vector<std::string>> relaunches_;
    std::optional<std::string> single_instance_;
    int releases_ = 0;
    bool cleaned_up_ = false;
    std::map<Operation, std::string> failures_;
};

}  // namespace korvane::framework::headless
