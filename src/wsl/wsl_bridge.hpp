#pragma once
// Every contact with WSL goes through wsl.exe from the Windows system folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/result.hpp"
#include "wsl/wsl_target_type.hpp"

namespace korvane {

// A tool of the Windows system folder: SystemRoot (when set and valid Unicode, even empty;
// else "C:\Windows") / System32 / name.
std::filesystem::path windows_system_tool(std::string_view name);

std::filesystem::path wsl_exe_path();

// wsl.exe [-d distro] [-u user] --exec args...; the override replaces the target's user.
// Standard input is the null device; no console window.
Command wsl_exec_command(const WslTarget& target, const std::optional<std::string>& user_override,
                         const std::vector<std::string>& args);

// wsl.exe with exactly these arguments.
Command wsl_plain_command(const std::vector<std::string>& args);

// Runs a program in the target to its end: its standard output (UTF-8, untrimmed) on success;
// on a non-zero exit its decoded, trimmed standard error; "wsl.exe: {}" when it cannot run.
Result<std::string> run_in_wsl(const WslTarget& target,
                               const std::optional<std::string>& user_override,
                               const std::vector<std::string>& args);

}  // namespace korvane
