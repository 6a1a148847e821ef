#include "platform/posix/xdg.hpp"

#include <fmt/format.h>

#include "platform/env.hpp"
#include "platform/files.hpp"

namespace korvane {
namespace {

Result<std::filesystem::path> base_dir(std::string_view variable, std::string_view fallback) {
    if (auto value = env_var(variable); value && std::filesystem::path(*value).is_absolute()) {
        return std::filesystem::path(*value);
    }
    auto home = env_var("HOME");
    if (!home || home->empty()) {
        return fail(fmt::format("{} und HOME sind nicht gesetzt", variable));
    }
    return std::filesystem::path(*home) / fallback;
}

}  // namespace

Result<std::filesystem::path> xdg_config_home() {
    return base_dir("XDG_CONFIG_HOME", ".config");
}

Result<std::filesystem::path> xdg_data_home() {
    return base_dir("XDG_DATA_HOME", ".local/share");
}

std::string desktop_exec_argument(const std::filesystem::path& executable) {
    // Inside the quotes, ", `, $ and \ are escaped with a backslash; the value of the key then
    // escapes every backslash once more.
    std::string quoted = "\"";
    for (const char c : executable.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += "\\\\";
        }
        if (c == '\\') {
            quoted += "\\\\";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

Result<std::string> desktop_icon_line(std::string_view name, std::span<const std::uint8_t> png) {
    if (png.empty()) {
        return std::string();
    }
    auto data = xdg_data_home();
    if (!data) {
        return std::unexpected(data.error());
    }
    const auto path =
        *data / "icons" / "hicolor" / "128x128" / "apps" / fmt::format("{}.png", name);
    if (auto written =
            write_user_file(path, {reinterpret_cast<const char*>(png.data()), png.size()});
        !written) {
        return std::unexpected(written.error());
    }
    return fmt::format("Icon={}\n", name);
}

}  // namespace korvane
