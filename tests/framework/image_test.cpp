// Images: the program's icons decode to their sizes and are one picture, to the pixels their
// image data holds on every system, each kind of PNG to straight RGBA, an icon file's first image
// decodes, broken data is an error.

#include "framework/image.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <span>

#include "support/temp_dir.hpp"

namespace korvane::framework {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

Bytes icon_file(const std::string& name) {
    return bytes_of(testing::read_text(std::filesystem::path(KORVANE_SOURCE_DIR) / "icons" / name));
}

std::uint32_t le(const Bytes& data, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(data.at(at + i)) << (8 * i);
    }
    return value;
}

std::uint32_t be32(const Bytes& data, std::size_t at) {
    return data.at(at) << 24 | data.at(at + 1) << 16 | data.at(at + 2) << 8 | data.at(at + 3);
}

void put_be32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The chunks of a PNG file in order: (type, data).
std::vector<std::pair<std::string, Bytes>> png_chunks(const Bytes& png) {
    std::vector<std::pair<std::string, Bytes>> out;
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + be32(png, at)) {
        const auto data = png.begin() + static_cast<std::ptrdiff_t>(at) + 8;
        out.emplace_back(std::string(data - 4, data), Bytes(data, data + be32(png, at)));
    }
    return out;
}

// A PNG file of 8 bits per sample, not interlaced, whose rows are stored unfiltered.
Bytes make_png(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type,
               const Bytes& samples, const std::vector<std::pair<std::string, Bytes>>& extra) {
    Bytes out{137, 80, 78, 71, 13, 10, 26, 10};
    const auto chunk = [&](const std::string& type, const Bytes& data) {
        put_be32(out, data.size());
        Bytes typed(type.begin(), type.end());
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        put_be32(out, crc32(0, typed.data(), typed.size()));
    };
    Bytes header;
    put_be32(header, width);
    put_be32(header, height);
    header.insert(header.end(), {8, colour_type, 0, 0, 0});
    chunk("IHDR", header);
    for (const auto& [type, data] : extra) {
        chunk(type, data);
    }
    Bytes rows;
    const std::size_t row = samples.size() / height;
    for (std::size_t y = 0; y < height; ++y) {
        rows.push_back(0);
        const auto samples_of_row = std::span(samples).subspan(y * row, row);
        rows.insert(rows.end(), samples_of_row.begin(), samples_of_row.end());
    }
    uLongf length = compressBound(rows.size());
    Bytes deflated(length);
    EXPECT_EQ(compress(deflated.data(), &length, rows.data(), rows.size()), Z_OK);
    deflated.resize(length);
    chunk("IDAT", deflated);
    chunk("IEND", {});
    return out;
}

Image decoded(const Bytes& png) {
    auto image = Image::from_png(png);
    EXPECT_TRUE(image) << image.error();
    return image ? *image : *Image::from_rgba(1, 1, Bytes(4));
}

// Every image of an .ico file with the size its directory entry names.
std::vector<std::pair<std::uint32_t, Bytes>> ico_images(const Bytes& ico) {
    std::vector<std::pair<std::uint32_t, Bytes>> out;
    for (std::uint32_t i = 0; i < le(ico, 4, 2); ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::uint32_t size = ico.at(entry) == 0 ? 256 : ico.at(entry);
        EXPECT_EQ(ico.at(entry + 1), ico.at(entry)) << "square";
        const auto begin = ico.begin() + le(ico, entry + 12, 4);
        out.emplace_back(size, Bytes(begin, begin + le(ico, entry + 8, 4)));
    }
    return out;
}

// An .ico file of PNG images, one directory entry per (size in the entry, image).
Bytes make_ico(const std::vector<std::pair<std::uint8_t, Bytes>>& images, std::uint16_t type = 1) {
    Bytes out{0, 0, static_cast<std::uint8_t>(type), 0, static_cast<std::uint8_t>(images.size()),
              0};
    std::uint32_t offset = 6 + 16 * images.size();
    const auto put32 = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    for (const auto& [size, png] : images) {
        out.insert(out.end(), {size, size, 0, 0, 1, 0, 32, 0});
        put32(png.size());
        put32(offset);
        offset += png.size();
    }
    for (const auto& image : images) {
        out.insert(out.end(), image.second.begin(), image.second.end());
    }
    return out;
}

