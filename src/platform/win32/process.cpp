#include "platform/process.hpp"

#include <fmt/format.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/win32/command_line.hpp"
#include "platform/win32/native_handle.hpp"
#include "platform/win32/wide.hpp"

namespace korvane {
namespace {

// A child inherits every inheritable handle of the program at the moment it starts. The ends a
// child gets are made inheritable only for its own start, one start at a time, so that no
// child holds another's pipe open (whose reader would then never see its end).
std::mutex start_mutex;

// The child's side of one stream: the handle it gets (none: no handle) and what the program
// keeps of it until the start.
struct ChildEnd {
    FileHandle owned;
    HANDLE handle = nullptr;
};

SysResult<ChildEnd> prepare(const Stdio& stdio, DWORD standard, bool child_reads,
                            FileHandle& parent_end) {
    ChildEnd end;
    switch (stdio.kind()) {
        case Stdio::Kind::inherit:
            end.handle = GetStdHandle(standard);
            if (end.handle == INVALID_HANDLE_VALUE) {
                end.handle = nullptr;
            }
            return end;
        case Stdio::Kind::null: {
            const HANDLE device =
                CreateFileW(null_device().c_str(), child_reads ? GENERIC_READ : GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (device == INVALID_HANDLE_VALUE) {
                return std::unexpected(SysError::last());
            }
            end.owned = NativeHandle::adopt(device);
            end.handle = device;
            return end;
        }
        case Stdio::Kind::piped: {
            HANDLE read = nullptr;
            HANDLE write = nullptr;
            if (!CreatePipe(&read, &write, nullptr, 0)) {
                return std::unexpected(SysError::last());
            }
            end.owned = NativeHandle::adopt(child_reads ? read : write);
            parent_end = NativeHandle::adopt(child_reads ? write : read);
            end.handle = child_reads ? read : write;
            return end;
        }
        case Stdio::Kind::file:
            end.handle = NativeHandle::handle(stdio.handle());
            return end;
    }
    return end;
}

// An inheritable copy of a handle for the child, closed again once it has started.
SysResult<FileHandle> inheritable(HANDLE handle) {
    if (handle == nullptr) {
        return FileHandle();
    }
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, handle, process, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return std::unexpected(SysError::last());
    }
    return NativeHandle::adopt(copy);
}

// The exit code of an ended process, from its handle.
SysResult<ExitStatus> exit_status(HANDLE process) {
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) {
        return std::unexpected(SysError::last());
    }
    return ExitStatus::exited(code);
}

}  // namespace

std::string ExitStatus::signal_text(int signal) {
    return fmt::format("signal: {}", signal);  // Windows ends no process by a signal
}

SysResult<std::optional<ExitStatus>> Child::try_wait() {
    if (!status_) {
        const DWORD result = WaitForSingleObject(NativeHandle::handle(process_), 0);
        if (result == WAIT_FAILED) {
            return std::unexpected(SysError::last());
        }
        if (result == WAIT_OBJECT_0) {
            auto status = exit_status(NativeHandle::handle(process_));
            if (!status) {
                return std::unexpected(status.error());
            }
            status_ = *status;
        }
    }
    return status_;
}

SysResult<ExitStatus> Child::wait() {
    if (!status_) {
        if (WaitForSingleObject(NativeHandle::handle(process_), INFINITE) == WAIT_FAILED) {
            return std::unexpected(SysError::last());
        }
        auto status = exit_status(NativeHandle::handle(process_));
        if (!status) {
            return std::unexpected(status.error());
        }
        status_ = *status;
    }
    return *status_;
}

SysResult<void> Child::terminate(std::uint32_t exit_code) {
    if (status_) {
        return {};
    }
    if (!TerminateProcess(NativeHandle::handle(process_), exit_code)) {
        const SysError error = SysError::last();
        // A process that has ended already cannot be terminated, and needs not be.
        if (auto ended = try_wait(); ended && ended->has_value()) {
            return {};
        }
        return std::unexpected(error);
    }
    return {};
}

