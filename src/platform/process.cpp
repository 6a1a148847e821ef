#include "platform/process.hpp"

#include <fmt/format.h>

#include <thread>

namespace korvane {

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
        return signal_text(signal_);
    }
    if ((code_ & 0x80000000u) != 0) {
        return fmt::format("exit code: {:#x}", code_);
    }
    return fmt::format("exit code: {}", code_);
}

Child::Child(Child&& other) noexcept
    : id_(other.id_),
      process_(std::move(other.process_)),
      status_(other.status_),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      error_(std::move(other.error_)) {
    other.status_ = ExitStatus::exited(0);  // a moved-from child waits for nothing
}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        id_ = other.id_;
        process_ = std::move(other.process_);
        status_ = other.status_;
        input_ = std::move(other.input_);
        output_ = std::move(other.output_);
        error_ = std::move(other.error_);
        other.status_ = ExitStatus::exited(0);
    }
    return *this;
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
        std::this_thread::sleep_for(WAIT_SLICE);
    }
}

void Child::close_handles() {
    input_.close();
    output_.close();
    error_.close();
}

SysResult<void> check_arguments(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].find('\0') != std::string::npos) {
            return std::unexpected(SysError::invalid_argument(
                fmt::format("Argument {} enthaelt ein NUL-Zeichen", i + 1)));
        }
    }
    return {};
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
    const auto read =
        read_to_ends(*child, limited ? std::optional(deadline) : std::nullopt, out, err);
    bool timed_out = read && *read;
    child->close_handles();
    if (limited && read && !timed_out) {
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
    if (!read) {
        return std::unexpected(read.error());
    }
    if (!status) {
        return std::unexpected(status.error());
    }
    return Output{*status, std::move(out), std::move(err), timed_out};
}

}  // namespace korvane
