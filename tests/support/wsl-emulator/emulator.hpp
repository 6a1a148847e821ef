#pragma once
// The WSL emulator: one program that acts as wsl.exe, and, inside a distribution, as the
// distribution's wslpath and pkill, chosen by the name it is started under.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::wsl_emulator {

// Each takes the arguments after argv[0] and returns the exit code (or does not return).
int wsl_main(const std::vector<std::string>& args);
int wslpath_main(const std::vector<std::string>& args);
int pkill_main(const std::vector<std::string>& args);

// UTF-8 (invalid sequences repaired) as UTF-16 little-endian code units, without a byte-order
// mark.
std::string to_utf16le(std::string_view utf8);

// Writes every byte, retrying short writes; false on an error.
bool write_all(int fd, std::string_view bytes);

// The whole content of a file; nothing when it cannot be read.
std::optional<std::string> read_whole(const std::filesystem::path& path);

// The text's lines without their LF (and without a CR before it).
std::vector<std::string> split_lines(std::string_view text);

}  // namespace korvane::wsl_emulator
