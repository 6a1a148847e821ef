#pragma once
// Creating the program's own WSL distribution from a shipped, cached or downloaded and
// digest-checked root file system.

#include <filesystem>
#include <string>
#include <string_view>

#include "config/build_settings.hpp"
#include "platform/result.hpp"
#include "platform/sys_error.hpp"

namespace korvane {

inline constexpr int CURL_RETRY = 3;
inline constexpr int CURL_RETRY_DELAY_SECS = 2;
inline constexpr int CURL_MAX_TIME_SECS = 1800;
inline constexpr std::string_view ROOTFS_URL_PATH = "/api/desktop/rootfs/";

// Imports "korvane" from resources/wsl/rootfs.tar.gz when shipped, otherwise from the cache in
// the home folder, downloading the archive for APP_VERSION first when the cache lacks a copy
// whose SHA-256 is `expected_sha256`.
Result<void> provision_own_distribution(const std::filesystem::path& resources,
                                        std::string_view expected_sha256 = ROOTFS_SHA256);

// Runs SystemRoot's curl.exe to fetch `address` into `destination`.
Result<void> download_with_curl(const std::string& address,
                                const std::filesystem::path& destination);

// The path in a form wsl.exe and wslpath accept: without the extended-length prefix.
std::string strip_verbatim_prefix(const std::filesystem::path& path);

std::filesystem::path join_file_name(const std::filesystem::path& folder, std::string_view name);

std::string rootfs_store_error(const SysError& error);

}  // namespace korvane
