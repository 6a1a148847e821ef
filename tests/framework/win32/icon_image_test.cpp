// Icons from the framework's images: the icon has the image's size and, pixel for pixel, its
// colours and alpha in the system's byte order.

#include "framework/win32/icon_image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvane::framework::win32 {
namespace {

// The colour bitmap of the icon, top row first, as blue, green, red, alpha.
std::vector<std::uint8_t> icon_pixels(HICON icon, LONG& width, LONG& height) {
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    width = bitmap.bmWidth;
    height = bitmap.bmHeight;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(height), pixels.data(), &format,
                        DIB_RGB_COLORS),
              height);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels;
}

TEST(IconImage, KeepsTheImagesSizeColoursAndAlpha) {
    // Not square, every channel different, alpha neither 0 nor 255 in places: a swapped side,
    // channel or premultiplied colour shows.
    const std::vector<std::uint8_t> rgba = {
        0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x40,
        0x10, 0x20, 0x30, 0xFF, 0xC0, 0xB0, 0xA0, 0x20, 0x00, 0x00, 0x00, 0x00,
    };
    auto image = Image::from_rgba(3, 2, rgba);
    ASSERT_TRUE(image) << image.error();
    auto icon = make_icon(*image);
    ASSERT_TRUE(icon) << icon.error();

    LONG width = 0;
    LONG height = 0;
    const auto pixels = icon_pixels(icon->get(), width, height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    std::vector<std::uint8_t> expected;
    for (std::size_t at = 0; at < rgba.size(); at += 4) {
        expected.insert(expected.end(), {rgba[at + 2], rgba[at + 1], rgba[at], rgba[at + 3]});
    }
    EXPECT_EQ(pixels, expected);
}

}  // namespace
}  // namespace korvane::framework::win32
