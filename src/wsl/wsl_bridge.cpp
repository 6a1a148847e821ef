/*
 * Builds and runs wsl.exe commands. wsl_exec_command adds the distribution, user and --exec
 * arguments and passes them to wsl_plain_command, which sets the program path, null input and no
 * window. run_wsl_to_end turns launch failures and timeouts into error texts. run_in_wsl adds the
 * exit status and the decoding of output on top.
 */
#include "wsl/wsl_bridge.hpp"

#include <fmt/format.h>

#include "platform/env.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "wsl/wsl_output.hpp"

namespace korvane {

std::filesystem::path windows_system_tool(std::string_view name) {
    const auto root = env_var("SystemRoot");
    // The fallback applies only when env_var gives nothing; a value it does give is used as it is.
    const std::filesystem::path base = path_of_text(root ? *root : "C:\\Windows");
    return base / "System32" / name;
}

std::filesystem::path wsl_exe_path() {
    return windows_system_tool("wsl.exe");
}

Command wsl_exec_command(const WslTarget& target, const std::optional<std::string>& user_override,
                         const std::vector<std::string>& args) {
    std::vector<std::string> all;
    if (target.distro) {
        all.insert(all.end(), {"-d", *target.distro});
    }
    // A set override wins over the target's user. With neither set, no -u is passed.
    if (const auto& user = user_override ? user_override : target.user) {
        all.insert(all.end(), {"-u", *user});
    }
    all.push_back("--exec");
    all.insert(all.end(), args.begin(), args.end());
    return wsl_plain_command(all);
}

Command wsl_plain_command(const std::vector<std::string>& args) {
    Command command;
    command.program = wsl_exe_path();
    command.args = args;
    command.input = Stdio::null();
    command.no_window = true;
    return command;
}

std::string no_answer_text(Clock::Duration limit) {
    // The limit is cut to whole seconds, so the 15-minute limit reads 900 s.
    return fmt::format("keine Antwort nach {} s (abgebrochen)",
                       std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

Result<Output> run_wsl_to_end(Command command, Clock::Duration limit) {
    auto output = run_to_end(std::move(command), limit);
    if (!output) {
        return fail(output.error().text());
    }
    if (output->timed_out) {
        return fail(no_answer_text(limit));
    }
    return std::move(*output);
}

Result<std::string> run_in_wsl(const WslTarget& target,
                               const std::optional<std::string>& user_override,
                               const std::vector<std::string>& args, Clock::Duration limit) {
    auto output = run_wsl_to_end(wsl_exec_command(target, user_override, args), limit);
    if (!output) {
        return fail(fmt::format("wsl.exe: {}", output.error()));
    }
    if (!output->status.success()) {
        // Only standard error goes through encoding detection; standard output is taken as UTF-8.
        return fail(std::string(trim(decode_wsl_output(output->err))));
    }
    return utf8_lossy(output->out);
}

}  // namespace korvane
