// Images: the program's own icons decode, broken data does not.

#include "framework/image.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace korvane::framework {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(Image, TheIconsDecodeToTheirSizes) {
    for (const auto& [name, size] : {std::pair{"tray.png", 64u}, std::pair{"32x32.png", 32u}}) {
        const auto png = bytes_of(
            testing::read_text(std::filesystem::path(KORVANE_SOURCE_DIR) / "icons" / name));
        auto image = Image::from_png(png);
        ASSERT_TRUE(image) << name << ": " << image.error();
        EXPECT_EQ(image->width(), size);
        EXPECT_EQ(image->height(), size);
        EXPECT_EQ(image->rgba().size(), size * size * 4);
        // The corner lies outside the rounded square: transparent.
        EXPECT_EQ(image->rgba()[3], 0);
    }
}

TEST(Image, BrokenDataIsAnError) {
    auto png = bytes_of(
        testing::read_text(std::filesystem::path(KORVANE_SOURCE_DIR) / "icons" / "tray.png"));
    png.resize(png.size() / 2);
    EXPECT_FALSE(Image::from_png(png));
    EXPECT_FALSE(Image::from_png(bytes_of("not a png")));
    EXPECT_FALSE(Image::from_rgba(2, 2, std::vector<std::uint8_t>(15)));
    EXPECT_TRUE(Image::from_rgba(2, 2, std::vector<std::uint8_t>(16)));
}

}  // namespace
}  // namespace korvane::framework
