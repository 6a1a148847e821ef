#include "platform/process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/env.hpp"

namespace korvane {

std::vector<char*> exec_array(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

Stdio Stdio::file(FileHandle handle) {
    Stdio stdio(Kind::file);
    stdio.handle_ = std::move(handle);
    return stdio;
}

std::optional<std::uint32_t> ExitStatus::code() const {
    if (signal_ != 0) {
        return std::nullopt;
    }
    return code_;
}

std::optional<int> ExitStatus::signal() const {
    if (signal_ == 0) {
        return std::nullopt;
    }
    return signal_;
}

std::string ExitStatus::text() const {
    if (signal_ != 0) {
        const char* name = ::sigabbrev_np(signal_);
        return name != nullptr ? fmt::format("signal: {} (SIG{})", signal_, name)
                               : fmt::format("signal: {}", signal_);
    }
    if ((code_ & 0x80000000u) != 0) {
        return fmt::format("exit code: {:#x}", code_);
    }
    return fmt::format("exit code: {}", code_);
}

namespace {

// Writing to a pipe whose reader has gone must give EPIPE, not end the program. Children get
// the default disposition back at their start.
const bool sigpipe_ignored = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}();

ExitStatus status_of(int raw) {
    if (WIFSIGNALED(raw)) {
        return ExitStatus::signaled(WTERMSIG(raw));
    }
    return ExitStatus::exited(static_cast<std::uint32_t>(WEXITSTATUS(raw)));
}

struct Pipe {
    FileHandle read;
    FileHandle write;
};

SysResult<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(SysError::last());
    }
    return Pipe{FileHandle(fds[0]), FileHandle(fds[1])};
}

// The child's side of one stream: a handle to place at `target`, or nothing to inherit.
struct ChildEnd {
    FileHandle owned;  // closed in the parent after the start
    int fd = -1;       // -1: inherit
};

SysResult<ChildEnd> prepare(const Stdio& stdio, bool child_reads, FileHandle& parent_end) {
    ChildEnd end;
    switch (stdio.kind()) {
        case Stdio::Kind::inherit:
            return end;
        case Stdio::Kind::null: {
            const int fd =
                ::open(null_device().c_str(), (child_reads ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
            if (fd < 0) {
                return std::unexpected(SysError::last());
            }
            end.owned = FileHandle(fd);
            end.fd = fd;
            return end;
        }
        case Stdio::Kind::piped: {
            auto pipe = make_pipe();
            if (!pipe) {
                return std::unexpected(pipe.error());
            }
            end.owned = child_reads ? std::move(pipe->read) : std::move(pipe->write);
            parent_end = child_reads ? std::move(pipe->write) : std::move(pipe->read);
            end.fd = end.owned.native();
            return end;
        }
        case Stdio::Kind::file:
            end.fd = stdio.handle().native();
            return end;
    }
    return end;
}

struct SpawnAttributes {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnAttributes() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnAttributes() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

Child::Child(Child&& other) noexcept
    : pid_(other.pid_),
      status_(other.status_),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      error_(std::move(other.error_)) {
    other.status_ = ExitStatus::exited(0);  // a moved-from child waits for nothing
}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        pid_ = other.pid_;
        status_ = other.status_;
        input_ = std::move(other.input_);
        output_ = std::move(other.output_);
        error_ = std::move(other.error_);
        other.status_ = ExitStatus::exited(0);
    }
    return *this;
}

SysResult<std::optional<ExitStatus>> Child::try_wait() {
    if (!status_) {
        int raw = 0;
        const pid_t result = ::waitpid(static_cast<pid_t>(pid_), &raw, WNOHANG);
        if (result < 0) {
            return std::unexpected(SysError::last());
        }
        if (result > 0) {
            status_ = status_of(raw);
        }
    }
    return status_;
}

SysResult<ExitStatus> Child::wait() {
    while (!status_) {
        int raw = 0;
        const pid_t result = ::waitpid(static_cast<pid_t>(pid_), &raw, 0);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(SysError::last());
        }
        status_ = status_of(raw);
    }
    return *status_;
}

