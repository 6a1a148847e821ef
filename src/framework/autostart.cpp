#include "framework/autostart.hpp"

#include <fmt/format.h>

#include "framework/app_handle.hpp"
#include "framework/xdg.hpp"
#include "platform/executable.hpp"

namespace korvane::framework {

Result<void> AutostartPlugin::initialize(AppHandle& app, const Json& /*settings*/) {
    identifier_ = app.package_info().identifier;
    name_ = app.package_info().name;
    icon_png_ = app.context().desktop_icon_png;
    return {};
}

bool AutostartPlugin::call(AppHandle& /*app*/, std::string_view operation,
                           const CommandCall& /*call*/, Responder& respond) {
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
        return false;
    }
    return true;
}

Result<std::filesystem::path> AutostartPlugin::entry_path() const {
    auto config = xdg_config_home();
    if (!config) {
        return config;
    }
    return *config / "autostart" / (identifier_ + ".desktop");
}

Result<bool> AutostartPlugin::is_enabled() const {
    auto path = entry_path();
    if (!path) {
        return std::unexpected(path.error());
    }
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(*path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return fail(fmt::format("{}: {}", path->string(), error.message()));
    }
    return exists;
}

Result<void> AutostartPlugin::enable() const {
    auto path = entry_path();
    if (!path) {
        return std::unexpected(path.error());
    }
    auto executable = current_executable();
    if (!executable) {
        return std::unexpected(executable.error());
    }
    auto icon = desktop_icon_line(identifier_, icon_png_);
    if (!icon) {
        return std::unexpected(icon.error());
    }
    return write_user_file(*path, fmt::format("[Desktop Entry]\n"
                                              "Type=Application\n"
                                              "Name={}\n"
                                              "Exec={}\n"
                                              "{}"
                                              "Terminal=false\n"
                                              "X-GNOME-Autostart-enabled=true\n",
                                              name_, desktop_exec_argument(*executable), *icon));
}

Result<void> AutostartPlugin::disable() const {
    auto path = entry_path();
    if (!path) {
        return std::unexpected(path.error());
    }
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error) {
        return fail(fmt::format("{}: {}", path->string(), error.message()));
    }
    return {};
}

}  // namespace korvane::framework