std::filesystem::path null_device() {
    return "NUL";
}

SysResult<Child> spawn(Command command) {
    FileHandle parent_in, parent_out, parent_err;
    auto in = prepare(command.input, STD_INPUT_HANDLE, true, parent_in);
    if (!in)
        return std::unexpected(in.error());
    auto out = prepare(command.output, STD_OUTPUT_HANDLE, false, parent_out);
    if (!out)
        return std::unexpected(out.error());
    auto err = prepare(command.error, STD_ERROR_HANDLE, false, parent_err);
    if (!err)
        return std::unexpected(err.error());

    std::vector<std::wstring> args;
    args.reserve(command.args.size());
    for (const auto& arg : command.args) {
        args.push_back(widen(arg));
    }
    // A bare name is looked up by the system (the program's folder, the system folders, PATH).
    const bool search = !command.program.has_parent_path();
    std::wstring line = windows_command_line(command.program.native(), args);
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (command.no_window ? CREATE_NO_WINDOW : 0);

    PROCESS_INFORMATION started{};
    {
        std::lock_guard lock(start_mutex);
        std::array<FileHandle, 3> ends;
        const std::array<HANDLE, 3> given{in->handle, out->handle, err->handle};
        for (std::size_t i = 0; i < ends.size(); ++i) {
            auto copy = inheritable(given[i]);
            if (!copy) {
                return std::unexpected(copy.error());
            }
            ends[i] = std::move(*copy);
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = NativeHandle::handle(ends[0]);
        startup.hStdOutput = NativeHandle::handle(ends[1]);
        startup.hStdError = NativeHandle::handle(ends[2]);
        if (!CreateProcessW(search ? nullptr : command.program.c_str(), line.data(), nullptr,
                            nullptr, TRUE, flags, nullptr, nullptr, &startup, &started)) {
            return std::unexpected(SysError::last());
        }
    }
    CloseHandle(started.hThread);
    return Child(started.dwProcessId, NativeHandle::adopt(started.hProcess), std::move(parent_in),
                 std::move(parent_out), std::move(parent_err));
}

SysResult<bool> read_to_ends(Child& child, std::optional<Clock::TimePoint> deadline,
                             std::string& out, std::string& err) {
    // Anonymous pipes cannot be waited on: each is asked what it holds, and the reading pauses
    // a slice when neither holds anything.
    std::array<FileHandle*, 2> pipes{&child.output(), &child.error()};
    std::array<std::string*, 2> sinks{&out, &err};
    int open = static_cast<int>(std::count_if(
        pipes.begin(), pipes.end(), [](const FileHandle* pipe) { return pipe->is_open(); }));
    while (open > 0) {
        if (deadline && clock().now() >= *deadline) {
            return true;
        }
        bool got = false;
        for (std::size_t i = 0; i < pipes.size(); ++i) {
            if (!pipes[i]->is_open()) {
                continue;
            }
            DWORD available = 0;
            if (!PeekNamedPipe(NativeHandle::handle(*pipes[i]), nullptr, 0, nullptr, &available,
                               nullptr)) {
                if (GetLastError() != ERROR_BROKEN_PIPE) {
                    return std::unexpected(SysError::last());
                }
                pipes[i]->close();  // every writer has gone: the end
                --open;
                continue;
            }
            if (available == 0) {
                continue;
            }
            std::array<char, 65536> buffer;
            auto n = pipes[i]->read_some(
                std::span(buffer).first(std::min<std::size_t>(available, buffer.size())));
            if (!n) {
                return std::unexpected(n.error());
            }
            sinks[i]->append(buffer.data(), *n);
            got = true;
        }
        if (!got && open > 0) {
            Sleep(static_cast<DWORD>(WAIT_SLICE.count()));
        }
    }
    return false;
}

}  // namespace korvane
