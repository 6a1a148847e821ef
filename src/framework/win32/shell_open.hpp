#pragma once
// The system's default handler for an address or a file (ShellExecuteExW). Which addresses a
// page may open is the opener's decision (framework/opener.cpp), made before this.

#include <string>

#include "platform/result.hpp"

namespace korvane::framework::win32 {

// `target` is an address or a file's path, UTF-8. Returns once the handler has been started;
// "{target} nicht geoeffnet: {system's text} (os error {code})" when there is none or it fails.
Result<void> shell_open(const std::string& target);

}  // namespace korvane::framework::win32
