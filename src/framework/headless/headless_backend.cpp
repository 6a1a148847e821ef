/*
 * Stands in for the GUI toolkit with records kept in memory, for driving the framework without a
 * display. A single mutex guards every record. The condition variable changed_ wakes both the loop
 * and any caller of wait_until after each change. do_run_loop runs posted tasks in order on its
 * own thread until do_quit_loop. The hooks at the end feed the program's events in through
 * on_main, which posts a task and blocks until it has run, so a hook called on the loop's own
 * thread would wait forever. Operations can be made to fail on demand with fail and clear_failure.
 */
#include "framework/headless/headless_backend.hpp"

#include <fmt/format.h>

#include "framework/page_origin.hpp"

namespace korvane::framework::headless {
namespace {

// The virtual screen windows are centred on.
constexpr std::uint32_t SCREEN_WIDTH = 1920;
constexpr std::uint32_t SCREEN_HEIGHT = 1080;

}  // namespace

// --- records -------------------------------------------------------------------------------

std::optional<WindowRecord> HeadlessBackend::window(const std::string& label) const {
    // Returns a copy, so the caller reads the record without holding the lock.
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::string> HeadlessBackend::window_labels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(windows_.size());
    for (const auto& [label, record] : windows_) {
        out.push_back(label);
    }
    return out;
}

std::vector<std::string> HeadlessBackend::created_windows() const {
    std::lock_guard lock(mutex_);
    return created_;
}

std::optional<TrayRecord> HeadlessBackend::tray() const {
    std::lock_guard lock(mutex_);
    return tray_;
}

std::vector<MessageDialog> HeadlessBackend::pending_dialogs() const {
    std::lock_guard lock(mutex_);
    std::vector<MessageDialog> out;
    out.reserve(dialogs_.size());
    // Only the dialogs are returned; their answer callbacks stay queued for answer_dialog.
    for (const auto& [dialog, answer] : dialogs_) {
        out.push_back(dialog);
    }
    return out;
}

std::vector<std::string> HeadlessBackend::opened_urls() const {
    std::lock_guard lock(mutex_);
    return opened_urls_;
}

std::vector<std::pair<std::string, std::string>> HeadlessBackend::caption_changes() const {
    std::lock_guard lock(mutex_);
    return caption_changes_;
}

std::vector<std::filesystem::path> HeadlessBackend::opened_paths() const {
    std::lock_guard lock(mutex_);
    return opened_paths_;
}

std::vector<std::vector<std::string>> HeadlessBackend::relaunches() const {
    std::lock_guard lock(mutex_);
    return relaunches_;
}

std::optional<std::string> HeadlessBackend::single_instance_id() const {
    std::lock_guard lock(mutex_);
    return single_instance_;
}

int HeadlessBackend::single_instance_releases() const {
    std::lock_guard lock(mutex_);
    return releases_;
}

bool HeadlessBackend::cleaned_up() const {
    std::lock_guard lock(mutex_);
    return cleaned_up_;
}

bool HeadlessBackend::loop_running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool HeadlessBackend::loop_finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool HeadlessBackend::wait_until(const std::function<bool(const HeadlessBackend&)>& condition,
                                 std::chrono::milliseconds limit) const {
    // The condition reads records (and so takes the lock) itself: poll between changes.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is checked without the lock, because it takes the lock itself.
    while (!condition(*this)) {
        std::unique_lock lock(mutex_);
        // Each wait is capped at 20 ms. A change notified between the condition check and the wait
        // would otherwise be missed until the deadline. With a 100 ms limit and no changes, the
        // condition is checked about six times.
        if (changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                             std::chrono::milliseconds(20))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            // The lock is released before the last check, because the condition locks mutex_ again
            // and a std::mutex taken twice on one thread deadlocks.
            lock.unlock();
            return condition(*this);
        }
    }
    return true;
}

void HeadlessBackend::changed() const {
    changed_.notify_all();
}

// --- faults --------------------------------------------------------------------------------

void HeadlessBackend::fail(Operation operation, std::string text) {
    std::lock_guard lock(mutex_);
    // A second call replaces the text. The failure stays until clear_failure, so every later call
    // of that operation fails with it.
    failures_[operation] = std::move(text);
}

void HeadlessBackend::clear_failure(Operation operation) {
    std::lock_guard lock(mutex_);
    failures_.erase(operation);
}

Result<void> HeadlessBackend::failure(Operation operation) const {
    std::lock_guard lock(mutex_);
    const auto found = failures_.find(operation);
    if (found != failures_.end()) {
        // The name is qualified because the member fail(Operation, ...) would hide the free
        // function.
        return korvane::fail(found->second);
    }
    return {};
}

