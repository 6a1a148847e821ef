/*
 * Forwards each handle call to the shared AppCore. Calls that touch the window records or the tray
 * go through run_and_wait, so they run on the main thread where those records live while the
 * calling thread waits for the outcome; emit posts instead and returns at once. Such calls carry
 * two results: whether the task reached the main thread, and what the operation itself gave.
 */
#include "framework/app_handle.hpp"

#include "framework/app_core.hpp"

namespace korvane::framework {

bool AppHandle::put_state(std::type_index type, std::shared_ptr<void> value) const {
    return core_->put_state(type, std::move(value));
}

std::shared_ptr<void> AppHandle::find_state(std::type_index type) const {
    return core_->find_state(type);
}

bool AppHandle::is_main_thread() const {
    return core_->backend().is_main_thread();
}

Result<void> AppHandle::post_to_main(std::function<void()> task) const {
    return core_->post(std::move(task));
}

Result<void> AppHandle::run_and_wait(std::function<void()> task) const {
    return core_->run_and_wait(std::move(task));
}

std::optional<Window> AppHandle::get_window(std::string_view label) const {
    // The label is copied because has_window takes a std::string, and the lambda captures it by
    // reference; run_and_wait waits for the lambda, so the reference is still valid when it runs.
    const std::string name(label);
    bool exists = false;
    auto found = core_->run_and_wait([&] { exists = core_->has_window(name); });
    // A loop that has ended gives nullopt just as an unknown label does.
    if (!found || !exists) {
        return std::nullopt;
    }
    return Window(core_, name);
}

Result<Window> AppHandle::create_window(WindowSettings settings) const {
    Result<void> made;
    // An error from ran means the task never ran, so made is still empty and must not be read.
    if (auto ran = core_->run_and_wait([&] { made = core_->create_window(settings); }); !ran) {
        return std::unexpected(ran.error());
    }
    if (!made) {
        return std::unexpected(made.error());
    }
    // The label comes from the settings because the backend refused the call if it was taken.
    return Window(core_, settings.label);
}

Result<void> AppHandle::create_tray(TrayIconSettings settings) const {
    Result<void> made;
    if (auto ran = core_->run_and_wait([&] { made = core_->create_tray(std::move(settings)); });
        !ran) {
        return ran;
    }
    return made;
}

Result<void> AppHandle::emit(std::string_view event, Json payload) const {
    // The event and payload are moved into the task because it runs later, after emit has
    // returned; only the post's failure reaches the caller.
    return core_->post([core = core_, event = std::string(event), payload = std::move(payload)] {
        core->emit_on_main(event, payload);
    });
}

const AppContext& AppHandle::context() const {
    return core_->context();
}

Result<std::filesystem::path> AppHandle::resource_dir() const {
    return core_->resource_dir();
}

const std::vector<std::string>& AppHandle::args() const {
    return core_->args();
}

Plugin* AppHandle::find_plugin(std::string_view name) const {
    return core_->find_plugin(name);
}

void AppHandle::exit(int code) const {
    core_->request_exit(code);
}

void AppHandle::restart() const {
    core_->restart();
}

void AppHandle::cleanup() const {
    core_->cleanup();
}

void AppHandle::end_process(int code) const {
    core_->backend().end_process(code);
}

}  // namespace korvane::framework
