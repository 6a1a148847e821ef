#include "platform/known_folders.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

namespace korvane {

std::optional<std::filesystem::path> user_profile_dir() {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path);
    std::optional<std::filesystem::path> profile;
    if (SUCCEEDED(result) && path != nullptr) {
        profile = std::filesystem::path(path);
    }
    CoTaskMemFree(path);  // also after a failure
    return profile;
}

}  // namespace korvane
