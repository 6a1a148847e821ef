// The program's compiled configuration as the framework gets it: the icons and the updater's
// endpoint of the default build.

#include "config/app_context.hpp"

#include <gtest/gtest.h>

#include "config/local_page.hpp"
#include "framework/image.hpp"
#include "support/temp_dir.hpp"

namespace korvane::framework {
namespace {

std::vector<std::uint8_t> icon_file(const std::string& name) {
    const std::string text =
        testing::read_text(std::filesystem::path(KORVANE_SOURCE_DIR) / "icons" / name);
    return {text.begin(), text.end()};
}

TEST(AppContext, TheDefaultWindowIconIsTheFirstImageOfTheWindowsIcon) {
    const AppContext context = build_app_context(local_page_assets());
    ASSERT_TRUE(context.default_window_icon.has_value());
    EXPECT_EQ(context.default_window_icon->width(), 32U);
    EXPECT_EQ(context.default_window_icon->height(), 32U);
    EXPECT_EQ(context.default_window_icon->rgba().size(), 4096U);
    // icon.ico's first entry: 32 x 32, its PNG at the offset the entry names.
    const auto ico = icon_file("icon.ico");
    ASSERT_GE(ico.size(), 22U);
    EXPECT_EQ(ico[6], 32);
    const std::size_t size = ico[14] | ico[15] << 8 | ico[16] << 16 | ico[17] << 24;
    const std::size_t offset = ico[18] | ico[19] << 8 | ico[20] << 16 | ico[21] << 24;
    ASSERT_LE(offset + size, ico.size());
    EXPECT_EQ(*context.default_window_icon, *Image::from_png(std::span(ico).subspan(offset, size)));
    EXPECT_EQ(context.desktop_icon_png, icon_file("128x128.png"));
}

TEST(AppContext, TheUpdaterAsksTheServicesEndpointWithItsPlaceholders) {
    const AppContext context = build_app_context(local_page_assets());
    EXPECT_EQ(
        context.plugin_settings.at("updater").at("endpoints"),
        Json::array(
            {"https://korvane.com/api/desktop/update/{{target}}/{{arch}}/{{current_version}}"}));
}

}  // namespace
}  // namespace korvane::framework
