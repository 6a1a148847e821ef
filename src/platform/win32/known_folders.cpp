#include "platform/known_folders.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <fmt/format.h>

#include "platform/sys_error.hpp"

namespace korvane {
namespace {

// The folder, or the failure's HRESULT.
std::expected<std::filesystem::path, HRESULT> known_folder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::expected<std::filesystem::path, HRESULT> folder = std::unexpected(result);
    if (SUCCEEDED(result) && path != nullptr) {
        folder = std::filesystem::path(path);
    }
    CoTaskMemFree(path);  // also after a failure
    return folder;
}

}  // namespace

std::optional<std::filesystem::path> user_profile_dir() {
    auto profile = known_folder(FOLDERID_Profile);
    return profile ? std::optional(*profile) : std::nullopt;
}

Result<std::filesystem::path> user_config_dir() {
    auto roaming = known_folder(FOLDERID_RoamingAppData);
    if (!roaming) {
        return fail(fmt::format("RoamingAppData: {}", SysError::of(roaming.error()).text()));
    }
    return *roaming;
}

}  // namespace korvane