SysResult<std::optional<ExitStatus>> Child::wait_until(Clock::TimePoint deadline) {
    for (;;) {
        auto exited = try_wait();
        if (!exited) {
            return std::unexpected(exited.error());
        }
        if (exited->has_value() || clock().now() >= deadline) {
            return *exited;
        }
        ::poll(nullptr, 0, static_cast<int>(WAIT_SLICE.count()));
    }
}

SysResult<void> Child::terminate(std::uint32_t /*exit_code*/) {
    if (status_) {
        return {};
    }
    if (::kill(static_cast<pid_t>(pid_), SIGKILL) != 0) {
        return std::unexpected(SysError::last());
    }
    return {};
}

void Child::close_handles() {
    input_.close();
    output_.close();
    error_.close();
}

std::filesystem::path null_device() {
    return "/dev/null";
}

SysResult<Child> spawn(Command command) {
    (void)sigpipe_ignored;
    FileHandle parent_in, parent_out, parent_err;
    auto in = prepare(command.input, true, parent_in);
    if (!in)
        return std::unexpected(in.error());
    auto out = prepare(command.output, false, parent_out);
    if (!out)
        return std::unexpected(out.error());
    auto err = prepare(command.error, false, parent_err);
    if (!err)
        return std::unexpected(err.error());

    SpawnAttributes spawn;
    const std::array<std::pair<int, int>, 3> ends{
        {{in->fd, STDIN_FILENO}, {out->fd, STDOUT_FILENO}, {err->fd, STDERR_FILENO}}};
    for (const auto& [from, to] : ends) {
        if (from >= 0) {
            posix_spawn_file_actions_adddup2(&spawn.actions, from, to);
        }
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&spawn.attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&spawn.attr, &none);
    posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> storage;
    storage.reserve(command.args.size() + 1);
    storage.push_back(command.program.string());
    storage.insert(storage.end(), command.args.begin(), command.args.end());
    const std::vector<char*> argv = exec_array(storage);
    std::vector<std::string> environment = child_environment();
    const std::vector<char*> envp = exec_array(environment);

    pid_t pid = 0;
    const bool search = command.program.string().find('/') == std::string::npos;
    const int rc =
        search
            ? ::posix_spawnp(&pid, argv[0], &spawn.actions, &spawn.attr, argv.data(), envp.data())
            : ::posix_spawn(&pid, argv[0], &spawn.actions, &spawn.attr, argv.data(), envp.data());
    if (rc != 0) {
        return sys_fail(rc);
    }
    Child child(pid);
    child.input_ = std::move(parent_in);
    child.output_ = std::move(parent_out);
    child.error_ = std::move(parent_err);
    return child;
}

SysResult<Output> run_to_end(Command command, std::optional<Clock::Duration> limit) {
    const bool limited = limit.has_value();
    const Clock::TimePoint deadline = limited ? clock().now() + *limit : Clock::TimePoint::max();
    command.output = Stdio::piped();
    command.error = Stdio::piped();
    auto child = spawn(std::move(command));
    if (!child) {
        return std::unexpected(child.error());
    }
    std::string out, err;
    std::array<pollfd, 2> fds{
        {{child->output().native(), POLLIN, 0}, {child->error().native(), POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&out, &err};
    std::optional<SysError> failure;
    bool timed_out = false;
    int open = 2;
    while (open > 0 && !failure) {
        if (limited && clock().now() >= deadline) {
            timed_out = true;
            break;
        }
        const int slice = limited ? static_cast<int>(WAIT_SLICE.count()) : -1;
        const int ready = ::poll(fds.data(), fds.size(), slice);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            failure = SysError::last();
            break;
        }
        for (std::size_t i = 0; i < fds.size() && ready > 0; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failure = SysError::last();
                break;
            }
            if (n == 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
    child->close_handles();
    if (limited && !timed_out && !failure) {
        auto exited = child->wait_until(deadline);
        if (!exited) {
            return std::unexpected(exited.error());
        }
        timed_out = !exited->has_value();
    }
    if (timed_out) {
        (void)child->terminate(1);
    }
    auto status = child->wait();
    if (failure) {
        return std::unexpected(*failure);
    }
    if (!status) {
        return std::unexpected(status.error());
    }
    return Output{*status, std::move(out), std::move(err), timed_out};
}

}  // namespace korvane
