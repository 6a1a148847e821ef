/*
 * Hashes a file by feeding fixed-size chunks into a SHA-256 context and gives the digest as
 * lower-case hex, naming the file in each error.
 */
#include "connector/sha256_file.hpp"

#include <fmt/format.h>

#include <vector>

#include "platform/file_handle.hpp"
#include "platform/paths.hpp"
#include "platform/sha256.hpp"

namespace korvane {

Result<std::string> sha256_file(const std::filesystem::path& path) {
    const auto error = [&](const SysError& cause) {
        return fail(fmt::format("{}: {}", display_path(path), cause.text()));
    };
    const auto digest_failed = [&] {
        return fail(fmt::format("{}: SHA-256 nicht berechenbar", display_path(path)));
    };
    auto file = FileHandle::open_read(path);
    if (!file) {
        return error(file.error());
    }
    Sha256 hash;
    std::vector<char> buffer(SHA256_CHUNK_BYTES);
    for (;;) {
        auto got = file->read_some(buffer);
        if (!got) {
            return error(got.error());
        }
        // A read of zero bytes marks the end; an empty file goes straight to finish and yields the
        // digest of no input.
        if (*got == 0) {
            break;
        }
        // Only the bytes actually read are hashed, not the whole buffer.
        if (!hash.update(std::span(buffer).first(*got))) {
            return digest_failed();
        }
    }
    const auto digest = hash.finish();
    if (!digest) {
        return digest_failed();
    }
    std::string hex;
    for (const std::uint8_t byte : *digest) {
        hex += fmt::format("{:02x}", byte);
    }
    return hex;
}

}  // namespace korvane
