#include <fmt/format.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/posix/native_handle.hpp"
#include "support/server_process.hpp"

namespace korvane::testing {
namespace {

// Node.js needs a moment to start; a server that has not said its port by then never will.
constexpr auto START_TIMEOUT = std::chrono::seconds(15);
// The server ends within a few milliseconds of SIGTERM; this is only the bound before SIGKILL.
constexpr auto STOP_TIMEOUT = std::chrono::seconds(3);

[[noreturn]] void give_up(const std::string& reason) {
    std::fprintf(stderr, "ServerProcess: %s\n", reason.c_str());
    std::abort();
}

// Reads the server's first line from its standard output, waiting at most START_TIMEOUT.
std::string read_first_line(const FileHandle& out) {
    const auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
    std::string text;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            give_up(fmt::format("no line after {} s; got \"{}\"", START_TIMEOUT.count(), text));
        }
        pollfd fd{NativeHandle::descriptor(out), POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            give_up(fmt::format("poll: {}", SysError::last().text()));
        }
        if (ready == 0) {
            continue;
        }
        char buffer[256];
        const auto n = out.read_some(buffer);
        if (!n || *n == 0) {
            give_up(fmt::format("the server ended before its first line; got \"{}\"", text));
        }
        text.append(buffer, *n);
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

struct ServerProcess::Running {
    Child child;
};

ServerProcess::ServerProcess(Command command) {
    // Only the one line is read from standard output; error output reaches the test's log.
    command.output = Stdio::piped();
    command.error = Stdio::inherit();
    const std::string program = command.program.string();
    auto child = spawn(std::move(command));
    if (!child) {
        give_up(fmt::format("{}: {}", program, child.error().text()));
    }
    running_ = std::make_unique<Running>(Running{std::move(*child)});
    first_line_ = read_first_line(running_->child.output());
}

ServerProcess::~ServerProcess() {
    Child& child = running_->child;
    ::kill(static_cast<pid_t>(child.id()), SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + STOP_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        auto status = child.try_wait();
        if (!status || *status) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    (void)child.terminate(0);
    (void)child.wait();
    child.close_handles();
}

}  // namespace korvane::testing
