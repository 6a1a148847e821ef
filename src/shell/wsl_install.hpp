#pragma once
// Installing WSL itself: PowerShell starts `wsl.exe --install --no-distribution` elevated,
// which raises Windows' elevation prompt, and waits for it.

#include <array>
#include <string_view>

#include "platform/result.hpp"

namespace korvane {

// Found by the system's search for a program name, not in a fixed folder.
inline constexpr std::string_view WSL_INSTALL_PROGRAM = "powershell.exe";
inline constexpr std::array<std::string_view, 3> WSL_INSTALL_ARGS = {
    "-NoProfile", "-Command",
    "Start-Process wsl.exe -ArgumentList '--install','--no-distribution' -Verb RunAs -Wait"};

// Runs the installation to its end. Fails with "powershell: ..." when PowerShell cannot be run,
// and with the cancel message when it ends with another code than 0 (the prompt refused, or
// the installation stopped).
Result<void> setup_wsl();

}  // namespace korvane
