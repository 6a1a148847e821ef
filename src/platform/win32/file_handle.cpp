#include "platform/file_handle.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/win32/native_handle.hpp"

namespace korvane {
namespace {

// Others may read, write, rename and delete the file while it is open, as on POSIX.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

SysResult<FileHandle> open_with(const std::filesystem::path& path, DWORD access, DWORD creation) {
    const HANDLE handle = CreateFileW(path.c_str(), access, SHARE_ALL, nullptr, creation,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::unexpected(SysError::last());
    }
    return NativeHandle::adopt(handle);
}

}  // namespace

SysResult<FileHandle> FileHandle::open_append(const std::filesystem::path& path) {
    // Append access only: the system puts every write at the end of the file.
    return open_with(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS);
}

SysResult<FileHandle> FileHandle::open_read(const std::filesystem::path& path) {
    return open_with(path, GENERIC_READ, OPEN_EXISTING);
}

void FileHandle::close() {
    if (value_ != CLOSED) {
        CloseHandle(NativeHandle::handle(*this));
        value_ = CLOSED;
    }
}

SysResult<FileHandle> FileHandle::duplicate() const {
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, NativeHandle::handle(*this), process, &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return std::unexpected(SysError::last());
    }
    return NativeHandle::adopt(copy);
}

SysResult<void> FileHandle::write_all(std::string_view data) const {
    while (!data.empty()) {
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(NativeHandle::handle(*this), data.data(), piece, &written, nullptr)) {
            return std::unexpected(SysError::last());
        }
        data.remove_prefix(written);
    }
    return {};
}

SysResult<std::size_t> FileHandle::read_some(std::span<char> buffer) const {
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    DWORD got = 0;
    if (!ReadFile(NativeHandle::handle(*this), buffer.data(), piece, &got, nullptr)) {
        // A pipe whose writers have all gone has ended.
        if (GetLastError() == ERROR_BROKEN_PIPE) {
            return 0;
        }
        return std::unexpected(SysError::last());
    }
    return got;
}

}  // namespace korvane
