#include "platform/relaunch.hpp"

#include "platform/process.hpp"

namespace korvane {

SysResult<void> relaunch(const std::filesystem::path& executable,
                         const std::vector<std::string>& arguments) {
    auto started = spawn(Command{.program = executable,
                                 .args = arguments,
                                 .input = Stdio::null(),
                                 .output = Stdio::inherit(),
                                 .error = Stdio::inherit()});
    if (!started) {
        return std::unexpected(started.error());
    }
    return {};
}

}  // namespace korvane
