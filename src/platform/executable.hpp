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

}  // namespace korvane
