#pragma once
// Updates that come as a setup program. On Windows an update is the new version's setup
// program: the running program saves it, starts it and ends, and the setup replaces the
// program's files once the program is gone. On Linux the program puts the new version's files
// in place itself (file_replacement.hpp) and never saves a setup program.

#include <filesystem>
#include <string_view>

#include "platform/result.hpp"

namespace korvane {

// Whether this system's updates are setup programs.
bool updates_through_setup_program();

// Saves `content` as the program NAME (with the system's ending for programs) in a new folder
// of the user's temporary folder that only the user can write to, so that no other user can
// put another program in its place before it is started; gives the program's path, whose
// folder holds nothing else. The error text names the path that failed.
Result<std::filesystem::path> save_setup_program(std::string_view name, std::string_view content);

}  // namespace korvane
