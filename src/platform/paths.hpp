#pragma once
// Paths and the program's UTF-8 text: the system's form of a path is bytes on POSIX and UTF-16
// on Windows.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

// The path as text: on POSIX its bytes as they are; on Windows in UTF-8, every unpaired
// surrogate becoming U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The path that the UTF-8 text names.
std::filesystem::path path_of_text(std::string_view text);

// How paths are shown to people: in the platform's native form (backslashes on Windows).
inline std::string display_path(const std::filesystem::path& path) {
    std::filesystem::path shown = path;
    return path_text(shown.make_preferred());
}

}  // namespace korvane
