#include "platform/win32/owner_only.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <string>
#include <utility>

#include "platform/file_handle.hpp"
#include "platform/win32/native_handle.hpp"

namespace korvane {

SysResult<OwnerOnly> OwnerOnly::make() {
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
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &owner_only.descriptor_, nullptr)) {
        return std::unexpected(SysError::last());
    }
    return owner_only;
}

OwnerOnly::OwnerOnly(OwnerOnly&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, nullptr)) {}

OwnerOnly::~OwnerOnly() {
    LocalFree(descriptor_);
}

SECURITY_ATTRIBUTES* OwnerOnly::attributes() {
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
    return &attributes_;
}

}  // namespace korvane
