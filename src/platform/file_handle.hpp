#pragma once
// An owned, open file or pipe end.

#include <filesystem>
#include <string_view>

#include "platform/sys_error.hpp"

namespace korvane {

class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int descriptor) : fd_(descriptor) {}
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    // Opens (creating it when missing) for appending: every write lands at the current end.
    static SysResult<FileHandle> open_append(const std::filesystem::path& path);

    bool is_open() const { return fd_ >= 0; }
    int native() const { return fd_; }
    int release();
    void close();

    // A second handle on the same open file.
    SysResult<FileHandle> duplicate() const;
    SysResult<void> write_all(std::string_view data) const;

  private:
    int fd_ = -1;
};

}  // namespace korvane
