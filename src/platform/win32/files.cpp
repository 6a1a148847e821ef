#include "platform/files.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <string>
#include <utility>

#include "platform/clock.hpp"
#include "platform/file_handle.hpp"
#include "platform/win32/native_handle.hpp"
#include "platform/win32/wide.hpp"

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

// A security descriptor whose only entry gives the current user full access, and that takes
// nothing from the folder.
class OwnerOnly {
  public:
    // The error of the step that failed: a file made without the descriptor would take the
    // folder's rights, so none is made then.
    static SysResult<OwnerOnly> make() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return std::unexpected(SysError::last());
        }
        const FileHandle token_handle = NativeHandle::adopt(token);
        alignas(TOKEN_USER) char buffer[256];
        DWORD size = 0;
        wchar_t* sid = nullptr;
        if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) ||
            !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
            return std::unexpected(SysError::last());
        }
        const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
        LocalFree(sid);
        OwnerOnly owner_only;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                sddl.c_str(), SDDL_REVISION_1, &owner_only.descriptor_, nullptr)) {
            return std::unexpected(SysError::last());
        }
        return owner_only;
    }
    OwnerOnly(OwnerOnly&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, nullptr)) {}
    OwnerOnly& operator=(OwnerOnly&&) = delete;
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    ~OwnerOnly() { LocalFree(descriptor_); }

    SECURITY_ATTRIBUTES* attributes() {
        attributes_ = {sizeof attributes_, descriptor_, FALSE};
        return &attributes_;
    }

  private:
    OwnerOnly() = default;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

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
