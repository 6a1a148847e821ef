#include "platform/files.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/clock.hpp"
#include "platform/file_handle.hpp"
#include "platform/wide.hpp"
#include "platform/win32/native_handle.hpp"
#include "platform/win32/owner_only.hpp"

namespace korvane {
namespace {

// A reader of the file (a virus scanner, an editor, the connector's copy) may hold it open
// without sharing its deletion for a moment, and the rename over it is then refused at once.
constexpr std::chrono::seconds REPLACE_RETRY_SPAN{1};
constexpr std::chrono::milliseconds REPLACE_RETRY_SLICE{50};

bool may_pass(const SysError& error) {
    return error.code == ERROR_ACCESS_DENIED || error.code == ERROR_SHARING_VIOLATION ||
           error.code == ERROR_LOCK_VIOLATION;
}

}  // namespace

SysResult<void> write_private_file_atomically(const std::filesystem::path& path,
                                              std::string_view content) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = path;
    temporary += L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                 std::to_wstring(counter.fetch_add(1)) + L".tmp";
    auto owner_only = OwnerOnly::make();
    if (!owner_only) {
        return std::unexpected(owner_only.error());
    }
    const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, owner_only->attributes(),
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::unexpected(SysError::last());
    }
    FileHandle file = NativeHandle::adopt(handle);
    auto fail_and_clean = [&](const SysError& error) -> SysResult<void> {
        file.close();
        DeleteFileW(temporary.c_str());
        return std::unexpected(error);
    };
    if (auto written = file.write_all(content); !written) {
        return fail_and_clean(written.error());
    }
    if (!FlushFileBuffers(handle)) {
        return fail_and_clean(SysError::last());
    }
    file.close();
    const Clock::TimePoint give_up = clock().now() + REPLACE_RETRY_SPAN;
    while (!MoveFileExW(temporary.c_str(), path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const SysError error = SysError::last();
        if (!may_pass(error) || clock().now() >= give_up) {
            return fail_and_clean(error);
        }
        clock().sleep_for(REPLACE_RETRY_SLICE);
    }
    return {};
}

}  // namespace korvane
