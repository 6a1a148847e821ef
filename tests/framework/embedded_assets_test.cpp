// The local page as the program embeds it: every built file comes back byte for byte, a
// damaged entry is not served, and documents carry the security policy with the script's hash.

#include "framework/embedded_assets.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>

#include "config/app_context.hpp"
#include "config/local_page.hpp"
#include "platform/sha256.hpp"
#include "support/temp_dir.hpp"

namespace korvane::framework {
namespace {

const std::filesystem::path dist_ui = KORVANE_DIST_UI_DIR;

std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view ALPHABET =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t given = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            group = group << 8 | (i < given ? bytes[at + i] : 0);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            out += i <= given ? ALPHABET[group >> (18 - 6 * i) & 63] : '=';
        }
    }
    return out;
}

std::string sha256_base64(const std::string& bytes) {
    Sha256 sha;
    EXPECT_TRUE(sha.update(bytes));
    const auto digest = sha.finish();
    EXPECT_TRUE(digest);
    return digest ? base64(*digest) : "";
}

std::vector<std::string> built_files() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dist_ui)) {
        if (entry.is_regular_file()) {
            out.push_back("/" + std::filesystem::relative(entry.path(), dist_ui).generic_string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(EmbeddedAssets, EveryBuiltFileComesBackByteForByte) {
    const EmbeddedAssets assets = local_page_assets();
    const std::vector<std::string_view> listed = assets.paths();
    std::vector<std::string> paths(listed.begin(), listed.end());
    std::sort(paths.begin(), paths.end());
    ASSERT_EQ(paths, built_files());
    ASSERT_EQ(paths.size(), 3u);
    for (const std::string& path : paths) {
        auto bytes = assets.read(path);
        ASSERT_TRUE(bytes) << path;
        EXPECT_EQ(*bytes, testing::read_text(dist_ui / path.substr(1))) << path;
    }
}

// A file that does not inflate to what the table says it is stays unserved, whatever part of it
// would inflate.
TEST(EmbeddedAssets, ADamagedEntryIsNotServed) {
    const std::string text = "<p>korvane</p>";
    uLongf length = compressBound(text.size());
    std::vector<std::uint8_t> stream(length);
    ASSERT_EQ(
        compress(stream.data(), &length, reinterpret_cast<const Bytef*>(text.data()), text.size()),
        Z_OK);
    stream.resize(length);
    std::vector<std::uint8_t> flipped = stream;
    flipped[flipped.size() / 2] ^= 1;
    const std::span<const std::uint8_t> whole = stream;
    const std::array<EmbeddedFile, 6> files{{
        {"/whole.html", text.size(), whole},
        {"/longer.html", text.size() + 1, whole},
        {"/shorter.html", text.size() - 1, whole},
        {"/cut.html", text.size(), whole.first(whole.size() - 4)},
        {"/flipped.html", text.size(), flipped},
        {"/raw.html", text.size(),
         std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())},
    }};
    const EmbeddedAssets assets(files, {});
    EXPECT_EQ(*assets.read("/whole.html"), text);
    EXPECT_EQ(serve_local(assets, CONTENT_SECURITY_POLICY, "/whole.html").body, text);
    for (const EmbeddedFile& file : std::span(files).subspan(1)) {
        EXPECT_FALSE(assets.read(file.path)) << file.path;
        EXPECT_EQ(serve_local(assets, CONTENT_SECURITY_POLICY, file.path).status, 404) << file.path;
    }
}

TEST(EmbeddedAssets, DocumentsGetThePolicyWithTheHashOfTheBuiltScript) {
    const EmbeddedAssets assets = local_page_assets();
    std::string script;
    for (const std::string& path : built_files()) {
        if (path.ends_with(".js")) {
            script = path;
        }
    }
    ASSERT_FALSE(script.empty());
    const std::string hash =
        "'sha256-" + sha256_base64(testing::read_text(dist_ui / script.substr(1))) + "'";
    EXPECT_EQ(assets.script_hashes(), std::vector<std::string>{hash});
    EXPECT_EQ(hash.size(), 53u);

    for (const char* path : {"/", "/index.html"}) {
        const LocalResponse page = serve_local(assets, CONTENT_SECURITY_POLICY, path);
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.mime_type, "text/html");
        EXPECT_EQ(
            page.content_security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' " + hash);
    }
    const LocalResponse code = serve_local(assets, CONTENT_SECURITY_POLICY, script);
    EXPECT_EQ(code.mime_type, "text/javascript");
    EXPECT_EQ(code.content_security_policy, "");
    EXPECT_EQ(serve_local(assets, CONTENT_SECURITY_POLICY, "/missing.html").status, 404);
}

}  // namespace
}  // namespace korvane::framework
