#pragma once
// An RGBA image in memory: rows top to bottom, 4 bytes per pixel.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/result.hpp"

namespace korvane::framework {

// A tray or window icon is small; a larger image is refused before it takes much memory.
inline constexpr std::uint32_t PNG_MAX_SIDE = 4096;

class Image {
  public:
    // Fails unless `rgba` holds exactly width x height pixels.
    static Result<Image> from_rgba(std::uint32_t width, std::uint32_t height,
                                   std::vector<std::uint8_t> rgba);
    // Decodes a PNG file's bytes, of at most PNG_MAX_SIDE pixels each way; every system gives
    // the same pixels (libspng on Linux, the system's codecs on Windows).
    static Result<Image> from_png(std::span<const std::uint8_t> png);
    // Decodes the first image of an icon file (.ico) whose first image is stored as PNG, and
    // checks that it has the size its directory entry gives.
    static Result<Image> from_ico(std::span<const std::uint8_t> ico);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }

    bool operator==(const Image&) const = default;

  private:
    Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba)
        : width_(width), height_(height), rgba_(std::move(rgba)) {}
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<std::uint8_t> rgba_;
};

}  // namespace korvane::framework
