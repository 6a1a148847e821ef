#include "shell/wsl_install.hpp"

#include <fmt/format.h>

#include "platform/process.hpp"

namespace korvane {

Result<void> setup_wsl() {
    Command command;
    command.program = std::string(WSL_INSTALL_PROGRAM);
    command.args.assign(WSL_INSTALL_ARGS.begin(), WSL_INSTALL_ARGS.end());
    command.no_window = true;
    auto child = spawn(std::move(command));
    if (!child) {
        return fail(fmt::format("powershell: {}", child.error().text()));
    }
    const auto status = child->wait();
    if (!status) {
        return fail(fmt::format("powershell: {}", status.error().text()));
    }
    if (!status->success()) {
        return fail("WSL-Installation abgebrochen (UAC verweigert?)");
    }
    return {};
}

}  // namespace korvane
