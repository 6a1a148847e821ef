#pragma once
// Every contact with WSL goes through wsl.exe from the Windows system folder.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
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

// Real WSL can stop answering (a stuck service), and wsl.exe then never ends. Every run of
// wsl.exe that the program waits for, other than the connector's own, ends within a limit:
// this one for requests, the longer one for the steps that do real work (importing the
// distribution, installing Node.js), which take minutes on a slow disk or network.
inline constexpr std::chrono::seconds WSL_ANSWER_LIMIT{30};
inline constexpr std::chrono::minutes WSL_WORK_LIMIT{15};

// "keine Antwort nach 30 s (abgebrochen)": what a run gives when wsl.exe was terminated at its
// limit. Callers put their own prefix before it, as for the system's error texts.
std::string no_answer_text(Clock::Duration limit);

// Runs wsl.exe to its end within `limit`: its output, or the system's error text when it
// cannot run, or no_answer_text when it was terminated at the limit.
Result<Output> run_wsl_to_end(Command command, Clock::Duration limit);

// Runs a program in the target to its end within `limit`: its standard output (UTF-8,
// untrimmed) on success; on a non-zero exit its decoded, trimmed standard error; "wsl.exe: {}"
// when it cannot run or does not answer.
Result<std::string> run_in_wsl(const WslTarget& target,
                               const std::optional<std::string>& user_override,
                               const std::vector<std::string>& args,
                               Clock::Duration limit = WSL_ANSWER_LIMIT);

}  // namespace korvane
