#pragma once
// The one seam between the portable framework and a desktop toolkit, and the page a new
// backend reads to learn what it must do. The portable core (AppCore) is its only caller.
//
// The public calls are non-virtual. They keep what every backend would otherwise keep for
// itself (which thread is the main thread, whether the loop runs, the labels of the windows,
// whether the tray exists), check what a call needs, and only then call the protected virtual
// that the backend implements; the virtual takes for granted what its call checked, so that a
// backend implements only what differs:
//
// - The main thread is the thread that called run_loop, from then on (also after the loop has
//   ended: the exit work runs there). Every call is made on it unless it says otherwise. A call
//   made elsewhere is a broken invariant: the process ends through fatal(), naming the call.
// - A window call reaches the backend only for a window that exists; otherwise it gives
//   "kein Fenster {label}". A window exists from its creation until the backend reports it gone
//   (report_window_gone) or the clean-up.
// - create_window and create_tray reach the backend only while the loop runs (from run_loop
//   until quit_loop, the loop's end or the clean-up); otherwise they give "die
//   Ereignisschleife laeuft nicht". create_window refuses a label that is taken and a proxy
//   that is neither http nor socks5; there is one tray, and set_menu_item_caption needs it.
//
// What a backend owes in return:
// - do_run_loop runs the toolkit's loop on the calling thread; it calls `ready` once, before it
//   serves anything else, and returns once do_quit_loop has asked it to end (the loop ends in
//   no other way; a session's request to end goes to quit_requested). do_post fails once
//   do_quit_loop has been called, and drops the tasks that have not run.
// - Everything it reports goes to events(), on the main thread; a window that is gone,
//   however it went (the program, the user, the toolkit), is reported through
//   report_window_gone, never to the events directly.
// - do_cleanup tears down what it shows, the windows and the tray; the windows it destroys then
//   go unreported, and from then on the seam takes every window and the tray as gone.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "framework/dialogs.hpp"
#include "framework/embedded_assets.hpp"
#include "framework/image.hpp"
#include "framework/json.hpp"
#include "framework/menu.hpp"
#include "framework/window.hpp"
#include "framework/window_settings.hpp"
#include "platform/result.hpp"
#include "url/url.hpp"

namespace korvane::framework {

struct WindowSpec {
    const WindowSettings& settings;
    // The framework's page scripts and the window's own initialization script, in order; the
    // backend runs them at the start of every top document of the window.
    std::string page_script;
    // Where the window-state plugin puts it; none: the settings decide.
    std::optional<WindowGeometry> geometry;
};

struct TraySpec {
    std::string id;
    Image icon;
    std::string tooltip;
    const Menu& menu;
    bool menu_on_left_click = true;
};

class BackendEvents {
  public:
    virtual ~BackendEvents() = default;
    // The user asked to close the window: true keeps it alive.
    virtual bool close_requested(const std::string& label) = 0;
    // The window is gone, however that came about.
    virtual void window_destroyed(const std::string& label) = 0;
    // Before the top document of the window navigates: true lets it go on.
    virtual bool navigation_requested(const std::string& label, const url::Url& address) = 0;
    // A page asked for a new window; the backend opens none.
    virtual void new_window_requested(const std::string& label, const url::Url& address) = 0;
    // A message of the page bridge; `page_address` is what the web view reports for the page.
    virtual void page_message(const std::string& label, std::string_view page_address,
                              std::string_view request,
                              std::function<void(std::string reply)> reply) = 0;
    virtual std::optional<Credentials> authentication_requested(const std::string& label,
                                                                const AuthRequest& request) = 0;
    // A request of local content (the path of an app://localhost/ address).
    virtual LocalResponse local_request(std::string_view path) = 0;
    virtual void menu_item_selected(const std::string& id) = 0;
    // The tray's Quit item was chosen, or the session asks the program to end (on Linux
    // SIGTERM, SIGINT or SIGHUP): either ends it the same way.
    virtual void quit_requested() = 0;
    // The platform handed links to the running program (a JSON list of their texts).
    virtual void links_opened(const Json& payload) = 0;
    // A second launch of the program handed over its arguments and working folder.
    virtual void second_instance(std::vector<std::string> args, std::filesystem::path cwd) = 0;
};

class Backend {
  public:
    // The texts of a refused call, for a backend's own hooks as well.
    static constexpr std::string_view LOOP_NOT_RUNNING = "die Ereignisschleife laeuft nicht";
    static std::string missing_window(std::string_view label);

    Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    virtual ~Backend() = default;

