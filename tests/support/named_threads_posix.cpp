#include <filesystem>
#include <fstream>
#include <string>

#include "support/named_threads.hpp"

namespace korvane::testing {

std::size_t threads_named(std::string_view name) {
    const std::string shown = std::string(name.substr(0, 15));
    std::size_t count = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == shown) {
            ++count;
        }
    }
    return count;
}

}  // namespace korvane::testing
