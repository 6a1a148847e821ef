/*
 * Implements the framework's backend on GTK: it runs a GLib main loop and keeps the web windows by
 * label in windows_, along with a tray indicator and the single-instance guard. Platform
 * happenings are passed back to the framework through events(). Work from other threads enters
 * through queue_, which is closed once the loop ends or a quit is asked for. Windows are created
 * by do_create_window and removed when they report themselves gone, then freed from an idle
 * callback. Links and files open in the default handler, with the web views' variables removed
 * from its environment.
 */
#include "framework/gtk/gtk_backend.hpp"

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "framework/gtk/gobject_ptr.hpp"
#include "framework/gtk/message_box.hpp"
#include "platform/executable.hpp"
#include "platform/relaunch.hpp"
#include "platform/web_view_audio.hpp"

namespace korvane::framework::gtk {
namespace {

// The default handler is another program: it gets the program's environment without the web
// views' variables.
Result<void> launch_default(const char* address) {
    // The context is adopted because g_app_launch_context_new returns a new reference; it is
    // released when context goes out of scope.
    const auto context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    for (const std::string& name : web_view_env_names()) {
        g_app_launch_context_unsetenv(context.get(), name.c_str());
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(address, context.get(), &error)) {
        // The message is copied before the GError is freed, because the text belongs to the error.
        std::string why = error->message;
        g_error_free(error);
        return fail(fmt::format("{} nicht geoeffnet: {}", address, why));
    }
    return {};
}

}  // namespace

GtkBackend::GtkBackend() = default;

// Windows are dropped first and then the tray, both before the remaining members are destroyed.
GtkBackend::~GtkBackend() {
    windows_.clear();
    tray_.reset();
}

// --- the loop ------------------------------------------------------------------------------

void GtkBackend::do_run_loop(const std::function<void()>& ready) {
    // The program name is set only when nothing has set it yet, and only when the executable's
    // path can be found.
    if (g_get_prgname() == nullptr) {
        // Names the program's folders for web data and its windows' class on the desktop.
        if (auto executable = current_executable()) {
            g_set_prgname(executable->filename().c_str());
        }
    }
    // Without a display the process ends with code 1 through _Exit, so nothing after this line
    // runs.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("keine grafische Sitzung: GTK kann keine Anzeige oeffnen\n", stderr);
        do_end_process(1);
    }
    // Local requests from every web context are answered by the framework through
    // events().local_request.
    contexts_ = std::make_unique<WebContexts>(
        [this](std::string_view path) { return events().local_request(path); });
    loop_ = g_main_loop_new(nullptr, FALSE);
    // Logging out, a kill or Ctrl+C in a terminal ends the program as its Quit item does, with
    // the exit work that stops the connector. Once the loop has ended, further ones do nothing.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // g_unix_signal_add delivers the signal as a main-loop source, so quit_requested runs on
        // the main thread rather than inside a signal handler.
        g_unix_signal_add(
            signal,
            +[](gpointer self) -> gboolean {
                static_cast<GtkBackend*>(self)->events().quit_requested();
                return G_SOURCE_CONTINUE;
            },
            this);
    }
    ready();
    // ready may already have asked to quit, which sets quit_requested_ while loop_ is not yet
    // running; in that case the loop is never started.
    if (!quit_requested_) {
        g_main_loop_run(loop_);
    }
    // Closing the queue here, as do_quit_loop also does, ends cross-thread posting once the loop
    // is over, before loop_ is released.
    queue_.close();
    g_main_loop_unref(loop_);
    loop_ = nullptr;
}

void GtkBackend::do_quit_loop() {
    quit_requested_ = true;
    queue_.close();
    // loop_ is null before do_run_loop creates it and after it ends; for a quit asked during
    // ready, the quit_requested_ flag does the job instead.
    if (loop_ != nullptr) {
        g_main_loop_quit(loop_);
    }
}

bool GtkBackend::do_post(std::function<void()> task) {
    return queue_.post(std::move(task));
}

void GtkBackend::run_on_main(std::function<void()> task) {
    // On the main thread the task runs at once, inline. From other threads it is queued, and a
    // refused post is ignored.
    if (is_main_thread()) {
        task();
    } else {
        (void)queue_.post(std::move(task));
    }
}

// --- single instance -----------------------------------------------------------------------

Result<void> GtkBackend::do_acquire_single_instance(const std::string& app_id,
                                                    const std::vector<std::string>& args) {
    // The guard's callback turns a later launch's arguments and working folder into a
    // second_instance event.
    single_instance_.emplace(
        app_id, [this](std::vector<std::string> launch_args, std::filesystem::path cwd) {
            events().second_instance(std::move(launch_args), std::move(cwd));
        });
    auto acquired = single_instance_->acquire(args);
    if (!acquired) {
        return std::unexpected(acquired.error());
    }
    // A contained value means another instance took this launch over: this process ends at once
    // with that code.
    if (*acquired) {
        do_end_process(**acquired);
    }
    return {};
}

void GtkBackend::do_release_single_instance() {
    if (single_instance_) {
        single_instance_->release();
    }
}

// --- windows -------------------------------------------------------------------------------

WebWindow& GtkBackend::window(const std::string& label) {
    return *windows_.at(label);  // the seam calls only for a window that exists
}

