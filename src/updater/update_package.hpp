#pragma once
// The update package on Linux: an uncompressed POSIX tar archive (ustar, as
// `tar --format=ustar -cf` writes it) of the program's installed files, with paths relative to
// the folder that holds the executable. Only regular files and folders are allowed; links,
// devices, absolute paths, "." or ".." segments and repeated paths make the package invalid.
// A file keeps the permission bits of its entry (0755 for the executable).

#include <string_view>
#include <vector>

#include "platform/file_replacement.hpp"
#include "platform/result.hpp"

namespace korvane {

// The package's regular files in archive order (folders are implied by the file paths), or a
// text saying what makes the archive unusable.
Result<std::vector<PackageFile>> read_update_package(std::string_view archive);

}  // namespace korvane
