// The program's resources as the system reads them from the executable: the icon of
// icons/icon.ico with all its sizes, the version of config/identity.hpp, and the manifest, which
// the loader has applied (common controls 6).

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/identity.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_text.hpp"

namespace korvane {
namespace {

std::wstring own_path() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::string_view resource(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(nullptr, name, type);
    if (found == nullptr) {
        return {};
    }
    return std::string_view(static_cast<const char*>(LockResource(LoadResource(nullptr, found))),
                            SizeofResource(nullptr, found));
}

// The sizes an icon file or an icon group holds, in the order of its directory: both begin
// with the same six bytes and give width and height as the first two bytes of each entry
// (0 for 256), the file's entries 16 bytes long, the group's 14.
std::vector<std::pair<int, int>> icon_sizes(std::string_view directory, std::size_t entry_size) {
    std::vector<std::pair<int, int>> sizes;
    const auto count = static_cast<std::uint8_t>(directory.at(4)) |
                       static_cast<std::uint8_t>(directory.at(5)) << 8;
    for (int at = 0; at < count; ++at) {
        const std::size_t entry = 6 + static_cast<std::size_t>(at) * entry_size;
        sizes.emplace_back(static_cast<std::uint8_t>(directory.at(entry)),
                           static_cast<std::uint8_t>(directory.at(entry + 1)));
    }
    return sizes;
}

TEST(ProgramResources, TheIconIsTheProgramsIconWithAllItsSizes) {
    const std::string file =
        testing::read_text(std::filesystem::path(KORVANE_SOURCE_DIR) / "icons" / "icon.ico");
    const std::string_view group = resource(MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_FALSE(group.empty());
    const auto sizes = icon_sizes(file, 16);
    EXPECT_FALSE(sizes.empty());
    EXPECT_EQ(icon_sizes(group, 14), sizes);

    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0);
    ASSERT_NE(icon, nullptr) << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 32);
    EXPECT_EQ(bitmap.bmHeight, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(static_cast<HICON>(icon));
}

TEST(ProgramResources, TheVersionIsTheProgramsVersion) {
    const std::wstring path = own_path();
    DWORD ignored = 0;
    std::vector<char> data(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, std::string(APP_VERSION) + ".0");
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::vector<std::pair<const wchar_t*, std::string>> texts = {
        {L"ProductVersion", std::string(APP_VERSION)},
        {L"FileVersion", std::string(APP_VERSION)},
        {L"ProductName", std::string(PRODUCT_NAME)},
        {L"OriginalFilename", std::string(PACKAGE_NAME) + ".exe"},
    };
    for (const auto& [name, expected] : texts) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040704B0\\") + name;
        wchar_t* text = nullptr;
        ASSERT_TRUE(
            VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &size))
            << testing::utf8(name);
        EXPECT_EQ(testing::utf8(text), expected) << testing::utf8(name);
    }
}

TEST(ProgramResources, TheManifestAsksForWhatTheProgramNeeds) {
    const std::string manifest(resource(MAKEINTRESOURCEW(1), RT_MANIFEST));
    for (
        const char* wanted : {
            R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>)",
            R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
            R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
            R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
            R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
        }) {
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
    }
}

TEST(ProgramResources, TheLoaderAppliedTheManifest) {
    // The process's activation context sends comctl32.dll to common controls 6 only through
    // the manifest's dependency.
    ACTCTX_SECTION_KEYED_DATA redirection{};
    redirection.cbSize = sizeof(redirection);
    EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                         L"comctl32.dll", &redirection))
        << GetLastError();
    // The DPI awareness is read back as text only: Wine 8 reports every process per-monitor
    // aware, with the manifest or without.
}

}  // namespace
}  // namespace korvane
