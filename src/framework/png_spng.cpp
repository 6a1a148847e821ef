// PNG decoding on Linux: libspng.

#include <fmt/format.h>
#include <spng.h>

#include <memory>

#include "framework/image.hpp"

namespace korvane::framework {

Result<Image> Image::from_png(std::span<const std::uint8_t> png) {
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    if (!ctx) {
        return fail("PNG: kein Decoder");
    }
    const auto error = [](int code) { return fail(fmt::format("PNG: {}", spng_strerror(code))); };
    spng_set_image_limits(ctx.get(), PNG_MAX_SIDE, PNG_MAX_SIDE);
    if (int code = spng_set_png_buffer(ctx.get(), png.data(), png.size()); code != 0) {
        return error(code);
    }
    spng_ihdr header{};
    if (int code = spng_get_ihdr(ctx.get(), &header); code != 0) {
        return error(code);
    }
    std::size_t size = 0;
    if (int code = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size); code != 0) {
        return error(code);
    }
    std::vector<std::uint8_t> rgba(size);
    if (int code = spng_decode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8,
                                     SPNG_DECODE_TRNS);
        code != 0) {
        return error(code);
    }
    return from_rgba(header.width, header.height, std::move(rgba));
}

}  // namespace korvane::framework
