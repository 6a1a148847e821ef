#pragma once
// The SHA-256 digest of a file, read in 1 MiB pieces so memory does not grow with its size.

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/result.hpp"

namespace korvane {

inline constexpr std::size_t SHA256_CHUNK_BYTES = std::size_t{1024} * 1024;

// 64 lower-case hexadecimal characters, or "{path}: {error}" when the file cannot be read, or
// "{path}: SHA-256 nicht berechenbar" when the digest cannot be computed.
Result<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace korvane
