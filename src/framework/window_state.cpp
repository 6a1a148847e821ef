#include "framework/window_state.hpp"

#include <cstdio>

#include "framework/app_handle.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"

namespace korvane::framework {
namespace {

std::optional<WindowGeometry> geometry_of(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    WindowGeometry out;
    try {
        out.x = value.at("x").get<std::int32_t>();
        out.y = value.at("y").get<std::int32_t>();
        out.width = value.at("width").get<std::uint32_t>();
        out.height = value.at("height").get<std::uint32_t>();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (out.width == 0 || out.height == 0) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

Result<void> WindowStatePlugin::initialize(AppHandle& app, const Json& /*settings*/) {
    auto config = user_config_dir();
    if (!config) {
        return {};  // nothing to restore, nowhere to save: windows keep their settings
    }
    file_ = *config / app.package_info().identifier / ".window-state.json";
    auto text = read_file(file_);
    if (!text) {
        return {};
    }
    const Json stored = Json::parse(*text, nullptr, false);
    if (!stored.is_object()) {
        return {};
    }
    for (const auto& [label, value] : stored.items()) {
        if (auto geometry = geometry_of(value)) {
            saved_[label] = *geometry;
        }
    }
    return {};
}

std::optional<WindowGeometry> WindowStatePlugin::initial_geometry(const std::string& label) {
    if (denied_.contains(label)) {
        return std::nullopt;
    }
    const auto found = saved_.find(label);
    return found == saved_.end() ? std::nullopt : std::optional(found->second);
}

void WindowStatePlugin::on_window_created(AppHandle& /*app*/, const Window& window) {
    if (!denied_.contains(window.label())) {
        tracked_.insert(window.label());
    }
}

void WindowStatePlugin::on_exit(AppHandle& app) {
    if (file_.empty()) {
        return;
    }
    for (const std::string& label : tracked_) {
        if (auto window = app.get_window(label)) {
            if (auto geometry = window->geometry()) {
                saved_[label] = *geometry;
            }
        }
    }
    Json out = Json::object();
    for (const auto& [label, geometry] : saved_) {
        out[label] = {{"x", geometry.x},
                      {"y", geometry.y},
                      {"width", geometry.width},
                      {"height", geometry.height}};
    }
    if (auto written = write_user_file(file_, out.dump()); !written) {
        std::fprintf(stderr, "window-state: %s\n", written.error().c_str());
    }
}

}  // namespace korvane::framework
