#pragma once
// The end of connector.log as the local page shows it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane {

inline constexpr std::size_t LOG_TAIL_LINES = 40;
inline constexpr std::size_t LOG_TAIL_BUFFER_BYTES = 8192;

// The last LOG_TAIL_LINES lines of the file, in file order, each without its line feed and a
// carriage return before it. Reading stops at the first line that is not UTF-8 (or cannot be
// read): that line and the rest are left out. Nothing when the file cannot be opened.
std::vector<std::string> read_log_tail(const std::filesystem::path& path);

}  // namespace korvane
