#pragma once
// The local status and pairing page, compiled in from the build's dist-ui folder.

#include <span>
#include <string>
#include <vector>

#include "framework/embedded_assets.hpp"

namespace korvane {

extern const std::span<const framework::EmbeddedFile> LOCAL_PAGE_FILES;
extern const std::vector<std::string> LOCAL_PAGE_SCRIPT_HASHES;

// The page's files with the hash source of its script.
framework::EmbeddedAssets local_page_assets();

}  // namespace korvane
