#pragma once
// Starting the program anew, after a restart or an update: the new process runs on its own.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys_error.hpp"

namespace korvane {

// Starts `executable` with `arguments` (those after the program's name) and returns without
// waiting for it; it outlives this process. Standard input is the null device, standard output
// and standard error are this process's, the environment is what spawn gives every child.
SysResult<void> relaunch(const std::filesystem::path& executable,
                         const std::vector<std::string>& arguments);

}  // namespace korvane