// --- the loop ------------------------------------------------------------------------------

void HeadlessBackend::do_run_loop(const std::function<void()>& ready) {
    {
        std::lock_guard lock(mutex_);
        // running_ is set before ready runs, so loop_running already reports true from inside
        // ready.
        running_ = true;
    }
    changed();
    ready();
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // quit_ is checked before the queue, so tasks still queued at quit are never run; they
            // are dropped below.
            changed_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
            if (quit_) {
                break;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // The task runs without the lock, so it can read records, call change and post further
        // tasks.
        task();
        changed();
    }
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        // Once finished_ is set, do_post refuses every task, and on_main returns false at once.
        finished_ = true;
        dropped.swap(tasks_);
    }
    dropped.clear();  // outside the lock: a dropped task's captures may wake its waiter
    changed();
}

void HeadlessBackend::do_quit_loop() {
    std::lock_guard lock(mutex_);
    quit_ = true;
    changed_.notify_all();
}

bool HeadlessBackend::do_post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // A post after quit or after the end is refused, and its task is destroyed without
        // running.
        if (finished_ || quit_) {
            return false;
        }
        tasks_.push_back(std::move(task));
    }
    changed();
    return true;
}

bool HeadlessBackend::on_main(std::function<void()> action) {
    // std::function needs a copyable callable and std::promise is move-only, so the promise is
    // shared between the task and this frame.
    auto done = std::make_shared<std::promise<bool>>();
    auto ran = done->get_future();
    if (!do_post([action = std::move(action), done] {
            action();
            done->set_value(true);
        })) {
        return false;
    }
    // A task dropped when the loop ends breaks the promise.
    try {
        // get returns true once the task has run. A task destroyed unrun breaks the promise, and
        // get throws std::future_error.
        return ran.get();
    } catch (const std::future_error&) {
        return false;
    }
}

// --- single instance -----------------------------------------------------------------------

Result<void> HeadlessBackend::do_acquire_single_instance(const std::string& app_id,
                                                         const std::vector<std::string>& /*args*/) {
    std::lock_guard lock(mutex_);
    // The arguments are ignored and there is never a running instance to hand over to; a later
    // call overwrites the recorded id.
    single_instance_ = app_id;
    return {};
}

void HeadlessBackend::do_release_single_instance() {
    std::lock_guard lock(mutex_);
    ++releases_;
}

// --- windows -------------------------------------------------------------------------------

Result<void> HeadlessBackend::do_create_window(const WindowSpec& wanted) {
    // An injected failure returns before any record is written.
    if (auto failed = failure(Operation::create_window); !failed) {
        return failed;
    }
    const WindowSettings& settings = wanted.settings;
    // The record copies the settings. The proxy is kept as its href text, the handlers only as
    // whether they are present, and the URL starts as about:blank.
    WindowRecord record{
        .label = settings.label,
        .title = settings.title,
        .inner_size = settings.inner_size,
        .min_inner_size = settings.min_inner_size,
        .resizable = settings.resizable,
        .centered = settings.centered,
        .file_drop_enabled = settings.file_drop_enabled,
        .icon = settings.icon,
        .proxy = settings.proxy ? std::optional<std::string>(settings.proxy->href()) : std::nullopt,
        .has_navigation_handler = static_cast<bool>(settings.on_navigation),
        .has_new_window_handler = static_cast<bool>(settings.on_new_window),
        .page_script = wanted.page_script,
        .initialization_script = settings.initialization_script,
        .visible = settings.visible,
        .geometry = {},
        .url = "about:blank",
        .loaded = {},
        .document = std::nullopt,
        .events = {},
    };
    const auto width = static_cast<std::uint32_t>(settings.inner_size.width);
    const auto height = static_cast<std::uint32_t>(settings.inner_size.height);
    // Centred windows sit on the virtual screen: 800 by 600 gives x = (1920 - 800) / 2 = 560 and y
    // = (1080 - 600) / 2 = 240. A saved geometry replaces this.
    record.geometry = wanted.geometry.value_or(WindowGeometry{
        .x = settings.centered ? static_cast<std::int32_t>((SCREEN_WIDTH - width) / 2) : 0,
        .y = settings.centered ? static_cast<std::int32_t>((SCREEN_HEIGHT - height) / 2) : 0,
        .width = width,
        .height = height,
    });
    // Same rule as the GTK window: only a hidden window that loads when shown defers its first
    // load.
    const bool deferred = settings.load_when_shown && !settings.visible;
    {
        std::lock_guard lock(mutex_);
        windows_[settings.label] = record;
        created_.push_back(settings.label);
        if (deferred) {
            // insert_or_assign replaces any address still pending under this label.
            pending_loads_.insert_or_assign(settings.label, settings.url);
        }
    }
    if (!deferred) {
        // The load runs after the lock is released, because it calls into the program's events,
        // which may call back into the backend.
        load_first(settings.label, settings.url);
    }
    changed();
    return {};
}

