/*
 * The plugin records the program's desktop identity once, during initialize, and each of enable,
 * disable and is_enabled hands it to the platform's autostart functions. call maps the page's
 * operations onto these three.
 */
#include "framework/autostart.hpp"

#include "framework/app_handle.hpp"
#include "platform/autostart.hpp"

namespace korvane::framework {

Result<void> AutostartPlugin::initialize(AppHandle& app, const Json& /*settings*/) {
    desktop_ = app.desktop_app();
    return {};
}

bool AutostartPlugin::call(AppHandle& /*app*/, std::string_view operation,
                           const CommandCall& /*call*/, Responder& respond) {
    // Success replies with JSON null; a failure passes the platform's error on unchanged.
    const auto answer = [&](Result<void> done) {
        respond(done ? CommandReply(Json(nullptr)) : CommandReply(std::unexpected(done.error())));
    };
    if (operation == "enable") {
        answer(enable());
    } else if (operation == "disable") {
        answer(disable());
    } else if (operation == "is_enabled") {
        auto enabled = is_enabled();
        respond(enabled ? CommandReply(Json(*enabled))
                        : CommandReply(std::unexpected(enabled.error())));
    } else {
        // An unknown operation gets no reply; true means respond was called.
        return false;
    }
    return true;
}

Result<bool> AutostartPlugin::is_enabled() const {
    return autostart_enabled(desktop_);
}

Result<void> AutostartPlugin::enable() const {
    return enable_autostart(desktop_);
}

Result<void> AutostartPlugin::disable() const {
    return disable_autostart(desktop_);
}

}  // namespace korvane::framework
