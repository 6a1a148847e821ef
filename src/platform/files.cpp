#include "platform/files.hpp"

#include <array>

#include "platform/file_handle.hpp"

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

}  // namespace korvane
