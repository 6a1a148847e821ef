#include "platform/executable.hpp"

#include <fmt/format.h>

#include <string_view>
#include <system_error>

#include "platform/files.hpp"

namespace korvane {

Result<std::filesystem::path> current_executable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return fail(error.message());
    }
    return path;
}

Result<std::vector<std::string>> current_arguments() {
    auto command_line = read_file("/proc/self/cmdline");
    if (!command_line) {
        return fail(fmt::format("/proc/self/cmdline: {}", command_line.error().text()));
    }
    // Each argument ends with a null byte.
    std::vector<std::string> arguments;
    for (std::string_view rest = *command_line; !rest.empty();) {
        const std::size_t end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return arguments;
}

}  // namespace korvane
