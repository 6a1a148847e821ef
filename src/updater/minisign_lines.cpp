#include "updater/minisign_lines.hpp"

namespace korvane {

std::vector<std::string_view> minisign_lines(std::string_view file) {
    std::vector<std::string_view> lines;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
    }
    return lines;
}

}  // namespace korvane
