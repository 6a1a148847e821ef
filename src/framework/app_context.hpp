#pragma once
// What the framework reads from the program's compiled configuration while it assembles the
// application and for the whole run: identity, the security policy and files of the local
// page, the default window icon, the icon the desktop entries name, the permission table, the
// opener's scope and the plugins' settings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/embedded_assets.hpp"
#include "framework/image.hpp"
#include "framework/json.hpp"
#include "framework/permissions.hpp"

namespace korvane::framework {

struct PackageInfo {
    std::string name;
    std::string version;
    std::string identifier;  // names the per-user data folder ("com.example.app")
    std::string description;
};

struct AppContext {
    PackageInfo package;
    std::string content_security_policy;
    EmbeddedAssets assets;
    std::optional<Image> default_window_icon;
    // The program's icon as a 128 x 128 PNG file, which the start-at-login and URL-scheme
    // entries name; empty for a program without one.
    std::vector<std::uint8_t> desktop_icon_png;
    PermissionTable permissions;
    // Glob patterns of the addresses a page may ask the opener to open.
    std::vector<std::string> opener_scope;
    // One object keyed by plugin name; each plugin reads its own entry when it starts.
    Json plugin_settings = Json::object();
};

}  // namespace korvane::framework
