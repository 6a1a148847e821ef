#pragma once
// Where a program named without a folder is started from. CreateProcessW's own search looks in
// the program's folder and the working folder before the system's, so a file planted in the
// working folder (a download folder, say) would run in place of Windows' own tool.

#include <filesystem>

#include "platform/sys_error.hpp"

namespace korvane {

// A name with a folder stays as it is. A bare name (".exe" added when it has no extension) is
// taken from the System32 folder when it is there, else from the first folder of PATH that
// holds it; folders of PATH that are not absolute are passed over, since they name the working
// folder. ERROR_FILE_NOT_FOUND when no folder holds it.
SysResult<std::filesystem::path> find_program(const std::filesystem::path& program);

}  // namespace korvane
