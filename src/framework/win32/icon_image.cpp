#include "framework/win32/icon_image.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <vector>

#include "platform/sys_error.hpp"

namespace korvane::framework::win32 {
namespace {

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

std::string failure() {
    return fmt::format("Symbolbild nicht erstellt: {}", SysError::last().text());
}

}  // namespace

Result<IconHandle> make_icon(const Image& image) {
    const auto width = static_cast<LONG>(image.width());
    const auto height = static_cast<LONG>(image.height());
    // A top-down 32-bit DIB in the system's byte order (blue, green, red, alpha), not
    // premultiplied: what CreateIconIndirect takes as an icon with an alpha channel.
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = width;
    header.bV5Height = -height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const BitmapHandle colour(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header),
                                               DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour) {
        return fail(failure());
    }
    const std::vector<std::uint8_t>& rgba = image.rgba();
    auto* bgra = static_cast<std::uint8_t*>(bits);
    for (std::size_t at = 0; at < rgba.size(); at += 4) {
        bgra[at] = rgba[at + 2];
        bgra[at + 1] = rgba[at + 1];
        bgra[at + 2] = rgba[at];
        bgra[at + 3] = rgba[at + 3];
    }
    // The mask is required but unused where the colours carry alpha; all clear. Its rows are
    // whole 16-bit words.
    const std::vector<std::uint8_t> clear(
        static_cast<std::size_t>((width + 15) / 16 * 2) * static_cast<std::size_t>(height), 0);
    const BitmapHandle mask(CreateBitmap(width, height, 1, 1, clear.data()));
    if (!mask) {
        return fail(failure());
    }
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    // The icon keeps copies of both bitmaps.
    IconHandle icon(CreateIconIndirect(&info));
    if (!icon) {
        return fail(failure());
    }
    return icon;
}

}  // namespace korvane::framework::win32
