#pragma once
// An owned, open file or pipe end.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/sys_error.hpp"

namespace korvane {

class FileHandle {
  public:
    FileHandle() = default;
    FileHandle(FileHandle&& other) noexcept : value_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            close();
            value_ = other.release();
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    // Opens (creating it when missing) for appending: every write lands at the current end.
    // Others may read, write, rename and delete the file while it is open.
    static SysResult<FileHandle> open_append(const std::filesystem::path& path);
    // Opens an existing file for reading from its start.
    static SysResult<FileHandle> open_read(const std::filesystem::path& path);

    bool is_open() const { return value_ != CLOSED; }
    void close();

    // A second handle on the same open file.
    SysResult<FileHandle> duplicate() const;
    SysResult<void> write_all(std::string_view data) const;
    // Reads what is there, up to the buffer's size, waiting for at least one byte; 0 at the end.
    SysResult<std::size_t> read_some(std::span<char> buffer) const;

  private:
    // The implementation of each system makes and reads the system's handle through this.
    friend struct NativeHandle;
    // The system's handle (a descriptor, or a Windows HANDLE), as a number; CLOSED when none.
    using Value = std::intptr_t;
    static constexpr Value CLOSED = -1;
    explicit FileHandle(Value value) : value_(value) {}
    Value release() {
        const Value value = value_;
        value_ = CLOSED;
        return value;
    }

    Value value_ = CLOSED;
};

}  // namespace korvane