    // Before the loop.
    void attach(BackendEvents& events) { events_ = &events; }

    // The event loop, on the thread that becomes the main thread: `ready` runs once when the
    // loop is ready, before it serves anything else; returns when the loop has ended.
    void run_loop(const std::function<void()>& ready);
    // Ends the loop; tasks that have not run yet are dropped.
    void quit_loop();
    // Any thread: runs the task on the main thread. False when the loop has ended.
    bool post(std::function<void()> task) { return do_post(std::move(task)); }
    // Any thread.
    bool is_main_thread() const { return main_thread_.load() == std::this_thread::get_id(); }

    // While the application is built, before the loop, on the thread that will run it: makes
    // this process the only instance for `app_id`. In a second process the running instance
    // receives the arguments and working folder, and this process ends inside the call.
    Result<void> acquire_single_instance(const std::string& app_id,
                                         const std::vector<std::string>& args) {
        return do_acquire_single_instance(app_id, args);
    }
    // Any thread (a restart gives the instance up before it asks the loop to end).
    void release_single_instance() { do_release_single_instance(); }

    Result<void> create_window(const WindowSpec& wanted);
    Result<void> destroy_window(const std::string& label) {
        return for_window("destroy_window", label, [&] { return do_destroy_window(label); });
    }
    Result<void> hide(const std::string& label) {
        return for_window("hide", label, [&] { return do_hide(label); });
    }
    Result<void> show(const std::string& label) {
        return for_window("show", label, [&] { return do_show(label); });
    }
    Result<void> unminimize(const std::string& label) {
        return for_window("unminimize", label, [&] { return do_unminimize(label); });
    }
    Result<void> minimize(const std::string& label) {
        return for_window("minimize", label, [&] { return do_minimize(label); });
    }
    Result<void> toggle_maximize(const std::string& label) {
        return for_window("toggle_maximize", label, [&] { return do_toggle_maximize(label); });
    }
    Result<bool> is_maximized(const std::string& label) {
        return for_window("is_maximized", label, [&] { return do_is_maximized(label); });
    }
    Result<void> start_dragging(const std::string& label) {
        return for_window("start_dragging", label, [&] { return do_start_dragging(label); });
    }
    Result<void> set_focus(const std::string& label) {
        return for_window("set_focus", label, [&] { return do_set_focus(label); });
    }
    Result<std::string> current_url(const std::string& label) {
        return for_window("current_url", label, [&] { return do_current_url(label); });
    }
    // Starts loading; the backend asks navigation_requested first, as for any navigation.
    Result<void> navigate(const std::string& label, const url::Url& address) {
        return for_window("navigate", label, [&] { return do_navigate(label, address); });
    }
    Result<WindowGeometry> geometry(const std::string& label) {
        return for_window("geometry", label, [&] { return do_geometry(label); });
    }
    // Makes the web view hand its credential requests to authentication_requested.
    Result<void> attach_authentication(const std::string& label) {
        return for_window("attach_authentication", label,
                          [&] { return do_attach_authentication(label); });
    }
    // Hands an event to the window's page bridge (window.__KORVANE_DISPATCH__).
    Result<void> deliver_event(const std::string& label, const std::string& event,
                               const std::string& payload_json) {
        return for_window("deliver_event", label,
                          [&] { return do_deliver_event(label, event, payload_json); });
    }

    Result<void> create_tray(const TraySpec& wanted);
    Result<void> set_menu_item_caption(const std::string& id, const std::string& caption);

    // Shows the dialog and returns; `answer` runs on the main thread with true for OK.
    void show_message(const MessageDialog& dialog, std::function<void(bool)> answer) {
        require_main_thread("show_message");
        do_show_message(dialog, std::move(answer));
    }