void HeadlessBackend::load_first(const std::string& label, const WindowUrl& page) {
    // External pages go through load and so ask navigation_requested. Local pages do not ask: they
    // get the program's answer for the path, which is stored as the document.
    if (!page.is_local()) {
        load(label, *page.external_address);
        return;
    }
    const std::string address = page.address();
    auto parsed = url::parse(address);
    // An address that does not parse is asked for as the path "/".
    const LocalResponse response =
        events().local_request(parsed ? parsed->pathname() : std::string_view("/"));
    (void)change(label, [&](WindowRecord& window) {
        window.url = address;
        window.loaded.push_back(address);
        window.document = response;
    });
}

void HeadlessBackend::load(const std::string& label, const url::Url& address) {
    // A refused navigation leaves the URL and the loaded list unchanged.
    if (!events().navigation_requested(label, address)) {
        return;
    }
    (void)change(label, [&](WindowRecord& window) {
        window.url = std::string(address.href());
        window.loaded.push_back(window.url);
    });
}

Result<void> HeadlessBackend::change(const std::string& label,
                                     const std::function<void(WindowRecord&)>& edit) {
    {
        std::lock_guard lock(mutex_);
        const auto found = windows_.find(label);
        if (found == windows_.end()) {
            return korvane::fail(missing_window(label));
        }
        // edit runs under the lock, so it must not take mutex_ or call into the program's events.
        edit(found->second);
    }
    changed();
    return {};
}

Result<void> HeadlessBackend::do_destroy_window(const std::string& label) {
    if (auto failed = failure(Operation::destroy_window); !failed) {
        return failed;
    }
    {
        std::lock_guard lock(mutex_);
        // An unknown label is not an error: nothing is erased, and the window is still reported
        // gone.
        windows_.erase(label);
        pending_loads_.erase(label);
    }
    report_window_gone(label);
    changed();
    return {};
}

Result<void> HeadlessBackend::do_hide(const std::string& label) {
    if (auto failed = failure(Operation::hide); !failed) {
        return failed;
    }
    return change(label, [](WindowRecord& window) {
        window.visible = false;
        window.focused = false;
    });
}

Result<void> HeadlessBackend::do_show(const std::string& label) {
    if (auto failed = failure(Operation::show); !failed) {
        return failed;
    }
    // An unknown window fails here, before any pending load is touched.
    if (auto shown = change(label, [](WindowRecord& window) { window.visible = true; }); !shown) {
        return shown;
    }
    std::optional<WindowUrl> pending;
    {
        std::lock_guard lock(mutex_);
        // extract removes the pending address, so only the first show loads it and later shows
        // only set visible.
        if (auto node = pending_loads_.extract(label)) {
            pending = std::move(node.mapped());
        }
    }
    if (pending) {
        load_first(label, *pending);
    }
    return {};
}

Result<void> HeadlessBackend::do_unminimize(const std::string& label) {
    if (auto failed = failure(Operation::unminimize); !failed) {
        return failed;
    }
    return change(label, [](WindowRecord& window) { window.minimized = false; });
}

Result<void> HeadlessBackend::do_minimize(const std::string& label) {
    // minimize, toggle_maximize and start_dragging have no failure hook, and fail only for an
    // unknown window.
    return change(label, [](WindowRecord& window) { window.minimized = true; });
}

Result<void> HeadlessBackend::do_toggle_maximize(const std::string& label) {
    return change(label, [](WindowRecord& window) { window.maximized = !window.maximized; });
}

Result<bool> HeadlessBackend::do_is_maximized(const std::string& label) {
    return window(label).value().maximized;
}

Result<void> HeadlessBackend::do_start_dragging(const std::string& label) {
    // An empty edit: start_dragging only checks that the window exists and wakes waiters.
    return change(label, [](WindowRecord& /*window*/) {});
}

Result<void> HeadlessBackend::do_set_focus(const std::string& label) {
    if (auto failed = failure(Operation::set_focus); !failed) {
        return failed;
    }
    std::lock_guard lock(mutex_);
    // Afterwards only the named window is focused. An unknown label unfocuses every window and
    // still succeeds.
    for (auto& [name, window] : windows_) {
        window.focused = name == label;
    }
    changed_.notify_all();
    return {};
}

