#pragma once
// The program's compiled configuration as the framework reads it.

#include <string_view>

#include "framework/app_context.hpp"
#include "framework/embedded_assets.hpp"

namespace korvane {

inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline'";
inline constexpr std::string_view DEEP_LINK_SCHEME = "korvane";

// Identity, security policy, the local page's files, the default window icon, the permission
// table, the opener's scope and the settings of the deep-link and updater plugins.
framework::AppContext build_app_context(framework::EmbeddedAssets assets);

}  // namespace korvane
