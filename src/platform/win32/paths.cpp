#include "platform/paths.hpp"

#include "platform/wide.hpp"

namespace korvane {

// The standard library's own conversions read narrow text in the C library's code page, not
// as UTF-8: the program's text is converted here instead.
std::string path_text(const std::filesystem::path& path) {
    return narrow(path.native());
}

std::filesystem::path path_of_text(std::string_view text) {
    return std::filesystem::path(widen(text));
}

}  // namespace korvane
