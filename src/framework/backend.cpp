/*
 * Implements the checks that sit in front of every backend hook: which thread is the main thread,
 * whether the loop runs, and which window labels and whether a tray exist. These records live
 * under records_mutex_ because a clean-up after the loop may come from another thread.
 */
#include "framework/backend.hpp"

#include <fmt/format.h>

#include "platform/fatal.hpp"

namespace korvane::framework {

std::string Backend::missing_window(std::string_view label) {
    return fmt::format("kein Fenster {}", label);
}

void Backend::require_main_thread(std::string_view call) const {
    if (!is_main_thread()) {
        fatal(fmt::format("Backend::{} off the main thread", call));
    }
}

Result<void> Backend::window_exists(const std::string& label) const {
    std::lock_guard lock(records_mutex_);
    if (!windows_.contains(label)) {
        return fail(missing_window(label));
    }
    return {};
}

void Backend::run_loop(const std::function<void()>& ready) {
    // Set before the loop starts and kept after it ends, so the exit work still counts as the main
    // thread.
    main_thread_ = std::this_thread::get_id();
    loop_runs_ = true;
    do_run_loop(ready);
    // From here on create_window and create_tray are refused.
    loop_runs_ = false;
}

void Backend::quit_loop() {
    require_main_thread("quit_loop");
    // Before the backend's loop learns of it: once a post fails, the loop no longer runs.
    loop_runs_ = false;
    do_quit_loop();
}

Result<void> Backend::create_window(const WindowSpec& wanted) {
    // The loop check comes first: after the loop ends, a call from any thread gets an error rather
    // than ending the process.
    if (!loop_runs_) {
        return fail(std::string(LOOP_NOT_RUNNING));
    }
    require_main_thread("create_window");
    const WindowSettings& settings = wanted.settings;
    {
        std::lock_guard lock(records_mutex_);
        if (windows_.contains(settings.label)) {
            return fail(
                fmt::format("ein Fenster mit der Bezeichnung {} gibt es schon", settings.label));
        }
        // A proxy whose scheme is, for example, https is refused before the label is taken.
        if (settings.proxy && settings.proxy->scheme() != "http" &&
            settings.proxy->scheme() != "socks5") {
            return fail(fmt::format("Proxy {} nicht unterstuetzt: nur http und socks5",
                                    settings.proxy->href()));
        }
        // Taken before the backend makes it: the window's first load may already act on it.
        windows_.insert(settings.label);
    }
    auto made = do_create_window(wanted);
    // On failure the label is released, so the same label may be tried again.
    if (!made) {
        std::lock_guard lock(records_mutex_);
        windows_.erase(settings.label);
    }
    return made;
}

void Backend::report_window_gone(const std::string& label) {
    {
        std::lock_guard lock(records_mutex_);
        windows_.erase(label);
    }
    // During the clean-up the windows go unreported, as the seam promises.
    if (!cleaning_up_) {
        events().window_destroyed(label);
    }
}

Result<void> Backend::create_tray(const TraySpec& wanted) {
    if (!loop_runs_) {
        return fail(std::string(LOOP_NOT_RUNNING));
    }
    require_main_thread("create_tray");
    {
        std::lock_guard lock(records_mutex_);
        if (tray_) {
            return fail("das Tray-Symbol gibt es schon");
        }
    }
    auto made = do_create_tray(wanted);
    // The tray is recorded only after the toolkit made it, so a failed attempt can be retried.
    if (made) {
        std::lock_guard lock(records_mutex_);
        tray_ = true;
    }
    return made;
}

Result<void> Backend::set_menu_item_caption(const std::string& id, const std::string& caption) {
    require_main_thread("set_menu_item_caption");
    {
        std::lock_guard lock(records_mutex_);
        if (!tray_) {
            return fail("kein Tray-Symbol");
        }
    }
    return do_set_menu_item_caption(id, caption);
}

void Backend::cleanup() {
    // Once the loop has ended, the clean-up may come from any thread.
    if (loop_runs_) {
        require_main_thread("cleanup");
    }
    // Set before do_cleanup, so the windows it destroys go through report_window_gone without
    // reaching the events.
    cleaning_up_ = true;
    loop_runs_ = false;
    do_cleanup();
    std::lock_guard lock(records_mutex_);
    // Cleared after do_cleanup, so every window and the tray count as gone, whatever the backend
    // reported.
    windows_.clear();
    tray_ = false;
}

}  // namespace korvane::framework
