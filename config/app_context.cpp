#include "config/app_context.hpp"

#include "config/build_settings.hpp"
#include "config/identity.hpp"
#include "config/permissions.hpp"
#include "config/window_icon.hpp"
#include "platform/fatal.hpp"

namespace korvane {

framework::AppContext build_app_context(framework::EmbeddedAssets assets) {
    auto icon = framework::Image::from_png(DEFAULT_WINDOW_ICON_PNG);
    if (!icon) {
        fatal("icons/32x32.png (scripts/make-tray-icon.mjs)");
    }
    framework::AppContext context{
        .package = {.name = std::string(PRODUCT_NAME),
                    .version = std::string(APP_VERSION),
                    .identifier = std::string(APP_IDENTIFIER),
                    .description = std::string(PACKAGE_DESCRIPTION)},
        .content_security_policy = std::string(CONTENT_SECURITY_POLICY),
        .assets = std::move(assets),
        .default_window_icon = std::move(*icon),
        .permissions = permission_table(),
        .opener_scope = opener_url_scope(),
        .plugin_settings = framework::Json::object(),
    };
    context.plugin_settings["deep-link"] = {{"desktop", {{"schemes", {DEEP_LINK_SCHEME}}}}};
    context.plugin_settings["updater"] = {{"endpoints", {UPDATE_ENDPOINT}},
                                          {"pubkey", UPDATE_PUBLIC_KEY}};
    return context;
}

}  // namespace korvane
