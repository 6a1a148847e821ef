#include "framework/win32/win32_backend.hpp"

#include <fmt/format.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>

#include "framework/win32/missing_runtime.hpp"
#include "framework/win32/shell_open.hpp"
#include "platform/executable.hpp"
#include "platform/fatal.hpp"
#include "platform/paths.hpp"
#include "platform/relaunch.hpp"

namespace korvane::framework::win32 {
Win32Backend::Win32Backend(std::filesystem::path loader)
    : environments_(std::move(loader)),
      message_boxes_([this](std::function<void()> task) { return queue_.post(std::move(task)); }) {}

Win32Backend::~Win32Backend() {
    message_boxes_.close_all();
    windows_.clear();
    tray_.reset();
}

// --- the loop ------------------------------------------------------------------------------

void Win32Backend::do_run_loop(const std::function<void()>& ready) {
    // The runtime's objects live in the main thread's single-threaded apartment. It stays
    // joined after the loop: the clean-up releases them there, and the process ends after.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        fatal("the main thread cannot join a single-threaded COM apartment");
    }
    if (!queue_.open()) {
        fatal("the main thread's message window cannot be made");
    }
    // Logging off or shutting down ends the program as its Quit item does.
    session_end_ = std::make_unique<SessionEnd>([this] { events().quit_requested(); });
    ready();
    MSG message;
    while (!quit_asked_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The request to end that a quit before the loop left is not for a later loop.
    PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    queue_.close();
    session_end_.reset();
}

void Win32Backend::do_quit_loop() {
    quit_asked_ = true;
    queue_.close();
    PostQuitMessage(0);  // wakes the loop, and ends a modal loop the call came from
}

bool Win32Backend::do_post(std::function<void()> task) {
    return queue_.post(std::move(task));
}

void Win32Backend::run_on_main(std::function<void()> task) {
    if (is_main_thread()) {
        task();
    } else {
        (void)queue_.post(std::move(task));
    }
}

// --- single instance -----------------------------------------------------------------------

Result<void> Win32Backend::do_acquire_single_instance(const std::string& app_id,
                                                      const std::vector<std::string>& args) {
    auto acquired = SingleInstanceGuard::acquire(
        app_id, args,
        [this](std::vector<std::string> launch_args, std::filesystem::path cwd) {
            events().second_instance(std::move(launch_args), std::move(cwd));
        },
        [this] { do_end_process(0); });
    if (!acquired) {
        return std::unexpected(acquired.error());
    }
    single_instance_ = std::move(*acquired);
    return {};
}

void Win32Backend::do_release_single_instance() {
    if (single_instance_) {
        single_instance_->release();
    }
}

// --- windows -------------------------------------------------------------------------------

WebWindow& Win32Backend::window(const std::string& label) {
    return *windows_.at(label);  // the seam calls only for a window that exists
}

Result<void> Win32Backend::do_create_window(const WindowSpec& wanted) {
    const std::string& label = wanted.settings.label;
    // Also for a window whose web view is made only when it shows: without a runtime no window
    // could ever show its page, and the program learns so at its first window.
    if (auto runtime = environments_.find_runtime(); !runtime) {
        return refused_window(wanted, runtime.error());
    }
    auto made = WebWindow::create(
        wanted, environments_, events(),
        [this](std::function<void()> task) { run_on_main(std::move(task)); },
        [this, label] { window_gone(label); });
    if (!made) {
        return refused_window(wanted, made.error());
    }
    windows_.emplace(label, std::move(*made));
    return {};
}

Result<void> Win32Backend::refused_window(const WindowSpec& wanted, const std::string& why) {
    if (environments_.runtime_missing()) {
        tell_runtime_missing(wanted.settings.title);
    }
    return fail(why);
}

void Win32Backend::window_gone(const std::string& label) {
    auto node = windows_.extract(label);
    if (node.empty()) {
        return;
    }
    // The window is still in its own destruction: it is deleted once that has returned.
    auto taken = std::make_shared<std::unique_ptr<WebWindow>>(std::move(node.mapped()));
    (void)queue_.post([taken] { taken->reset(); });
    report_window_gone(label);
}

Result<void> Win32Backend::do_destroy_window(const std::string& label) {
    top(label).destroy();
    return {};
}

Result<void> Win32Backend::do_hide(const std::string& label) {
    top(label).hide();
    return {};
}

Result<void> Win32Backend::do_show(const std::string& label) {
    top(label).show();
    return {};
}

Result<void> Win32Backend::do_unminimize(const std::string& label) {
    top(label).unminimize();
    return {};
}

Result<void> Win32Backend::do_minimize(const std::string& label) {
    top(label).minimize();
    return {};
}

Result<void> Win32Backend::do_toggle_maximize(const std::string& label) {
    top(label).toggle_maximize();
    return {};
}

Result<bool> Win32Backend::do_is_maximized(const std::string& label) {
    return top(label).is_maximized();
}

Result<void> Win32Backend::do_start_dragging(const std::string& label) {
    top(label).start_dragging();
    return {};
}

Result<void> Win32Backend::do_set_focus(const std::string& label) {
    top(label).set_focus();
    return {};
}

Result<std::string> Win32Backend::do_current_url(const std::string& label) {
    return window(label).current_url();
}

Result<void> Win32Backend::do_navigate(const std::string& label, const url::Url& address) {
    return window(label).navigate(address);
}

Result<WindowGeometry> Win32Backend::do_geometry(const std::string& label) {
    return top(label).geometry();
}

Result<void> Win32Backend::do_attach_authentication(const std::string& label) {
    return window(label).attach_authentication();
}

Result<void> Win32Backend::do_deliver_event(const std::string& label, const std::string& event,
                                            const std::string& payload_json) {
    window(label).deliver_event(event, payload_json);
    return {};
}

// --- tray, dialogs, opener -----------------------------------------------------------------

Result<void> Win32Backend::do_create_tray(const TraySpec& wanted) {
    auto tray = NotifyIcon::create(
        wanted, [this](const std::string& id) { events().menu_item_selected(id); },
        [this] { events().quit_requested(); });
    if (!tray) {
        return std::unexpected(tray.error());
    }
    tray_ = std::move(*tray);
    return {};
}

Result<void> Win32Backend::do_set_menu_item_caption(const std::string& id,
                                                    const std::string& caption) {
    return tray_->set_caption(id, caption);
}

void Win32Backend::do_show_message(const MessageDialog& dialog, std::function<void(bool)> answer) {
    message_boxes_.show(dialog, std::move(answer));
}

Result<void> Win32Backend::do_open_url(const std::string& address) {
    return shell_open(address);
}

Result<void> Win32Backend::do_open_path(const std::filesystem::path& path) {
    std::error_code ignored;
    return shell_open_file(std::filesystem::absolute(path, ignored));
}

// --- ending --------------------------------------------------------------------------------

void Win32Backend::do_cleanup() {
    message_boxes_.close_all();
    // Destroyed unreported: the seam takes every window as gone from now on.
    windows_.clear();
    environments_.clear();
    tray_.reset();
}

Result<void> Win32Backend::do_relaunch(const std::vector<std::string>& args) {
    auto executable = current_executable();
    if (!executable) {
        return std::unexpected(executable.error());
    }
    if (auto started = korvane::relaunch(*executable, arguments_after_name(args)); !started) {
        return fail(fmt::format("{} nicht gestartet: {}", display_path(*executable),
                                started.error().text()));
    }
    return {};
}

void Win32Backend::do_end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace korvane::framework::win32
