#include "platform/files.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/file_handle.hpp"
#include "platform/posix/native_handle.hpp"

namespace korvane {

SysResult<void> write_private_file_atomically(const std::filesystem::path& path,
                                              std::string_view content) {
    std::string temporary = path.string() + ".XXXXXX";
    // mkstemp creates the file with mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(SysError::last());
    }
    FileHandle file = NativeHandle::adopt(fd);
    auto fail_and_clean = [&](const SysError& error) -> SysResult<void> {
        file.close();
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    };
    if (auto written = file.write_all(content); !written) {
        return fail_and_clean(written.error());
    }
    if (::fsync(fd) != 0) {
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
