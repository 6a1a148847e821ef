/*
 * Builds Image values from raw RGBA bytes or from an icon file, reporting problems as failed
 * Results. The icon path reads the directory and its first entry, bounds-checks that entry's data,
 * requires it to begin with the PNG signature, decodes it with from_png, and then compares the
 * decoded size with the entry's.
 */
#include "framework/image.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace korvane::framework {

Result<Image> Image::from_rgba(std::uint32_t width, std::uint32_t height,
                               std::vector<std::uint8_t> rgba) {
    // For example, 2x3 pixels need exactly 24 bytes.
    if (width == 0 || height == 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        return fail(
            fmt::format("Bild {}x{} passt nicht zu {} Bytes RGBA", width, height, rgba.size()));
    }
    return Image(width, height, std::move(rgba));
}

Result<Image> Image::from_ico(std::span<const std::uint8_t> ico) {
    // ICONDIR: reserved (0), type (1 for icons), image count; then 16-byte entries. The first
    // entry: width and height (0 means 256), ..., size and offset of the image's data.
    constexpr std::size_t DIRECTORY = 6;
    constexpr std::size_t ENTRY = 16;
    // Little-endian reads. The size check below runs before any entry field is read, so every
    // index stays within the first 22 bytes.
    const auto u16 = [&](std::size_t at) { return ico[at] | ico[at + 1] << 8; };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    };
    if (ico.size() < DIRECTORY + ENTRY || u16(0) != 0 || u16(2) != 1 || u16(4) == 0) {
        return fail("ICO: kein Icon-Verzeichnis");
    }
    const std::uint32_t width = ico[DIRECTORY] == 0 ? 256 : ico[DIRECTORY];
    const std::uint32_t height = ico[DIRECTORY + 1] == 0 ? 256 : ico[DIRECTORY + 1];
    const std::size_t size = u32(DIRECTORY + 8);
    const std::size_t offset = u32(DIRECTORY + 12);
    // Written so offset plus size cannot overflow: in a 100-byte file, offset 90 with size 20
    // fails because 20 > 10.
    if (offset > ico.size() || size > ico.size() - offset) {
        return fail("ICO: das erste Bild liegt ausserhalb der Datei");
    }
    const auto data = ico.subspan(offset, size);
    constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE{137, 80, 78, 71, 13, 10, 26, 10};
    if (data.size() < PNG_SIGNATURE.size() ||
        !std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), data.begin())) {
        return fail("ICO: das erste Bild ist kein PNG");
    }
    auto image = from_png(data);
    // A failed decode passes through unchanged; sizes are compared only after a successful one.
    if (image && (image->width() != width || image->height() != height)) {
        return fail(fmt::format("ICO: das erste Bild ist {}x{} statt {}x{}", image->width(),
                                image->height(), width, height));
    }
    return image;
}

}  // namespace korvane::framework
