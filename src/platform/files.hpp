#pragma once
// Whole-file reads and the crash-safe replacement of a private file.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/sys_error.hpp"

namespace korvane {

SysResult<std::string> read_file(const std::filesystem::path& path);

// Makes `content` the whole content of `path`, readable and writable by the owner only.
// The text goes to a temporary file in the same folder that is then renamed over `path`, so a
// reader sees the old content or the new one, never a part, and a failed write keeps the old.
SysResult<void> write_private_file_atomically(const std::filesystem::path& path,
                                              std::string_view content);

}  // namespace korvane