TEST(Image, ThePngIconsDecodeToTheirSizes) {
    for (const auto& [name, size] :
         {std::pair{"tray.png", 64u}, std::pair{"32x32.png", 32u}, std::pair{"128x128.png", 128u},
          std::pair{"128x128@2x.png", 256u}}) {
        const Image image = decoded(icon_file(name));
        EXPECT_EQ(image.width(), size) << name;
        EXPECT_EQ(image.height(), size) << name;
        EXPECT_EQ(image.rgba().size(), size * size * 4) << name;
        // The corner lies outside the rounded square: transparent.
        EXPECT_EQ(image.rgba()[3], 0) << name;
    }
}

// The icons are drawn as 8-bit RGBA with unfiltered rows (tools/make-icons.mjs), so their image
// data inflates to the pixels themselves: each system's decoder must give exactly those.
TEST(Image, TheIconsDecodeToThePixelsTheirImageDataHolds) {
    for (const char* name : {"tray.png", "32x32.png", "128x128.png", "128x128@2x.png"}) {
        const Bytes png = icon_file(name);
        const auto chunks = png_chunks(png);
        ASSERT_FALSE(chunks.empty()) << name;
        ASSERT_EQ(chunks.front().first, "IHDR") << name;
        const Bytes& header = chunks.front().second;
        const std::uint32_t size = be32(header, 0);
        const std::size_t stride = 1 + std::size_t{size} * 4;
        // 8 bits, RGBA, no interlace.
        ASSERT_EQ(Bytes(header.begin() + 8, header.end()), (Bytes{8, 6, 0, 0, 0})) << name;
        Bytes deflated;
        for (const auto& [type, data] : chunks) {
            if (type == "IDAT") {
                deflated.insert(deflated.end(), data.begin(), data.end());
            }
        }
        Bytes rows(size * stride);
        uLongf length = rows.size();
        ASSERT_EQ(uncompress(rows.data(), &length, deflated.data(), deflated.size()), Z_OK);
        ASSERT_EQ(length, rows.size()) << name;
        Bytes pixels;
        for (std::size_t y = 0; y < size; ++y) {
            const auto row = std::span(rows).subspan(y * stride, stride);
            ASSERT_EQ(row[0], 0) << name << ": row " << y << " is filtered";
            pixels.insert(pixels.end(), row.begin() + 1, row.end());
        }
        EXPECT_EQ(decoded(png), *Image::from_rgba(size, size, pixels)) << name;
    }
}

// Two pixels of each kind, the second row of two the same, against the RGBA they stand for:
// alpha is kept apart from the colour (not premultiplied), a fully transparent pixel keeps its
// colour, a palette takes its transparency from tRNS.
TEST(Image, EachKindOfPngDecodesToStraightRgba) {
    struct Case {
        std::string name;
        std::uint8_t colour_type;
        Bytes row;
        std::vector<std::pair<std::string, Bytes>> extra;
        Bytes rgba_row;
    };
    const std::vector<Case> cases{
        {"grey", 0, {0, 200}, {}, {0, 0, 0, 255, 200, 200, 200, 255}},
        {"grey and alpha", 4, {64, 128, 255, 0}, {}, {64, 64, 64, 128, 255, 255, 255, 0}},
        {"RGB", 2, {10, 20, 30, 200, 150, 100}, {}, {10, 20, 30, 255, 200, 150, 100, 255}},
        {"RGBA", 6, {200, 100, 50, 128, 10, 20, 30, 0}, {}, {200, 100, 50, 128, 10, 20, 30, 0}},
        {"palette",
         3,
         {1, 0},
         {{"PLTE", {255, 0, 0, 0, 0, 255}}, {"tRNS", {64}}},
         {0, 0, 255, 255, 255, 0, 0, 64}},
    };
    for (const Case& c : cases) {
        Bytes samples = c.row;
        samples.insert(samples.end(), c.row.begin(), c.row.end());
        Bytes rgba = c.rgba_row;
        rgba.insert(rgba.end(), c.rgba_row.begin(), c.rgba_row.end());
        auto image = Image::from_png(make_png(2, 2, c.colour_type, samples, c.extra));
        ASSERT_TRUE(image) << c.name << ": " << image.error();
        EXPECT_EQ(*image, *Image::from_rgba(2, 2, rgba)) << c.name;
    }
}

