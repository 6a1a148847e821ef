#include "platform/process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/posix/native_handle.hpp"
#include "platform/posix/web_view_env.hpp"

namespace korvane {

std::string ExitStatus::signal_text(int signal) {
    const char* name = ::sigabbrev_np(signal);
    return name != nullptr ? fmt::format("signal: {} (SIG{})", signal, name)
                           : fmt::format("signal: {}", signal);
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
    return Pipe{NativeHandle::adopt(fds[0]), NativeHandle::adopt(fds[1])};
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
            end.owned = NativeHandle::adopt(fd);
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
            end.fd = NativeHandle::descriptor(end.owned);
            return end;
        }
        case Stdio::Kind::file:
            end.fd = NativeHandle::descriptor(stdio.handle());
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

SysResult<std::optional<ExitStatus>> Child::try_wait() {
    if (!status_) {
        int raw = 0;
        const pid_t result = ::waitpid(static_cast<pid_t>(id_), &raw, WNOHANG);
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
        const pid_t result = ::waitpid(static_cast<pid_t>(id_), &raw, 0);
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

SysResult<void> Child::terminate(std::uint32_t /*exit_code*/) {
    if (status_) {
        return {};
    }
    if (::kill(static_cast<pid_t>(id_), SIGKILL) != 0) {
        return std::unexpected(SysError::last());
    }
    return {};
}

std::filesystem::path null_device() {
    return "/dev/null";
}

SysResult<Child> spawn(Command command) {
    (void)sigpipe_ignored;
    if (auto checked = check_arguments(command.args); !checked) {
        return std::unexpected(checked.error());
    }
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
    return Child(static_cast<std::uint32_t>(pid), FileHandle(), std::move(parent_in),
                 std::move(parent_out), std::move(parent_err));
}

SysResult<bool> read_to_ends(Child& child, std::optional<Clock::TimePoint> deadline,
                             std::string& out, std::string& err) {
    std::array<pollfd, 2> fds{{{NativeHandle::descriptor(child.output()), POLLIN, 0},
                               {NativeHandle::descriptor(child.error()), POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&out, &err};
    // A stream that is not piped has no descriptor (-1), which poll passes over: only the
    // piped ones have an end to wait for.
    auto open =
        static_cast<int>(std::ranges::count_if(fds, [](const pollfd& fd) { return fd.fd >= 0; }));
    while (open > 0) {
        if (deadline && clock().now() >= *deadline) {
            return true;
        }
        const int slice = deadline ? static_cast<int>(WAIT_SLICE.count()) : -1;
        const int ready = ::poll(fds.data(), fds.size(), slice);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(SysError::last());
        }
        for (std::size_t i = 0; i < fds.size() && ready > 0; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                return std::unexpected(SysError::last());
            }
            if (n == 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
    return false;
}

}  // namespace korvane
