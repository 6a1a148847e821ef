#include "platform/paths.hpp"

namespace korvane {

std::string path_text(const std::filesystem::path& path) {
    return path.string();
}

std::filesystem::path path_of_text(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

}  // namespace korvane
