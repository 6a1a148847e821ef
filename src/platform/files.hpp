#pragma once
// Whole-file reads, the crash-safe replacement of a private file, and the files of the user's
// own settings.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "platform/sys_error.hpp"

namespace korvane {

SysResult<std::string> read_file(const std::filesystem::path& path);

// Makes `content` the whole content of `path`, readable and writable by the owner only.
// The text goes to a temporary file in the same folder that is then renamed over `path`, so a
// reader sees the old content or the new one, never a part, and a failed write keeps the old.
SysResult<void> write_private_file_atomically(const std::filesystem::path& path,
                                              std::string_view content);

// Writes a file of the user's own settings whole, making its folder first; the file is the
// owner's only and replaced as write_private_file_atomically does. The error text names the
// path.
Result<void> write_user_file(const std::filesystem::path& path, std::string_view content);

}  // namespace korvane
