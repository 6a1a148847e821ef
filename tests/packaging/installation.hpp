#pragma once
// What the setup program's tests read back of an installation under Wine: the user's known
// folders, the keys of HKEY_CURRENT_USER that the setup and the program write, the installed
// files; and a setup or uninstaller run to its end.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"
#include "support/user_registry.hpp"

namespace korvane::testing {

inline constexpr const wchar_t* UNINSTALL_KEY =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\korvane";
inline constexpr const wchar_t* SCHEME_KEY = L"Software\\Classes\\korvane";
inline constexpr const wchar_t* RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

inline std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::filesystem::path folder =
        SUCCEEDED(result) ? std::filesystem::path(path) : std::filesystem::path();
    CoTaskMemFree(path);
    return folder;
}

inline bool key_exists(const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(opened);
    return true;
}

// Removes what an installation, or an earlier test's, left: the given files and folders, the
// uninstaller's key, the URL scheme's key and the Run value. False while a file is still held.
inline bool remove_installation(const std::vector<std::filesystem::path>& paths) {
    std::error_code error;
    for (const std::filesystem::path& path : paths) {
        std::filesystem::remove_all(path, error);
        if (error) {
            return false;
        }
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, UNINSTALL_KEY);
    RegDeleteTreeW(HKEY_CURRENT_USER, SCHEME_KEY);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, RUN_KEY, L"korvane");
    return true;
}

// Compared by content without printing it: the programs are binary.
inline bool same_content(const std::filesystem::path& a, const std::filesystem::path& b) {
    return read_text(a) == read_text(b);
}

// Every file below the folder, by its path relative to it, with its content.
inline std::vector<std::pair<std::string, std::string>> files_below(
    const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.emplace_back(std::filesystem::relative(entry.path(), folder).generic_string(),
                               read_text(entry.path()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs a setup, an uninstaller or an installed program to its end: its exit code, or nothing
// (and a failure of the test) when it does not start or does not end within a minute.
inline std::optional<std::uint32_t> run_to_end(const std::filesystem::path& program,
                                               std::vector<std::string> args) {
    auto child = spawn(Command{.program = program, .args = std::move(args)});
    if (!child) {
        ADD_FAILURE() << program << ": " << child.error().text();
        return std::nullopt;
    }
    auto status = child->wait_until(clock().now() + std::chrono::seconds(60));
    if (!status || !*status || !(*status)->code()) {
        ADD_FAILURE() << program << " did not end";
        return std::nullopt;
    }
    return *(*status)->code();
}

}  // namespace korvane::testing
