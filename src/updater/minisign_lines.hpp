#pragma once
// The line structure shared by minisign's key and signature files.

#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::string_view UNTRUSTED_COMMENT_PREFIX = "untrusted comment: ";
inline constexpr std::string_view TRUSTED_COMMENT_PREFIX = "trusted comment: ";

// The file's lines without their line feeds (and without a carriage return before one, for
// files that passed through Windows). A final line feed ends the last line; it does not start
// an empty one.
std::vector<std::string_view> minisign_lines(std::string_view file);

}  // namespace korvane
