#pragma once
// Child processes: describe, start, watch, end, and run to the end collecting their output.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/file_handle.hpp"
#include "platform/sys_error.hpp"

namespace korvane {

// The name of the device that discards what is written to it ("NUL" on Windows), for programs
// that take an output file by name.
std::filesystem::path null_device();

// Where one standard stream of a child goes.
class Stdio {
  public:
    enum class Kind { inherit, null, piped, file };

    static Stdio inherit() { return Stdio(Kind::inherit); }
    static Stdio null() { return Stdio(Kind::null); }
    static Stdio piped() { return Stdio(Kind::piped); }
    // The child gets this handle; the command owns it until the start, which closes it.
    static Stdio file(FileHandle handle);

    Kind kind() const { return kind_; }
    const FileHandle& handle() const { return handle_; }

  private:
    explicit Stdio(Kind kind) : kind_(kind) {}
    Kind kind_;
    FileHandle handle_;
};

// A process not started yet. The working folder is the program's own, the environment too but
// for the variables that belong to the web views' processes alone (on Linux: the sound name).
struct Command {
    std::filesystem::path program;  // a bare name is looked up as spawn says
    std::vector<std::string> args;
    Stdio input = Stdio::null();
    Stdio output = Stdio::inherit();
    Stdio error = Stdio::inherit();
    // Start without a console window (CREATE_NO_WINDOW on Windows; nothing to hide on POSIX).
    bool no_window = false;
};

// How a child ended.
class ExitStatus {
  public:
    static ExitStatus exited(std::uint32_t code) { return ExitStatus(code, 0); }
    static ExitStatus signaled(int signal) { return ExitStatus(0, signal); }

    bool success() const { return signal_ == 0 && code_ == 0; }
    // The exit code; nothing when a signal ended the child.
    std::optional<std::uint32_t> code() const;
    std::optional<int> signal() const;
    // "exit code: 1", "exit code: 0xc000013a" (bit 31 set), "signal: 9 (SIGKILL)"
    std::string text() const;

    bool operator==(const ExitStatus&) const = default;

  private:
    ExitStatus(std::uint32_t code, int signal) : code_(code), signal_(signal) {}
    // "signal: 9 (SIGKILL)", with the system's short name of the signal where it has one.
    static std::string signal_text(int signal);
    std::uint32_t code_;
    int signal_;
};

class Child {
  public:
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() = default;

    std::uint32_t id() const { return id_; }

    // The child's status when it has ended, nothing while it runs. Never blocks.
    SysResult<std::optional<ExitStatus>> try_wait();
    // Blocks until the child has ended.
    SysResult<ExitStatus> wait();
    // Waits until the child has ended or `deadline` (on the process's Clock) has passed;
    // nothing when it still runs then. Looks every WAIT_SLICE of real time, so that a test's
    // clock decides when the deadline is reached.
    SysResult<std::optional<ExitStatus>> wait_until(Clock::TimePoint deadline);
    // Ends the child at once (TerminateProcess on Windows; SIGKILL on POSIX, where the exit
    // code cannot be chosen).
    SysResult<void> terminate(std::uint32_t exit_code);

    // The parent's ends of piped streams (closed handles when not piped).
    FileHandle& input() { return input_; }
    FileHandle& output() { return output_; }
    FileHandle& error() { return error_; }
    // Closes the parent's stream ends; the child keeps running.
    void close_handles();

  private:
    friend  // Starts the command. A bare program name is looked up on PATH (on Windows first in the
            // System32
        // folder, and never in the working folder).
        SysResult<Child>
        spawn(Command command);

    // The refusal spawn gives before starting anything when an argument holds a NUL character,
    // which no system passes to a child (a C string and the Windows command line both end there):
    // "Argument N enthaelt ein NUL-Zeichen", N counting the arguments after the program from 1.
    SysResult<void> check_arguments(const std::vector<std::string>& args);
    Child(std::uint32_t id, FileHandle process, FileHandle input, FileHandle output,
          FileHandle error)
        : id_(id),
          process_(std::move(process)),
          input_(std::move(input)),
          output_(std::move(output)),
          error_(std::move(error)) {}

    std::uint32_t id_;
    // The system's handle of the process where it has one (Windows); on POSIX the id is all.
    FileHandle process_;
    std::optional<ExitStatus> status_;
    FileHandle input_;
    FileHandle output_;
    FileHandle error_;
};

// Starts the command. A bare program name is looked up on PATH (on Windows first in the System32
// folder, and never in the working folder).
SysResult<Child> spawn(Command command);

// The refusal spawn gives before starting anything when an argument holds a NUL character,
// which no system passes to a child (a C string and the Windows command line both end there):
// "Argument N enthaelt ein NUL-Zeichen", N counting the arguments after the program from 1.
SysResult<void> check_arguments(const std::vector<std::string>& args);

struct Output {
    ExitStatus status;
    std::string out;
    std::string err;
    // The child did not end within the time limit and was terminated; `out` and `err` hold
    // what it had written until then.
    bool timed_out = false;
};

// How often a wait with a deadline looks at the child and the clock.
inline constexpr std::chrono::milliseconds WAIT_SLICE{20};

// Reads the child's piped standard output and standard error to their ends at the same time,
// so that a child that fills one pipe cannot stall on the other. With a deadline (on the
// process's Clock) the reading stops when it has passed: then true.
SysResult<bool> read_to_ends(Child& child, std::optional<Clock::TimePoint> deadline,
                             std::string& out, std::string& err);

// Starts the command with standard output and standard error piped, reads both to their ends
// at the same time (so a child that fills one pipe cannot stall on the other) and waits. With a
// limit, a child that has not ended when it has passed (on the process's Clock) is terminated;
// its output is then not read further, since a grandchild may still hold the pipes.
SysResult<Output> run_to_end(Command command, std::optional<Clock::Duration> limit = std::nullopt);

}  // namespace korvane
