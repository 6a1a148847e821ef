#pragma once
// The system's default handler for an address or a file (ShellExecuteExW). Which addresses a
// page may open is the opener's decision (framework/opener.cpp), made before this.

#include <filesystem>
#include <string>

#include "platform/result.hpp"

namespace korvane::framework::win32 {

// `target` is an address or a file's path, UTF-8. Returns once the handler has been started;
// "{target} nicht geoeffnet: {system's text} (os error {code})" when there is none or it fails.
Result<void> shell_open(const std::string& target);
// The same for a file given by its path, taken as it is (no detour through a narrow text) and
// made absolute; the failure names it in its native form.
Result<void> shell_open_file(const std::filesystem::path& file);

}  // namespace korvane::framework::win32