Result<void> GtkBackend::do_create_window(const WindowSpec& wanted) {
    const std::string& label = wanted.settings.label;
    // The web context is looked up lazily through contexts_ for the window's proxy. The window
    // also receives the events, a way to run tasks on the main thread and a callback into
    // window_gone.
    auto window = std::make_unique<WebWindow>(
        wanted, [this, proxy = wanted.settings.proxy] { return contexts_->for_proxy(proxy); },
        events(), [this](std::function<void()> task) { run_on_main(std::move(task)); },
        [this](const std::string& gone) { window_gone(gone); });
    // The reference is taken before the unique_ptr moves into the map, and start runs only after
    // insertion, so the window is already findable by its label when it starts.
    WebWindow& made = *window;
    windows_.emplace(label, std::move(window));
    made.start(wanted.settings);
    return {};
}

void GtkBackend::window_gone(const std::string& label) {
    // Extracting takes the window out of the map at once, so a second report for the same label
    // finds nothing and returns.
    auto node = windows_.extract(label);
    if (node.empty()) {
        return;
    }
    // The window is still in its own destroy signal: it is deleted once that has returned.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer window) {
            // Taking ownership back deletes the window as this idle callback returns.
            const std::unique_ptr<WebWindow> taken_back(static_cast<WebWindow*>(window));
            return G_SOURCE_REMOVE;
        },
        node.mapped().release(), nullptr);
    report_window_gone(label);
}

Result<void> GtkBackend::do_destroy_window(const std::string& label) {
    window(label).destroy();
    return {};
}

Result<void> GtkBackend::do_hide(const std::string& label) {
    window(label).hide();
    return {};
}

Result<void> GtkBackend::do_show(const std::string& label) {
    window(label).show();
    return {};
}

Result<void> GtkBackend::do_unminimize(const std::string& label) {
    window(label).unminimize();
    return {};
}

Result<void> GtkBackend::do_minimize(const std::string& label) {
    window(label).minimize();
    return {};
}

Result<void> GtkBackend::do_toggle_maximize(const std::string& label) {
    window(label).toggle_maximize();
    return {};
}

Result<bool> GtkBackend::do_is_maximized(const std::string& label) {
    return window(label).is_maximized();
}

Result<void> GtkBackend::do_start_dragging(const std::string& label) {
    window(label).start_dragging();
    return {};
}

Result<void> GtkBackend::do_set_focus(const std::string& label) {
    window(label).set_focus();
    return {};
}

Result<std::string> GtkBackend::do_current_url(const std::string& label) {
    return window(label).current_url();
}

Result<void> GtkBackend::do_navigate(const std::string& label, const url::Url& address) {
    window(label).navigate(address);
    return {};
}

Result<WindowGeometry> GtkBackend::do_geometry(const std::string& label) {
    return window(label).geometry();
}

Result<void> GtkBackend::do_deliver_event(const std::string& label, const std::string& event,
                                          const std::string& payload_json) {
    window(label).deliver_event(event, payload_json);
    return {};
}

// --- tray, dialogs, opener -----------------------------------------------------------------

Result<void> GtkBackend::do_create_tray(const TraySpec& wanted) {
    auto tray = TrayIndicator::create(wanted, events());
    if (!tray) {
        return std::unexpected(tray.error());
    }
    tray_ = std::move(*tray);
    return {};
}

Result<void> GtkBackend::do_set_menu_item_caption(const std::string& id,
                                                  const std::string& caption) {
    // Needs a tray made earlier by do_create_tray.
    return tray_->set_caption(id, caption);
}

void GtkBackend::do_show_message(const MessageDialog& dialog, std::function<void(bool)> answer) {
    show_message_box(dialog, std::move(answer));
}

Result<void> GtkBackend::do_open_url(const std::string& address) {
    return launch_default(address.c_str());
}

Result<void> GtkBackend::do_open_path(const std::filesystem::path& path) {
    GError* error = nullptr;
    // The path is made absolute first, since g_filename_to_uri takes only absolute names; the
    // returned text is freed after the launch.
    char* address = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, &error);
    if (address == nullptr) {
        std::string why = error->message;
        g_error_free(error);
        return fail(fmt::format("{} nicht geoeffnet: {}", path.string(), why));
    }
    auto opened = launch_default(address);
    g_free(address);
    return opened;
}

// --- ending --------------------------------------------------------------------------------

void GtkBackend::do_cleanup() {
    // Labels are copied first, because destroying a window may remove its entry from windows_
    // through window_gone while the map is being walked.
    std::vector<std::string> labels;
    labels.reserve(windows_.size());
    for (const auto& [label, window] : windows_) {
        labels.push_back(label);
    }
    for (const std::string& label : labels) {
        (void)do_destroy_window(label);
    }
    tray_.reset();
}

Result<void> GtkBackend::do_relaunch(const std::vector<std::string>& args) {
    auto executable = current_executable();
    if (!executable) {
        return std::unexpected(executable.error());
    }
    // The new process sets the web views' variables for itself.
    if (auto started = korvane::relaunch(*executable, arguments_after_name(args)); !started) {
        return fail(
            fmt::format("{} nicht gestartet: {}", executable->string(), started.error().text()));
    }
    return {};
}

void GtkBackend::do_end_process(int code) {
    // The stdio buffers are flushed by hand, because _Exit skips atexit handlers, static
    // destructors and the usual flushing.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace korvane::framework::gtk
