#include "framework/deep_link.hpp"

#include <fmt/format.h>

#include <sstream>

#include "framework/app_handle.hpp"
#include "framework/xdg.hpp"
#include "platform/executable.hpp"
#include "platform/files.hpp"

namespace korvane::framework {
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

Result<void> DeepLinkPlugin::initialize(AppHandle& app, const Json& settings) {
    identifier_ = app.package_info().identifier;
    name_ = app.package_info().name;
    icon_png_ = app.context().desktop_icon_png;
    args_ = app.args();
    const auto desktop = settings.find("desktop");
    if (desktop != settings.end() && desktop->is_object()) {
        const auto schemes = desktop->find("schemes");
        if (schemes != desktop->end() && schemes->is_array()) {
            for (const Json& scheme : *schemes) {
                if (!scheme.is_string()) {
                    return fail("deep-link: ein Schema ist kein Text");
                }
                schemes_.push_back(scheme.get<std::string>());
            }
        }
    }
    return {};
}

bool DeepLinkPlugin::call(AppHandle& /*app*/, std::string_view operation,
                          const CommandCall& /*call*/, Responder& respond) {
    if (operation != "get_current") {
        return false;
    }
    auto links = current();
    if (!links) {
        respond(std::unexpected(links.error()));
        return true;
    }
    Json answer(nullptr);
    if (*links) {
        answer = Json::array();
        for (const url::Url& link : **links) {
            answer.push_back(std::string(link.href()));
        }
    }
    respond(std::move(answer));
    return true;
}

Result<void> DeepLinkPlugin::register_scheme(std::string_view scheme) const {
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
    auto icon = desktop_icon_line(identifier_, icon_png_);
    if (!icon) {
        return std::unexpected(icon.error());
    }
    const std::string entry_name = fmt::format("{}-{}-handler.desktop", identifier_, scheme);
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
                                        name_, desktop_exec_argument(*executable), *icon, mime));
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

Result<std::optional<std::vector<url::Url>>> DeepLinkPlugin::current() const {
    std::vector<url::Url> links;
    for (std::size_t i = 1; i < args_.size(); ++i) {
        for (const std::string& scheme : schemes_) {
            if (args_[i].starts_with(scheme + ":")) {
                if (auto link = url::parse(args_[i])) {
                    links.push_back(std::move(*link));
                }
                break;
            }
        }
    }
    if (links.empty()) {
        return std::optional<std::vector<url::Url>>();
    }
    return std::optional<std::vector<url::Url>>(std::move(links));
}

void DeepLinkPlugin::on_open_urls(DeepLinkListener listener) {
    listeners_.push_back(std::move(listener));
}

void DeepLinkPlugin::deliver(const Json& payload) const {
    for (const auto& listener : listeners_) {
        listener(payload);
    }
}

}  // namespace korvane::framework
