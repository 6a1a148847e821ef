#include "platform/files.hpp"

#include <fmt/format.h>

#include <array>

#include "platform/file_handle.hpp"
#include "platform/paths.hpp"

namespace korvane {

SysResult<std::string> read_file(const std::filesystem::path& path) {
    auto file = FileHandle::open_read(path);
    if (!file) {
        return std::unexpected(file.error());
    }
    std::string content;
    std::array<char, 65536> buffer;
    for (;;) {
        auto n = file->read_some(buffer);
        if (!n) {
            return std::unexpected(n.error());
        }
        if (*n == 0) {
            return content;
        }
        content.append(buffer.data(), *n);
    }
}

Result<void> write_user_file(const std::filesystem::path& path, std::string_view content) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        return fail(fmt::format("{}: {}", path_text(path.parent_path()), error.message()));
    }
    if (auto written = write_private_file_atomically(path, content); !written) {
        return fail(fmt::format("{}: {}", path_text(path), written.error().text()));
    }
    return {};
}

}  // namespace korvane
