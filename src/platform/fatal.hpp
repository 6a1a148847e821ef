#pragma once
// The one way out for a broken invariant: write the reason and end the process at once.

#include <string_view>

namespace korvane {

// Writes "[desktop] interner Fehler: REASON" to standard error, on Windows also to the
// debugger's output, and to the fatal log when one is set, then aborts.
[[noreturn]] void fatal(std::string_view reason);

// Where the program keeps its log: it takes the line without a line feed and must not end the
// process. A program without a console (the Windows program) has no standard error to show, so
// the log is where a person finds the reason.
using FatalLog = void (*)(std::string_view line);
void set_fatal_log(FatalLog log);

// The system's own places for the line (line feed included): standard error, and on Windows
// the debugger's output. Written straight to the handle, without the C library's locks, so it
// works from any thread.
void write_fatal_line(std::string_view line);

}  // namespace korvane