Result<std::string> HeadlessBackend::do_current_url(const std::string& label) {
    if (auto failed = failure(Operation::current_url); !failed) {
        return std::unexpected(failed.error());
    }
    return window(label).value().url;
}

Result<void> HeadlessBackend::do_navigate(const std::string& label, const url::Url& address) {
    if (auto failed = failure(Operation::navigate); !failed) {
        return failed;
    }
    {
        std::lock_guard lock(mutex_);
        // As in the GTK window, an explicit navigation replaces a first load that is still waiting
        // for the show.
        pending_loads_.erase(label);  // what the program asks for comes instead
    }
    load(label, address);
    return {};
}

Result<WindowGeometry> HeadlessBackend::do_geometry(const std::string& label) {
    return window(label).value().geometry;
}

Result<void> HeadlessBackend::do_attach_authentication(const std::string& /*label*/) {
    // Nothing is recorded; only an injected failure is reported.
    return failure(Operation::attach_authentication);
}

Result<void> HeadlessBackend::do_deliver_event(const std::string& label, const std::string& event,
                                               const std::string& payload_json) {
    return change(label, [&](WindowRecord& window) {
        window.events.emplace_back(event, Json::parse(payload_json));
    });
}

// --- tray, dialogs, opener -----------------------------------------------------------------

Result<void> HeadlessBackend::do_create_tray(const TraySpec& wanted) {
    if (auto failed = failure(Operation::create_tray); !failed) {
        return failed;
    }
    {
        std::lock_guard lock(mutex_);
        // A second tray replaces the first record.
        tray_ = TrayRecord{wanted.id, wanted.icon, wanted.tooltip, wanted.menu_on_left_click,
                           wanted.menu};
    }
    changed();
    return {};
}

Result<void> HeadlessBackend::do_set_menu_item_caption(const std::string& id,
                                                       const std::string& caption) {
    // The item's own record holds the caption; this is where the toolkit would redraw it.
    auto failed = failure(Operation::set_menu_item_caption);
    // The change is recorded only when no failure is injected, and the result is returned either
    // way.
    if (failed) {
        std::lock_guard lock(mutex_);
        caption_changes_.emplace_back(id, caption);
    }
    changed();
    return failed;
}

void HeadlessBackend::do_show_message(const MessageDialog& dialog,
                                      std::function<void(bool)> answer) {
    {
        std::lock_guard lock(mutex_);
        // Dialogs queue in order, and answer_dialog always answers the oldest one.
        dialogs_.emplace_back(dialog, std::move(answer));
    }
    changed();
}

Result<void> HeadlessBackend::do_open_url(const std::string& address) {
    if (auto failed = failure(Operation::open_url); !failed) {
        return failed;
    }
    std::lock_guard lock(mutex_);
    opened_urls_.push_back(address);
    changed_.notify_all();
    return {};
}

Result<void> HeadlessBackend::do_open_path(const std::filesystem::path& path) {
    if (auto failed = failure(Operation::open_path); !failed) {
        return failed;
    }
    std::lock_guard lock(mutex_);
    opened_paths_.push_back(path);
    changed_.notify_all();
    return {};
}

// --- ending --------------------------------------------------------------------------------

void HeadlessBackend::do_cleanup() {
    std::lock_guard lock(mutex_);
    cleaned_up_ = true;
    changed_.notify_all();
}

Result<void> HeadlessBackend::do_relaunch(const std::vector<std::string>& args) {
    std::lock_guard lock(mutex_);
    relaunches_.push_back(args);
    changed_.notify_all();
    return {};
}

