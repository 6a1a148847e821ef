#include "platform/url_scheme.hpp"

#include <fmt/format.h>

#include <sstream>

#include "platform/executable.hpp"
#include "platform/files.hpp"
#include "platform/posix/xdg.hpp"

namespace korvane {
namespace {

// mimeapps.list with KEY=VALUE set in [Default Applications], everything else kept.
std::string with_default_application(const std::string& text, const std::string& key,
                                     const std::string& value) {
    const std::string section = "[Default Applications]";
    const std::string prefix = key + "=";
    const std::string entry = prefix + value + "\n";
    std::istringstream in(text);
    std::string out;
    std::string line;
    bool in_section = false;
    bool written = false;
    while (std::getline(in, line)) {
        if (line.starts_with('[')) {
            if (in_section && !written) {
                out += entry;
                written = true;
            }
            in_section = line == section;
        } else if (in_section && line.starts_with(prefix)) {
            if (!written) {
                out += entry;
                written = true;
            }
            continue;
        }
        out += line;
        out += '\n';
    }
    if (!written) {
        if (!in_section) {
            out += section + "\n";
        }
        out += entry;
    }
    return out;
}

}  // namespace

Result<void> register_url_scheme(const DesktopApp& app, std::string_view scheme) {
    auto data = xdg_data_home();
    auto config = xdg_config_home();
    auto executable = current_executable();
    for (const auto* failed : {&data, &config}) {
        if (!*failed) {
            return std::unexpected(failed->error());
        }
    }
    if (!executable) {
        return std::unexpected(executable.error());
    }
    auto icon = desktop_icon_line(app.identifier, app.icon_png);
    if (!icon) {
        return std::unexpected(icon.error());
    }
    const std::string entry_name = fmt::format("{}-{}-handler.desktop", app.identifier, scheme);
    const std::string mime = fmt::format("x-scheme-handler/{}", scheme);
    if (auto written =
            write_user_file(*data / "applications" / entry_name,
                            fmt::format("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name={}\n"
                                        "Exec={} %u\n"
                                        "{}"
                                        "MimeType={};\n"
                                        "NoDisplay=true\n"
                                        "Terminal=false\n",
                                        app.name, desktop_exec_argument(*executable), *icon, mime));
        !written) {
        return written;
    }
    const std::filesystem::path list = *config / "mimeapps.list";
    std::string text;
    if (std::filesystem::exists(list)) {
        auto old = read_file(list);
        if (!old) {
            return fail(fmt::format("{}: {}", list.string(), old.error().text()));
        }
        text = std::move(*old);
    }
    return write_user_file(list, with_default_application(text, mime, entry_name));
}

}  // namespace korvane
