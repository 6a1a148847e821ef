#include "platform/autostart.hpp"

#include <fmt/format.h>

#include "platform/executable.hpp"
#include "platform/files.hpp"
#include "platform/posix/xdg.hpp"

namespace korvane {
namespace {

Result<std::filesystem::path> entry_path(const DesktopApp& app) {
    auto config = xdg_config_home();
    if (!config) {
        return config;
    }
    return *config / "autostart" / (app.identifier + ".desktop");
}

}  // namespace

Result<bool> autostart_enabled(const DesktopApp& app) {
    auto path = entry_path(app);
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

Result<void> enable_autostart(const DesktopApp& app) {
    auto path = entry_path(app);
    if (!path) {
        return std::unexpected(path.error());
    }
    auto executable = current_executable();
    if (!executable) {
        return std::unexpected(executable.error());
    }
    auto icon = desktop_icon_line(app.identifier, app.icon_png);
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
                                              app.name, desktop_exec_argument(*executable), *icon));
}

Result<void> disable_autostart(const DesktopApp& app) {
    auto path = entry_path(app);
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

}  // namespace korvane
