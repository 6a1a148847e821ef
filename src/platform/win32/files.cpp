#include "platform/files.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <atomic>

#include "platform/file_handle.hpp"
#include "platform/win32/native_handle.hpp"
#include "platform/win32/wide.hpp"

namespace korvane {
namespace {

// A security descriptor whose only entry gives the current user full access, and that takes
// nothing from the folder.
class OwnerOnly {
  public:
    OwnerOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return;
        }
        alignas(TOKEN_USER) char buffer[256];
        DWORD size = 0;
        wchar_t* sid = nullptr;
        if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
            const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                 &descriptor_, nullptr);
            LocalFree(sid);
        }
        CloseHandle(token);
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    ~OwnerOnly() { LocalFree(descriptor_); }

    SECURITY_ATTRIBUTES* attributes() {
        if (descriptor_ == nullptr) {
            return nullptr;
        }
        attributes_ = {sizeof attributes_, descriptor_, FALSE};
        return &attributes_;
    }

  private:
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
    OwnerOnly owner_only;
    const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, owner_only.attributes(),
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
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const SysError error = SysError::last();
        DeleteFileW(temporary.c_str());
        return std::unexpected(error);
    }
    return {};
}

}  // namespace korvane
