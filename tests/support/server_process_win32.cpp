#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/files.hpp"
#include "support/eventually.hpp"
#include "support/host_program.hpp"
#include "support/run_or_give_up.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace korvane::testing {
namespace fs = std::filesystem;
namespace {

// Node.js needs a moment to start, more so beside Wine; a server that has not said its port
// by then never will.
constexpr auto START_TIMEOUT = std::chrono::seconds(15);

// The shell says its process id, then becomes the server (exec), so that the id is the
// server's; its first line goes to a file the test reads.
constexpr std::string_view START_SCRIPT =
    R"(base="$1"; shift; echo $$ >"$base.pid.part"; mv "$base.pid.part" "$base.pid"; )"
    R"(exec "$@" <"/dev/null" >"$base.out")";
// SIGTERM, then SIGKILL after 3 s, as on Linux; it waits for the end.
constexpr std::string_view STOP_SCRIPT =
    R"(kill "$1" 2>/dev/null; for i in $(seq 300); do kill -0 "$1" 2>/dev/null || exit 0; )"
    R"(sleep 0.01; done; kill -9 "$1" 2>/dev/null; exit 0)";

[[noreturn]] void give_up(const std::string& reason) {
    std::fprintf(stderr, "ServerProcess: %s\n", reason.c_str());
    std::abort();
}

}  // namespace

struct ServerProcess::Running {
    TempDir files;
    std::string pid;
};

ServerProcess::ServerProcess(Command command) : running_(std::make_unique<Running>()) {
    const fs::path base = running_->files / "server";
    std::vector<std::string> args{base.string(), command.program.string()};
    args.insert(args.end(), command.args.begin(), command.args.end());
    start_on_host(std::string(START_SCRIPT), args);
    const fs::path out = base.string() + ".out";
    const fs::path pid = base.string() + ".pid";
    std::string text;
    if (!eventually(
            [&] {
                text = read_file(out).value_or("");
                return fs::exists(pid) && text.find('\n') != std::string::npos;
            },
            START_TIMEOUT)) {
        give_up(fmt::format("{}: no line after {} s; got \"{}\"", command.program.string(),
                            START_TIMEOUT.count(), text));
    }
    running_->pid = read_file(pid).value_or("");
    running_->pid = running_->pid.substr(0, running_->pid.find('\n'));
    first_line_ = text.substr(0, text.find('\n'));
}

ServerProcess::~ServerProcess() {
    run_or_give_up(Command{.program = "/bin/sh",
                           .args = {"-c", std::string(STOP_SCRIPT), "sh", running_->pid}});
}

}  // namespace korvane::testing
