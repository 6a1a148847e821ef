/*
 * Assembles the framework's AppContext from compiled-in constants: identity strings, the content
 * security policy, the page assets passed in, the default window icon, the desktop PNG bytes, the
 * permission table, the opener scope and per-plugin settings. The icon is decoded before anything
 * else is built. Plugin settings start as an empty JSON object and are filled in once the context
 * exists.
 */
#include "config/app_context.hpp"

#include "config/app_icons.hpp"
#include "config/build_settings.hpp"
#include "config/identity.hpp"
#include "config/permissions.hpp"
#include "config/update_endpoint.hpp"
#include "platform/fatal.hpp"

namespace korvane {

// clang-tidy 16 does not see the move into the designated initializer below.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
framework::AppContext build_app_context(framework::EmbeddedAssets assets) {
    // The default window icon is the first image of the Windows icon file.
    auto icon = framework::Image::from_ico(APP_ICON_ICO);
    // A decode failure names the icon file and the script that generates it, so the message points
    // at what to regenerate.
    if (!icon) {
        fatal("icons/icon.ico (tools/make-icons.mjs): " + icon.error());
    }
    // C++ requires designated initializers to follow the members' declaration order, so these
    // designators must keep that order.
    framework::AppContext context{
        .package = {.name = std::string(PRODUCT_NAME),
                    .version = std::string(APP_VERSION),
                    .identifier = std::string(APP_IDENTIFIER),
                    .description = std::string(PACKAGE_DESCRIPTION)},
        .content_security_policy = std::string(CONTENT_SECURITY_POLICY),
        .assets = std::move(assets),
        .default_window_icon = std::move(*icon),
        .desktop_icon_png = {DESKTOP_ICON_PNG.begin(), DESKTOP_ICON_PNG.end()},
        .permissions = permission_table(),
        .opener_scope = opener_url_scope(),
        .plugin_settings = framework::Json::object(),
    };
    // The scheme is nested under desktop.schemes in the deep-link plugin's settings.
    context.plugin_settings["deep-link"] = {{"desktop", {{"schemes", {DEEP_LINK_SCHEME}}}}};
    context.plugin_settings["updater"] = {{"endpoints", {UPDATE_ENDPOINT}},
                                          {"pubkey", UPDATE_PUBLIC_KEY}};
    return context;
}

}  // namespace korvane
