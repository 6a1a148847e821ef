#include "framework/window.hpp"

#include "framework/app_core.hpp"

namespace korvane::framework {
namespace {

// Runs a backend operation of the window on the main thread and gives its result.
template <class T, class Operation>
Result<T> on_main(const std::shared_ptr<AppCore>& core, Operation operation) {
    std::optional<Result<T>> out;
    if (auto ran = core->run_and_wait([&] { out.emplace(operation(core->backend())); }); !ran) {
        return std::unexpected(ran.error());
    }
    return std::move(*out);
}

}  // namespace

Result<void> Window::hide() const {
    return on_main<void>(core_, [&](Backend& backend) { return backend.hide(label_); });
}

Result<void> Window::show() const {
    return on_main<void>(core_, [&](Backend& backend) { return backend.show(label_); });
}

Result<void> Window::unminimize() const {
    return on_main<void>(core_, [&](Backend& backend) { return backend.unminimize(label_); });
}

Result<void> Window::set_focus() const {
    return on_main<void>(core_, [&](Backend& backend) { return backend.set_focus(label_); });
}

Result<void> Window::destroy() const {
    return on_main<void>(core_, [&](Backend& backend) { return backend.destroy_window(label_); });
}

Result<std::string> Window::url() const {
    return on_main<std::string>(core_,
                                [&](Backend& backend) { return backend.current_url(label_); });
}

Result<void> Window::navigate(const url::Url& address) const {
    return on_main<void>(core_,
                         [&](Backend& backend) { return backend.navigate(label_, address); });
}

Result<WindowGeometry> Window::geometry() const {
    return on_main<WindowGeometry>(core_,
                                   [&](Backend& backend) { return backend.geometry(label_); });
}

Result<void> Window::on_authentication(AuthHandler handler) const {
    return on_main<void>(core_, [&](Backend& /*backend*/) {
        return core_->set_auth_handler(label_, std::move(handler));
    });
}

}  // namespace korvane::framework
