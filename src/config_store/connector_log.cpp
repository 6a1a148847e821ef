#include "config_store/connector_log.hpp"

#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

#include "config_store/home.hpp"
#include "platform/fatal.hpp"

namespace korvane {

namespace {

// The size test, the rename and the opening are one step for the whole process. Two openings
// that both saw a large log would otherwise rename twice, and the second rename would replace
// the freshly rotated connector.log.1 with the few lines of the new log. Held only for these
// file-system calls; no other lock is taken while it is held.
std::mutex rotation_mutex;

// Every program that keeps the log also leaves there the reason it ended for: on Windows the
// program has no console, and the log is what the user can open.
const bool fatal_reasons_logged = [] {
    set_fatal_log(append_log_line);
    return true;
}();

}  // namespace

SysResult<FileHandle> open_connector_log() {
    const auto path = connector_log_path();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        return std::unexpected(SysError::from(ec));
    }
    std::lock_guard lock(rotation_mutex);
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
    append_log_line(text);
}

void append_log_line(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    if (auto log = open_connector_log()) {
        (void)log->write_all(line);
    }
}

}  // namespace korvane
