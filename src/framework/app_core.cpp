/*
 * Sits between the backend, which is attached to it at construction, and the program: backend
 * callbacks for closing, navigation, authentication, menu selections and page messages are routed
 * to per-window records, window-event listeners, the tray, plugins or the command handler. Page
 * requests are parsed from JSON, checked against the permission table, then dispatched to the
 * program handler, to the built-in app, event and window operations, or to the plugin named by the
 * command's namespace. Window records are keyed by label and hold each window's handlers and event
 * subscriptions, plus the latest payload per unheard event for windows that keep events. run
 * drives the loop, and request_exit, restart and cleanup coordinate the end across threads.
 */
#include "framework/app_core.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <cstdio>
#include <thread>

#include "framework/page_scripts.hpp"
#include "platform/executable.hpp"

namespace korvane::framework {
namespace {

// The error text for every post or wait that the loop refuses, or whose task it drops unrun.
constexpr std::string_view LOOP_ENDED = "die Ereignisschleife ist beendet";

// A success becomes {"value": ...} and a failure {"error": text}; a failure "x" is sent as
// {"error":"x"}.
std::string reply_text(const CommandReply& reply) {
    Json out = Json::object();
    if (reply) {
        out["value"] = *reply;
    } else {
        out["error"] = reply.error();
    }
    return out.dump();
}

// Parses without exceptions, so malformed text yields a discarded value instead of throwing. A
// missing or null "args" leaves the call's default arguments; only a present non-object fails.
// {"command":"app:name"} thus parses with default args.
Result<CommandCall> parse_request(std::string_view request) {
    Json parsed = Json::parse(request, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("command") ||
        !parsed["command"].is_string()) {
        return fail("invalid request: expected {\"command\": name, \"args\": object}");
    }
    CommandCall call;
    call.name = parsed["command"].get<std::string>();
    if (parsed.contains("args") && !parsed["args"].is_null()) {
        if (!parsed["args"].is_object()) {
            return fail(
                fmt::format("invalid args for command `{}`: expected an object", call.name));
        }
        call.args = std::move(parsed["args"]);
    }
    return call;
}

}  // namespace

AppCore::AppCore(AppContext context, std::unique_ptr<Backend> backend, AppParts parts)
    : context_(std::move(context)), backend_(std::move(backend)), parts_(std::move(parts)) {
    // Attached before build initializes any plugin, so backend work a plugin starts already
    // reaches this core.
    backend_->attach(*this);
}

// The builder's folder wins; otherwise the folder of the running executable, with its lookup error
// wrapped when that fails.
Result<std::filesystem::path> AppCore::resource_dir() const {
    if (parts_.resource_dir) {
        return *parts_.resource_dir;
    }
    auto executable = current_executable();
    if (!executable) {
        return fail(fmt::format("Programmordner unbekannt: {}", executable.error()));
    }
    return executable->parent_path();
}

// Linear search in registration order; the first plugin with that name is returned, null when none
// matches.
Plugin* AppCore::find_plugin(std::string_view name) const {
    for (const auto& plugin : parts_.plugins) {
        if (plugin->name() == name) {
            return plugin.get();
        }
    }
    return nullptr;
}

// The first value stored for a type stays: a second put for the same type returns false and leaves
// the existing value.
bool AppCore::put_state(std::type_index type, std::shared_ptr<void> value) {
    std::lock_guard lock(state_mutex_);
    return state_.emplace(type, std::move(value)).second;
}

// Null when nothing is stored for the type.
std::shared_ptr<void> AppCore::find_state(std::type_index type) const {
    std::lock_guard lock(state_mutex_);
    const auto found = state_.find(type);
    return found == state_.end() ? nullptr : found->second;
}

Result<void> AppCore::post(std::function<void()> task) {
    if (!backend_->post(std::move(task))) {
        return fail(std::string(LOOP_ENDED));
    }
    return {};
}

// On the main thread the task runs inline, since waiting there would block the very loop that must
// run it. Otherwise this blocks until the task has run or the loop has dropped it.
Result<void> AppCore::run_and_wait(std::function<void()> task) {
    if (backend_->is_main_thread()) {
        task();
        return {};
    }
    struct Waiter {
        std::mutex mutex;
        std::condition_variable done_signal;
        bool done = false;
    };
    auto waiter = std::make_shared<Waiter>();
    // A task the loop drops unrun is destroyed with its captures: the guard then wakes us.
    struct Wake {
        std::shared_ptr<Waiter> waiter;
        Wake(const Wake&) = delete;
        Wake& operator=(const Wake&) = delete;
        explicit Wake(std::shared_ptr<Waiter> w) : waiter(std::move(w)) {}
        ~Wake() {
            std::lock_guard lock(waiter->mutex);
            waiter->done = true;
            waiter->done_signal.notify_all();
        }
    };
    // Set only after the task has run, which tells a real run apart from a drop: the Wake
    // destructor signals in both cases.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto wake = std::make_shared<Wake>(waiter);
    const bool posted = backend_->post([task = std::move(task), ran, wake]() mutable {
        task();
        // Stored before the task releases its Wake, so the waiter reads true once it sees done.
        ran->store(true);
        wake.reset();
    });
    // After this reset, the posted task holds the only Wake; if this frame kept one, its
    // destructor could not run before the wait below, which would then never end. A refused post
    // destroys the task at once, so the waiter is already done.
    wake.reset();
    if (!posted) {
        return fail(std::string(LOOP_ENDED));
    }
    std::unique_lock lock(waiter->mutex);
    // The predicate covers spurious wake-ups and a signal sent before the wait began.
    waiter->done_signal.wait(lock, [&] { return waiter->done; });
    if (!ran->load()) {
        return fail(std::string(LOOP_ENDED));
    }
    return {};
}

// True from create_window until window_destroyed erases the record.
bool AppCore::has_window(const std::string& label) const {
    return windows_.contains(label);
}

// The bridge script comes first, then, in registration order, each plugin's own script but only
// where the permission table grants that plugin something in this window, then the window's own
// initialization script; parts are joined by newlines.
std::string AppCore::page_script_for(const WindowSettings& settings) const {
    std::string script(BRIDGE_PAGE_SCRIPT);
    for (const auto& plugin : parts_.plugins) {
        const std::string_view own = plugin->page_script();
        if (!own.empty() && context_.permissions.grants_any_in(plugin->name(), settings.label)) {
            script += '\n';
            script += own;
        }
    }
    if (settings.initialization_script) {
        script += '\n';
        script += *settings.initialization_script;
    }
    return script;
}

Result<void> AppCore::create_window(const WindowSettings& settings) {
    std::optional<WindowGeometry> geometry;
    // The last plugin in registration order that offers a saved geometry wins.
    for (const auto& plugin : parts_.plugins) {
        if (auto saved = plugin->initial_geometry(settings.label)) {
            geometry = saved;
        }
    }
    // The record is there before the backend makes the window, whose first load asks it. A
    // taken label keeps its window's record, and the backend refuses it.
    const bool fresh =
        windows_
            .try_emplace(settings.label, WindowRecord{.on_navigation = settings.on_navigation,
                                                      .on_new_window = settings.on_new_window,
                                                      .on_authentication = {},
                                                      .events = {},
                                                      .keeps_events = settings.load_when_shown,
                                                      .kept = {}})
            .second;
    const std::string script = page_script_for(settings);
    if (auto made = backend_->create_window({settings, script, geometry}); !made) {
        // Only a record this call added is erased, so a failed attempt on a taken label leaves the
        // existing window's record in place.
        if (fresh) {
            windows_.erase(settings.label);
        }
        return made;
    }
    // Plugins hear of the window only once the backend has made it.
    AppHandle app = handle();
    const Window window(shared_from_this(), settings.label);
    for (const auto& plugin : parts_.plugins) {
        plugin->on_window_created(app, window);
    }
    return {};
}

Result<void> AppCore::set_auth_handler(const std::string& label, AuthHandler handler) {
    // If the backend cannot attach, no handler is stored.
    if (auto attached = backend_->attach_authentication(label); !attached) {
        return attached;
    }
    // The backend has the window, so the core has its record.
    windows_.at(label).on_authentication = std::move(handler);
    return {};
}

Result<void> AppCore::create_tray(TrayIconSettings settings) {
    // Tied to the application before the backend reads the captions, so that a change made
    // meanwhile on another thread waits for the main thread and reaches the shown menu.
    const auto attach_items = [&](const std::shared_ptr<AppCore>& core) {
        for (const MenuEntry& entry : settings.menu.entries) {
            if (entry.item) {
                entry.item->attach(core);
            }
        }
    };
    attach_items(shared_from_this());
    if (auto made = backend_->create_tray({settings.id, settings.icon, settings.tooltip,
                                           settings.menu, settings.menu_on_left_click});
        !made) {
        attach_items(nullptr);  // the menu shows nowhere
        return made;
    }
    // Stored only on success, so menu_item_selected ignores selections while no tray exists; a
    // later successful call replaces the stored settings.
    tray_ = std::move(settings);
    return {};
}

// The payload is serialized once. Windows subscribed to the event receive it now, and delivery
// errors are ignored. Windows that keep events store its text, replacing any earlier one of the
// same name, so only the latest reaches a later listener. All other windows drop it.
void AppCore::emit_on_main(const std::string& event, const Json& payload) {
    const std::string text = payload.dump();
    for (auto& [label, record] : windows_) {
        if (record.events.contains(event)) {
            (void)backend_->deliver_event(label, event, text);
        } else if (record.keeps_events) {
            record.kept.insert_or_assign(event, text);
        }
    }
}

// A failed set-up returns 1 at once, skipping the plugins' exit work, the exit run event and the
// clean-up. For a restart, the exit code is 0 once the relaunch succeeds, whatever code was
// stored, and 1 with a message when it fails.
int AppCore::run(const RunEventHandler& on_run_event) {
    on_run_event_ = on_run_event;
    AppHandle app = handle();
    bool setup_failed = false;
    // The callback runs once the loop is ready; quit_loop ends the loop before other work is
    // served.
    backend_->run_loop([&] {
        if (parts_.setup) {
            if (auto ready = parts_.setup(app); !ready) {
                std::fprintf(stderr, "%s\n", ready.error().c_str());
                setup_failed = true;
                exit_code_ = 1;
                backend_->quit_loop();
                return;
            }
        }
        if (on_run_event_) {
            on_run_event_(app, RunEvent::ready);
        }
    });
    if (setup_failed) {
        return 1;
    }
    for (const auto& plugin : parts_.plugins) {
        plugin->on_exit(app);
    }
    if (on_run_event_) {
        on_run_event_(app, RunEvent::exit);
    }
    cleanup();
    if (restart_requested_) {
        if (auto started = backend_->relaunch(parts_.args); !started) {
            std::fprintf(stderr, "Neustart fehlgeschlagen: %s\n", started.error().c_str());
            return 1;
        }
        return 0;
    }
    return exit_code_;
}

// The code is stored before quitting, so run returns it. The exit_requested event precedes
// quit_loop. Off the main thread, the quit is posted, and a refused post is ignored because the
// loop has then already ended. The captured shared pointer keeps the core alive until the task
// runs.
void AppCore::request_exit(int code) {
    exit_code_ = code;
    auto quit = [self = shared_from_this()] {
        if (self->on_run_event_) {
            AppHandle app = self->handle();
            self->on_run_event_(app, RunEvent::exit_requested);
        }
        self->backend_->quit_loop();
    };
    if (backend_->is_main_thread()) {
        quit();
    } else {
        (void)backend_->post(quit);
    }
}

// Forbidden on the main thread, because this thread then sleeps forever below and the loop could
// never finish. The flag makes run relaunch after its exit work. If the loop refuses the post,
// this thread does the clean-up and relaunch itself and ends the process.
void AppCore::restart() {
    if (backend_->is_main_thread()) {
        fatal("restart from the main thread");
    }
    restart_requested_ = true;
    exit_code_ = 0;
    // Posted to the main thread, where request_exit runs the quit inline.
    auto quit = [self = shared_from_this()] { self->request_exit(0); };
    if (!backend_->post(quit)) {
        cleanup();
        (void)backend_->relaunch(parts_.args);
        backend_->end_process(0);
    }
    // The process ends under this thread once the loop's exit work is done.
    while (true) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

void AppCore::cleanup() {
    // call_once makes only the first caller, from any thread, do the teardown. When run_and_wait
    // fails because the loop refused or dropped the task, the backend is cleaned up on the calling
    // thread.
    std::call_once(cleanup_once_, [this] {
        // What the backend shows belongs to the main thread: torn down there while the loop
        // runs (an update's install asks from its own thread), where it is asked once the loop
        // no longer runs anything.
        if (!run_and_wait([this] { backend_->cleanup(); })) {
            backend_->cleanup();
        }
    });
}

// Listeners run in registration order and share one event object, so one listener can prevent a
// close and later ones see that.
void AppCore::fire_window_event(const std::string& label, WindowEvent& event) {
    const Window window(shared_from_this(), label);
    for (const auto& listener : parts_.listeners) {
        listener(window, event);
    }
}

// True when some listener prevented the close.
bool AppCore::close_requested(const std::string& label) {
    WindowEvent event(WindowEvent::Kind::close_requested);
    fire_window_event(label, event);
    return event.close_prevented();
}

void AppCore::window_destroyed(const std::string& label) {
    // The destroyed event fires only when a record existed, so a second destruction of the same
    // label fires nothing.
    if (windows_.erase(label) > 0) {
        WindowEvent event(WindowEvent::Kind::destroyed);
        fire_window_event(label, event);
    }
}

bool AppCore::navigation_requested(const std::string& label, const url::Url& address) {
    const auto found = windows_.find(label);
    // Navigation is allowed when the window has no record or no handler.
    if (found == windows_.end() || !found->second.on_navigation) {
        return true;
    }
    return found->second.on_navigation(address);
}

void AppCore::new_window_requested(const std::string& label, const url::Url& address) {
    const auto found = windows_.find(label);
    if (found != windows_.end() && found->second.on_new_window) {
        found->second.on_new_window(address);
    }
}

std::optional<Credentials> AppCore::authentication_requested(const std::string& label,
                                                             const AuthRequest& request) {
    const auto found = windows_.find(label);
    // No credentials when the window has no record or no handler.
    if (found == windows_.end() || !found->second.on_authentication) {
        return std::nullopt;
    }
    return found->second.on_authentication(request);
}

LocalResponse AppCore::local_request(std::string_view path) {
    // Pages are served from the embedded assets, under the context's content security policy.
    return serve_local(context_.assets, context_.content_security_policy, path);
}

void AppCore::menu_item_selected(const std::string& id) {
    if (!tray_) {
        return;
    }
    // Every checkable item with that id toggles before the program's handler runs, so the handler
    // reads the new checked state.
    for (const MenuEntry& entry : tray_->menu.entries) {
        if (entry.item && entry.item->id() == id && entry.item->checkable()) {
            entry.item->toggle_checked();
        }
    }
    if (tray_->on_menu_event) {
        AppHandle app = handle();
        tray_->on_menu_event(app, id);
    }
}

void AppCore::quit_requested() {
    // Goes through request_exit, so the exit_requested run event fires and the exit code is 0.
    request_exit(0);
}

void AppCore::links_opened(const Json& payload) {
    AppHandle app = handle();
    for (const auto& plugin : parts_.plugins) {
        plugin->on_links_opened(app, payload);
    }
}

void AppCore::set_second_instance_handler(SecondInstanceHandler handler) {
    second_instance_handler_ = std::move(handler);
}

void AppCore::second_instance(std::vector<std::string> args, std::filesystem::path cwd) {
    // Without a handler, the arguments and folder are dropped.
    if (second_instance_handler_) {
        AppHandle app = handle();
        second_instance_handler_(app, std::move(args), std::move(cwd));
    }
}

void AppCore::page_message(const std::string& label, std::string_view page_address,
                           std::string_view request, std::function<void(std::string)> reply) {
    // A malformed request is answered with an error and never dispatched.
    auto call = parse_request(request);
    if (!call) {
        reply(reply_text(std::unexpected(call.error())));
        return;
    }
    // The window label and origin come from the message's source, never from the request text.
    call->window = label;
    call->origin = PageOrigin::of(page_address);
    dispatch(*call,
             [reply = std::move(reply)](const CommandReply& answer) { reply(reply_text(answer)); });
}

// The permission check comes first. Program commands go to the handler, whose empty answer means
// not found. Other names split at the first colon: "window:close" gives namespace "window" and
// operation "close". A name without a colon, "foo", gives "foo" for both, since npos + 1 wraps to
// 0. Built-ins are tried next, then the plugin named by the namespace, and otherwise the call is
// answered with not found.
void AppCore::dispatch(const CommandCall& call, Responder respond) {
    if (auto allowed = check_call(context_.permissions, call.name, call.window, call.origin);
        !allowed) {
        respond(std::unexpected(allowed.error()));
        return;
    }
    AppHandle app = handle();
    if (is_program_command(call.name)) {
        std::optional<CommandReply> answer =
            parts_.handler ? parts_.handler(app, call) : std::nullopt;
        respond(answer ? std::move(*answer)
                       : CommandReply(std::unexpected(not_found_text(call.name))));
        return;
    }
    const std::string_view name = call.name;
    const std::size_t colon = name.find(':');
    const std::string_view name_space = name.substr(0, colon);
    const std::string_view operation = name.substr(colon + 1);
    if (call_builtin(call, name_space, operation, respond)) {
        return;
    }
    if (Plugin* plugin = find_plugin(name_space);
        plugin != nullptr && plugin->call(app, operation, call, respond)) {
        return;
    }
    respond(std::unexpected(not_found_text(call.name)));
}

bool AppCore::call_builtin(const CommandCall& call, std::string_view name_space,
                           std::string_view operation, Responder& respond) {
    // Success is answered with null; returning true tells dispatch the call was handled.
    const auto done = [&](Result<void> result) {
        respond(result ? CommandReply(Json(nullptr))
                       : CommandReply(std::unexpected(result.error())));
        return true;
    };
    if (name_space == "app") {
        if (operation == "name") {
            respond(Json(context_.package.name));
            return true;
        }
        if (operation == "version") {
            respond(Json(context_.package.version));
            return true;
        }
        return false;
    }
    if (name_space == "event") {
        // Any other operation in this namespace falls through to a plugin named "event".
        if (operation != "listen" && operation != "unlisten") {
            return false;
        }
        auto event = call.required_text("event");
        if (!event) {
            respond(std::unexpected(event.error()));
            return true;
        }
        const auto record = windows_.find(call.window);
        // A window without a record is answered with the backend's missing-window error.
        if (record == windows_.end()) {
            return done(fail(Backend::missing_window(call.window)));
        }
        if (operation == "unlisten") {
            record->second.events.erase(*event);
            return done({});
        }
        record->second.events.insert(*event);
        // Extracting removes the kept payload, so it is delivered at most once.
        auto kept = record->second.kept.extract(*event);
        done({});
        // After the answer, so that the page's handler is in place when the event arrives.
        if (!kept.empty()) {
            (void)backend_->deliver_event(call.window, *event, kept.mapped());
        }
        return true;
    }
    if (name_space != "window") {
        return false;
    }
    const std::string& label = call.window;
    if (operation == "close") {
        // The close goes through the listeners; a prevented close is still answered with success.
        if (!close_requested(label)) {
            return done(backend_->destroy_window(label));
        }
        return done({});
    }
    if (operation == "hide") {
        return done(backend_->hide(label));
    }
    if (operation == "show") {
        return done(backend_->show(label));
    }
    if (operation == "minimize") {
        return done(backend_->minimize(label));
    }
    // Both names do the same thing.
    if (operation == "toggle_maximize" || operation == "internal_toggle_maximize") {
        return done(backend_->toggle_maximize(label));
    }
    if (operation == "start_dragging") {
        return done(backend_->start_dragging(label));
    }
    if (operation == "is_maximized") {
        auto maximized = backend_->is_maximized(label);
        respond(maximized ? CommandReply(Json(*maximized))
                          : CommandReply(std::unexpected(maximized.error())));
        return true;
    }
    // Unknown window operations fall through to a plugin named "window", if one is registered.
    return false;
}

}  // namespace korvane::framework
