#pragma once
// How paths are shown to people: in the platform's native form.

#include <filesystem>
#include <string>

namespace korvane {

inline std::string display_path(const std::filesystem::path& path) {
    return path.string();
}

}  // namespace korvane