    // The system's default handler for an address or a file.
    Result<void> open_url(const std::string& address) {
        require_main_thread("open_url");
        return do_open_url(address);
    }
    Result<void> open_path(const std::filesystem::path& path) {
        require_main_thread("open_path");
        return do_open_path(path);
    }

    // Tears down what the backend shows (windows, tray) before the process ends; windows go
    // without being reported. On the main thread while the loop runs, on any thread after.
    void cleanup();
    // Any thread: starts the program's executable anew with these arguments (not waiting for
    // it).
    Result<void> relaunch(const std::vector<std::string>& args) { return do_relaunch(args); }
    // Ends the process with the code, from any thread.
    [[noreturn]] void end_process(int code) {
        do_end_process(code);
        std::unreachable();
    }

  protected:
    BackendEvents& events() const { return *events_; }
    // The window is gone, however that came about: its label is free again.
    void report_window_gone(const std::string& label);

    virtual void do_run_loop(const std::function<void()>& ready) = 0;
    virtual void do_quit_loop() = 0;
    virtual bool do_post(std::function<void()> task) = 0;
    virtual Result<void> do_acquire_single_instance(const std::string& app_id,
                                                    const std::vector<std::string>& args) = 0;
    virtual void do_release_single_instance() = 0;
    virtual Result<void> do_create_window(const WindowSpec& wanted) = 0;
    virtual Result<void> do_destroy_window(const std::string& label) = 0;
    virtual Result<void> do_hide(const std::string& label) = 0;
    virtual Result<void> do_show(const std::string& label) = 0;
    virtual Result<void> do_unminimize(const std::string& label) = 0;
    virtual Result<void> do_minimize(const std::string& label) = 0;
    virtual Result<void> do_toggle_maximize(const std::string& label) = 0;
    virtual Result<bool> do_is_maximized(const std::string& label) = 0;
    virtual Result<void> do_start_dragging(const std::string& label) = 0;
    virtual Result<void> do_set_focus(const std::string& label) = 0;
    virtual Result<std::string> do_current_url(const std::string& label) = 0;
    virtual Result<void> do_navigate(const std::string& label, const url::Url& address) = 0;
    virtual Result<WindowGeometry> do_geometry(const std::string& label) = 0;
    // A web view that reports every credential request from its creation needs nothing more.
    virtual Result<void> do_attach_authentication(const std::string& /*label*/) { return {}; }
    virtual Result<void> do_deliver_event(const std::string& label, const std::string& event,
                                          const std::string& payload_json) = 0;
    virtual Result<void> do_create_tray(const TraySpec& wanted) = 0;
    virtual Result<void> do_set_menu_item_caption(const std::string& id,
                                                  const std::string& caption) = 0;
    virtual void do_show_message(const MessageDialog& dialog, std::function<void(bool)> answer) = 0;
    virtual Result<void> do_open_url(const std::string& address) = 0;
    virtual Result<void> do_open_path(const std::filesystem::path& path) = 0;
    virtual void do_cleanup() = 0;
    virtual Result<void> do_relaunch(const std::vector<std::string>& args) = 0;
    [[noreturn]] virtual void do_end_process(int code) = 0;

  private:
    // Ends the process when the calling thread is not the main thread.
    void require_main_thread(std::string_view call) const;
    Result<void> window_exists(const std::string& label) const;
    template <class Forward>
    auto for_window(std::string_view call, const std::string& label, Forward forward)
        -> decltype(forward()) {
        require_main_thread(call);
        if (auto exists = window_exists(label); !exists) {
            return std::unexpected(exists.error());
        }
        return forward();
    }

    BackendEvents* events_ = nullptr;
    std::atomic<std::thread::id> main_thread_{};
    std::atomic<bool> loop_runs_{false};
    std::atomic<bool> cleaning_up_{false};
    // A clean-up after the loop may run on another thread than the main thread.
    mutable std::mutex records_mutex_;  // guards the two below
    std::set<std::string, std::less<>> windows_;
    bool tray_ = false;
};

}  // namespace korvane::framework