TEST(Image, TheWindowsIconHoldsSixPngImagesOfThePictureThirtyTwoFirst) {
    const auto images = ico_images(icon_file("icon.ico"));
    std::vector<std::uint32_t> sizes;
    for (const auto& [size, png] : images) {
        sizes.push_back(size);
        const Image image = decoded(png);
        EXPECT_EQ(image.width(), size);
        EXPECT_EQ(image.height(), size);
    }
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{32, 16, 24, 48, 64, 256}));
    ASSERT_EQ(images.size(), 6U);
    // The same picture as the PNG files of the same size.
    EXPECT_EQ(decoded(images[0].second), decoded(icon_file("32x32.png")));
    EXPECT_EQ(decoded(images[4].second), decoded(icon_file("tray.png")));
    EXPECT_EQ(decoded(images[5].second), decoded(icon_file("128x128@2x.png")));
}

TEST(Image, TheMacIconHoldsPngImagesOfThePicture) {
    const Bytes icns = icon_file("icon.icns");
    ASSERT_GE(icns.size(), 8U);
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    EXPECT_EQ(be32(icns, 4), icns.size());
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    for (std::size_t at = 8; at + 8 <= icns.size(); at += be32(icns, at + 4)) {
        const auto entry = std::span(icns).subspan(at, be32(icns, at + 4));
        const std::string type(entry.begin(), entry.begin() + 4);
        const Bytes png(entry.begin() + 8, entry.end());
        const Image image = decoded(png);
        entries.emplace_back(type, image.width());
        if (type == "ic07") {
            EXPECT_EQ(image, decoded(icon_file("128x128.png")));
        }
    }
    EXPECT_EQ(entries,
              (std::vector<std::pair<std::string, std::uint32_t>>{
                  {"icp4", 16}, {"icp5", 32}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}}));
}

TEST(Image, AnIcoFilesFirstImageDecodesWhenItIsAPngOfItsEntrysSize) {
    const Bytes small = icon_file("32x32.png");
    const Bytes large = icon_file("128x128@2x.png");
    auto first = Image::from_ico(make_ico({{32, small}, {0, large}}));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, decoded(small));
    // Size 0 in the directory means 256.
    auto wide = Image::from_ico(make_ico({{0, large}, {32, small}}));
    ASSERT_TRUE(wide) << wide.error();
    EXPECT_EQ(wide->width(), 256U);

    Bytes bitmap = small;
    bitmap[1] = 'X';  // a first image stored as a bitmap, not as PNG
    Bytes past_the_end = make_ico({{32, small}});
    past_the_end.resize(past_the_end.size() - 1);
    const std::vector<std::pair<std::string, Bytes>> broken{
        {"empty", {}},
        {"a cursor file", make_ico({{32, small}}, 2)},
        {"no image", make_ico({})},
        {"not PNG", make_ico({{32, bitmap}})},
        {"entry size differs", make_ico({{16, small}})},
        {"data past the end", past_the_end},
    };
    for (const auto& [name, ico] : broken) {
        EXPECT_FALSE(Image::from_ico(ico)) << name;
    }
}

TEST(Image, BrokenDataIsAnError) {
    auto png = icon_file("tray.png");
    png.resize(png.size() / 2);
    EXPECT_FALSE(Image::from_png(png));
    EXPECT_FALSE(Image::from_png(bytes_of("not a png")));
    // Another format is no PNG, even where the system could decode it.
    EXPECT_FALSE(Image::from_png(icon_file("icon.ico")));
    // Larger than an icon may be: refused before the pixels are made.
    EXPECT_FALSE(Image::from_png(make_png(PNG_MAX_SIDE + 1, 1, 0, Bytes(PNG_MAX_SIDE + 1), {})));
    EXPECT_TRUE(Image::from_png(make_png(PNG_MAX_SIDE, 1, 0, Bytes(PNG_MAX_SIDE), {})));
    EXPECT_FALSE(Image::from_rgba(2, 2, std::vector<std::uint8_t>(15)));
    EXPECT_TRUE(Image::from_rgba(2, 2, std::vector<std::uint8_t>(16)));
}

}  // namespace
}  // namespace korvane::framework
