#pragma once
// The running program: its own executable and the command line it was started with.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace korvane {

Result<std::filesystem::path> current_executable();

// The command line of this process as the system keeps it, the program's own name first, in
// UTF-8 (on Linux /proc/self/cmdline; on Windows GetCommandLineW split by CommandLineToArgvW).
Result<std::vector<std::string>> current_arguments();

// What a new start of the program is handed from a command line of current_arguments()'s form:
// the arguments after the program's own name.
inline std::vector<std::string> arguments_after_name(const std::vector<std::string>& command_line) {
    return {command_line.empty() ? command_line.end() : command_line.begin() + 1,
            command_line.end()};
}

}  // namespace korvane
