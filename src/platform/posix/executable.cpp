#include "platform/executable.hpp"

#include <system_error>

namespace korvane {

Result<std::filesystem::path> current_executable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return fail(error.message());
    }
    return path;
}

}  // namespace korvane
