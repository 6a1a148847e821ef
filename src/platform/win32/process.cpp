#include "platform/process.hpp"

#include <fmt/format.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "platform/wide.hpp"
#include "platform/win32/command_line.hpp"
#include "platform/win32/native_handle.hpp"
#include "platform/win32/program_search.hpp"

namespace korvane {
namespace {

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

// An inheritable copy of a handle for the child, closed again once it has started. Copies are
// inheritable only for the moment of a start, and each child is given its own in a handle
// list: a child started with inheritance and no list (by this program, by a library in it)
// takes every inheritable handle the program has at that moment, and a pipe held so by another
// child never reports its end to its reader.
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

// The attribute list of a start that inherits exactly `handles` (none: an empty list is no
// list, and nothing is inherited).
class HandleList {
  public:
    static SysResult<HandleList> of(std::vector<HANDLE> handles) {
        HandleList list;
        list.handles_ = std::move(handles);
        if (list.handles_.empty()) {
            return list;
        }
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        list.storage_ = std::make_unique<char[]>(size);
        auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.storage_.get());
        if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
            return std::unexpected(SysError::last());
        }
        list.attributes_ = attributes;
        if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       list.handles_.data(), list.handles_.size() * sizeof(HANDLE),
                                       nullptr, nullptr)) {
            return std::unexpected(SysError::last());
        }
        return list;
    }
    HandleList(HandleList&& other) noexcept
        : handles_(std::move(other.handles_)),
          storage_(std::move(other.storage_)),
          attributes_(std::exchange(other.attributes_, nullptr)) {}
    HandleList& operator=(HandleList&&) = delete;
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;
    ~HandleList() {
        if (attributes_ != nullptr) {
            DeleteProcThreadAttributeList(attributes_);
        }
    }

    bool inherits() const { return attributes_ != nullptr; }
    LPPROC_THREAD_ATTRIBUTE_LIST attributes() const { return attributes_; }

  private:
    HandleList() = default;
    std::vector<HANDLE> handles_;  // the attribute points into it
    std::unique_ptr<char[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST attributes_ = nullptr;
};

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
    if (auto checked = check_arguments(command.args); !checked) {
        return std::unexpected(checked.error());
    }
    auto program = find_program(command.program);
    if (!program) {
        return std::unexpected(program.error());
    }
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
    std::wstring line = windows_command_line(command.program.native(), args);

    std::array<FileHandle, 3> ends;
    std::vector<HANDLE> inherited;
    const std::array<HANDLE, 3> given{in->handle, out->handle, err->handle};
    for (std::size_t i = 0; i < ends.size(); ++i) {
        auto copy = inheritable(given[i]);
        if (!copy) {
            return std::unexpected(copy.error());
        }
        ends[i] = std::move(*copy);
        if (ends[i].is_open()) {
            inherited.push_back(NativeHandle::handle(ends[i]));
        }
    }
    auto list = HandleList::of(std::move(inherited));
    if (!list) {
        return std::unexpected(list.error());
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = list->inherits() ? sizeof startup : sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = NativeHandle::handle(ends[0]);
    startup.StartupInfo.hStdOutput = NativeHandle::handle(ends[1]);
    startup.StartupInfo.hStdError = NativeHandle::handle(ends[2]);
    startup.lpAttributeList = list->attributes();
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT |
                        (list->inherits() ? EXTENDED_STARTUPINFO_PRESENT : 0) |
                        (command.no_window ? CREATE_NO_WINDOW : 0);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, list->inherits(), flags,
                        nullptr, nullptr, &startup.StartupInfo, &started)) {
        return std::unexpected(SysError::last());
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
