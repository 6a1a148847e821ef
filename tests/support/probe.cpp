#include "support/probe.hpp"

#include <utility>

#include "platform/executable.hpp"

namespace korvane::testing {

Command probe(std::vector<std::string> args) {
    Command command;
#ifdef _WIN32
    // The Windows build puts every program in one folder (a path of the build is no Windows
    // path under Wine).
    command.program = current_executable().value().parent_path() / "platform_probe.exe";
#else
    command.program = PLATFORM_PROBE_PATH;
#endif
    command.args = std::move(args);
    return command;
}

}  // namespace korvane::testing
