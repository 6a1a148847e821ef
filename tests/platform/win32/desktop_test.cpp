// The entries through which Windows starts the program, in the current user's registry, and
// the folder of the user's settings.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/autostart.hpp"
#include "platform/env.hpp"
#include "platform/executable.hpp"
#include "platform/known_folders.hpp"
#include "platform/paths.hpp"
#include "platform/url_scheme.hpp"
#include "support/user_registry.hpp"

namespace korvane {
namespace {

// Names of their own, so that nothing of a real installation is touched.
const DesktopApp APP{"com.korvane.test", "korvane-test", {}};
constexpr std::string_view SCHEME = "korvane-test";
constexpr const wchar_t* RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

using testing::registry_text;

std::wstring quoted_executable() {
    return L"\"" + current_executable().value().native() + L"\"";
}

TEST(Win32UserConfigDir, IsTheRoamingApplicationDataFolder) {
    const auto folder = user_config_dir();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    EXPECT_EQ(*folder, path_of_text(env_var("APPDATA").value()));
}

TEST(Win32Autostart, IsAValueOfTheRunKeyNamingTheExecutable) {
    ASSERT_TRUE(disable_autostart(APP));
    EXPECT_EQ(autostart_enabled(APP), false);

    ASSERT_TRUE(enable_autostart(APP));
    EXPECT_EQ(autostart_enabled(APP), true);
    EXPECT_EQ(registry_text(RUN_KEY, L"korvane-test"), quoted_executable());

    ASSERT_TRUE(disable_autostart(APP));
    EXPECT_EQ(registry_text(RUN_KEY, L"korvane-test"), std::nullopt);
    EXPECT_EQ(autostart_enabled(APP), false);
    EXPECT_TRUE(disable_autostart(APP)) << "removing what is not there";
}

// The scheme's links show with the executable's own icon, also where an earlier registration
// (of a program that has moved since) named another one.
TEST(Win32UrlScheme, TheSchemesKeyOpensItsLinksWithTheExecutableAndShowsItsIcon) {
    const std::wstring key = L"Software\\Classes\\korvane-test";
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    const std::wstring stale = L"\"C:\\Programme\\alt\\korvane-desktop.exe\",0";
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CURRENT_USER, (key + L"\\DefaultIcon").c_str(), nullptr, REG_SZ,
                        stale.c_str(), static_cast<DWORD>((stale.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    ASSERT_TRUE(register_url_scheme(APP, SCHEME));
    EXPECT_EQ(registry_text(key, nullptr), L"URL:korvane-test");
    EXPECT_EQ(registry_text(key, L"URL Protocol"), L"");
    EXPECT_EQ(registry_text(key + L"\\DefaultIcon", nullptr), quoted_executable() + L",0");
    EXPECT_EQ(registry_text(key + L"\\shell\\open\\command", nullptr),
              quoted_executable() + L" \"%1\"");
    ASSERT_TRUE(register_url_scheme(APP, SCHEME)) << "registered again over its own entries";
    EXPECT_EQ(registry_text(key + L"\\DefaultIcon", nullptr), quoted_executable() + L",0");
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

}  // namespace
}  // namespace korvane
