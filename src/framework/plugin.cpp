#include "framework/plugin.hpp"

namespace korvane::framework {

Result<void> Plugin::initialize(AppHandle& /*app*/, const Json& /*settings*/) {
    return {};
}

void Plugin::on_exit(AppHandle& /*app*/) {}

std::optional<WindowGeometry> Plugin::initial_geometry(const std::string& /*label*/) {
    return std::nullopt;
}

void Plugin::on_window_created(AppHandle& /*app*/, const Window& /*window*/) {}

void Plugin::on_links_opened(AppHandle& /*app*/, const Json& /*payload*/) {}

std::string_view Plugin::page_script() const {
    return {};
}

bool Plugin::call(AppHandle& /*app*/, std::string_view /*operation*/, const CommandCall& /*call*/,
                  Responder& /*respond*/) {
    return false;
}

}  // namespace korvane::framework
