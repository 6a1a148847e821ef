#include "config_store/connector_log.hpp"

#include <cstdio>
#include <string>
#include <system_error>

#include "config_store/home.hpp"

namespace korvane {

SysResult<FileHandle> open_connector_log() {
    const auto path = connector_log_path();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        return std::unexpected(SysError{ec.value()});
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > LOG_ROTATE_BYTES) {
        auto rotated = path;
        rotated.replace_extension(".log.1");
        std::filesystem::rename(path, rotated, ec);  // on failure the big file takes the line
    }
    return FileHandle::open_append(path);
}

void log_line(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    if (std::fwrite(line.data(), 1, line.size(), stdout) == line.size()) {
        std::fflush(stdout);
    }
    if (auto log = open_connector_log()) {
        (void)log->write_all(line);
    }
}

}  // namespace korvane
