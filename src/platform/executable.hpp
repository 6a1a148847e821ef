#pragma once
// The running program's own executable.

#include <filesystem>

#include "platform/result.hpp"

namespace korvane {

Result<std::filesystem::path> current_executable();

}  // namespace korvane
