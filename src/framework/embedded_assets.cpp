/*
 * Looks up the compiled-in files by exact path, inflates them with zlib on every read, and builds
 * the answer for a local request. serve_local ties these steps together: it maps the path, reads
 * and inflates the file, and picks a MIME type from the ending. For HTML only, it also attaches
 * the configured policy extended with the script hashes.
 */
#include "framework/embedded_assets.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>

namespace korvane::framework {
namespace {

// A linear scan over the table, so lookup cost grows with the number of files; the first entry
// with an equal path wins.
const EmbeddedFile* find(std::span<const EmbeddedFile> files, std::string_view path) {
    const auto found =
        std::ranges::find_if(files, [&](const EmbeddedFile& file) { return file.path == path; });
    return found == files.end() ? nullptr : &*found;
}

Result<std::string> inflated(const EmbeddedFile& file) {
    // The buffer is sized from the stored uncompressed size. uncompress writes at most that many
    // bytes and reports the real count in length, so a stream that would inflate past size fails
    // with a zlib error instead of overrunning.
    std::string out(file.size, '\0');
    uLongf length = out.size();
    const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &length, file.zlib.data(),
                                  file.zlib.size());
    if (result != Z_OK) {
        return fail(fmt::format("{}: zlib: {}", file.path, zError(result)));
    }
    // A stream that inflates cleanly but to fewer bytes than recorded is also rejected, e.g. 900
    // bytes for a file listed as 1024.
    if (length != file.size) {
        return fail(fmt::format("{}: {} Bytes statt {}", file.path, length, file.size));
    }
    return out;
}

std::string mime_type_of(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
    }};
    // The first matching ending wins, and endings are compared case-sensitively, so /LOGO.PNG
    // falls through to application/octet-stream.
    for (const auto& [ending, type] : types) {
        if (path.ends_with(ending)) {
            return std::string(type);
        }
    }
    return "application/octet-stream";
}

}  // namespace

std::vector<std::string_view> EmbeddedAssets::paths() const {
    std::vector<std::string_view> out;
    out.reserve(files_.size());
    for (const EmbeddedFile& file : files_) {
        out.push_back(file.path);
    }
    return out;
}

bool EmbeddedAssets::contains(std::string_view path) const {
    return find(files_, path) != nullptr;
}

Result<std::string> EmbeddedAssets::read(std::string_view path) const {
    const EmbeddedFile* file = find(files_, path);
    if (file == nullptr) {
        return fail(fmt::format("{} ist nicht eingebettet", path));
    }
    return inflated(*file);
}

// E.g. the policy "default-src 'self'" with hashes {"'sha256-abc'"} gives "default-src 'self';
// script-src 'self' 'sha256-abc'".
std::string document_policy(std::string_view policy, const std::vector<std::string>& hashes) {
    std::string out(policy);
    out += "; script-src 'self'";
    for (const std::string& hash : hashes) {
        out += ' ';
        out += hash;
    }
    return out;
}

LocalResponse serve_local(const EmbeddedAssets& assets, std::string_view policy,
                          std::string_view path) {
    const std::string_view file = path == "/" ? std::string_view("/index.html") : path;
    auto body = assets.read(file);
    // Any read failure, including a damaged stream, answers 404 rather than a server error.
    if (!body) {
        return {.status = 404,
                .mime_type = "text/plain",
                .body = "not found",
                .content_security_policy = {}};
    }
    LocalResponse response{.status = 200,
                           .mime_type = mime_type_of(file),
                           .body = std::move(*body),
                           .content_security_policy = {}};
    // Only HTML gets the policy; scripts, styles and images go out with an empty one.
    if (response.mime_type == "text/html") {
        response.content_security_policy = document_policy(policy, assets.script_hashes());
    }
    return response;
}

}  // namespace korvane::framework
