#include "platform/file_handle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/native_handle.hpp"

namespace korvane {
namespace {

SysResult<FileHandle> open_with(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        return std::unexpected(SysError::last());
    }
    return NativeHandle::adopt(fd);
}

}  // namespace

SysResult<FileHandle> FileHandle::open_append(const std::filesystem::path& path) {
    return open_with(path, O_WRONLY | O_APPEND | O_CREAT);
}

SysResult<FileHandle> FileHandle::open_read(const std::filesystem::path& path) {
    return open_with(path, O_RDONLY);
}

void FileHandle::close() {
    if (value_ != CLOSED) {
        ::close(static_cast<int>(value_));
        value_ = CLOSED;
    }
}

SysResult<FileHandle> FileHandle::duplicate() const {
    const int fd = ::fcntl(static_cast<int>(value_), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return std::unexpected(SysError::last());
    }
    return NativeHandle::adopt(fd);
}

SysResult<void> FileHandle::write_all(std::string_view data) const {
    while (!data.empty()) {
        const ssize_t n = ::write(static_cast<int>(value_), data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(SysError::last());
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

SysResult<std::size_t> FileHandle::read_some(std::span<char> buffer) const {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(value_), buffer.data(), buffer.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return std::unexpected(SysError::last());
        }
    }
}

}  // namespace korvane