void HeadlessBackend::do_end_process(int /*code*/) {
    // There is no process to end: the calling thread stops here for good, as it would.
    while (true) {
        // The thread sleeps in one-hour steps and never returns.
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

// --- hooks ---------------------------------------------------------------------------------

std::future<Result<Json>> HeadlessBackend::invoke_async(const std::string& label,
                                                        const std::string& command, Json args) {
    // Builds the request {"command", "args"} and posts a task that hands it to page_message with
    // the window's current URL as the page address.
    auto answer = std::make_shared<std::promise<Result<Json>>>();
    auto future = answer->get_future();
    const std::string request = Json{{"command", command}, {"args", std::move(args)}}.dump();
    const bool posted = do_post([this, label, request, answer] {
        auto record = window(label);
        // The window may be gone by the time the task runs, so it is looked up there and not
        // before posting.
        if (!record) {
            answer->set_value(korvane::fail(missing_window(label)));
            return;
        }
        // If the reply callback is destroyed without being called, the last holder of the promise
        // goes away, the promise breaks, and invoke reports that the loop ended first.
        events().page_message(label, record->url, request, [answer](const std::string& reply) {
            // The reply decides the result: {"value": 3} gives 3, and {"error": "x"} gives a
            // failure with text x.
            const Json parsed = Json::parse(reply);
            answer->set_value(parsed.contains("error")
                                  ? Result<Json>(korvane::fail(parsed["error"].get<std::string>()))
                                  : Result<Json>(parsed["value"]));
        });
    });
    // When the loop is not running, the future is ready at once with LOOP_NOT_RUNNING.
    if (!posted) {
        answer->set_value(korvane::fail(std::string(LOOP_NOT_RUNNING)));
    }
    return future;
}

Result<Json> HeadlessBackend::invoke(const std::string& label, const std::string& command,
                                     Json args, std::chrono::milliseconds limit) {
    auto future = invoke_async(label, command, std::move(args));
    // If there is no answer within the limit, the call fails with "keine Antwort"; the reply may
    // still arrive later and is then lost.
    if (future.wait_for(limit) != std::future_status::ready) {
        return korvane::fail(fmt::format("{}: keine Antwort", command));
    }
    try {
        return future.get();
    } catch (const std::future_error&) {
        return korvane::fail(
            fmt::format("{}: die Ereignisschleife endete vor der Antwort", command));
    }
}

bool HeadlessBackend::request_navigation(const std::string& label, const std::string& address) {
    // An address that does not parse gives false without asking the program.
    auto parsed = url::parse(address);
    if (!parsed) {
        return false;
    }
    // allowed also stays false when the loop does not run, because on_main then never runs the
    // task.
    bool allowed = false;
    on_main([&] {
        allowed = events().navigation_requested(label, *parsed);
        if (allowed) {
            {
                std::lock_guard lock(mutex_);
                // An allowed navigation replaces a first load that is still pending, as
                // do_navigate does.
                pending_loads_.erase(label);
            }
            (void)change(label, [&](WindowRecord& window) {
                window.url = std::string(parsed->href());
                window.loaded.push_back(window.url);
            });
        }
    });
    return allowed;
}

void HeadlessBackend::request_new_window(const std::string& label, const std::string& address) {
    if (auto parsed = url::parse(address)) {
        on_main([&] { events().new_window_requested(label, *parsed); });
    }
}

bool HeadlessBackend::request_close(const std::string& label) {
    // If close_requested returns false, the window is destroyed here as GTK would do; true keeps
    // it.
    on_main([&] {
        if (!events().close_requested(label)) {
            (void)do_destroy_window(label);
        }
    });
    // The answer is read after on_main returns, so true means the window survived the close.
    return window(label).has_value();
}

std::optional<Credentials> HeadlessBackend::raise_authentication(const std::string& label,
                                                                 const AuthRequest& request) {
    std::optional<Credentials> answer;
    // The answer stays empty if the loop is not running.
    on_main([&] { answer = events().authentication_requested(label, request); });
    return answer;
}

void HeadlessBackend::select_tray_item(const std::string& id) {
    on_main([&] { events().menu_item_selected(id); });
}

void HeadlessBackend::select_quit() {
    on_main([&] { events().quit_requested(); });
}

void HeadlessBackend::launch_second_instance(std::vector<std::string> args,
                                             std::filesystem::path cwd) {
    // The arguments are moved inside the task. This works because on_main waits for the task while
    // the captured locals still live.
    on_main([&] { events().second_instance(std::move(args), std::move(cwd)); });
}

void HeadlessBackend::open_links(Json payload) {
    on_main([&] { events().links_opened(payload); });
}

bool HeadlessBackend::answer_dialog(bool ok) {
    // Stays false when no dialog is queued or when the loop is not running.
    bool answered = false;
    on_main([&] {
        std::function<void(bool)> answer;
        {
            std::lock_guard lock(mutex_);
            if (dialogs_.empty()) {
                return;
            }
            answer = std::move(dialogs_.front().second);
            dialogs_.pop_front();
        }
        answered = true;
        // The answer is called after the lock is released, because it may show another dialog, and
        // do_show_message takes the lock.
        answer(ok);
    });
    return answered;
}

void HeadlessBackend::place_window(const std::string& label, WindowGeometry geometry) {
    // An unknown label changes nothing and is not reported.
    on_main(
        [&] { (void)change(label, [&](WindowRecord& window) { window.geometry = geometry; }); });
}

}  // namespace korvane::framework::headless
