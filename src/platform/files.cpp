#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_handle.hpp"

namespace korvane {

SysResult<std::string> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(SysError::last());
    }
    FileHandle file(fd);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.native(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(SysError::last());
        }
        if (n == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

SysResult<void> write_private_file_atomically(const std::filesystem::path& path,
                                              std::string_view content) {
    std::string temporary = path.string() + ".XXXXXX";
    // mkstemp creates the file with mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(SysError::last());
    }
    FileHandle file(fd);
    auto fail_and_clean = [&](SysError error) -> SysResult<void> {
        file.close();
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    };
    if (auto written = file.write_all(content); !written) {
        return fail_and_clean(written.error());
    }
    if (::fsync(file.native()) != 0) {
        return fail_and_clean(SysError::last());
    }
    file.close();
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const SysError error = SysError::last();
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    }
    return {};
}

}  // namespace korvane
