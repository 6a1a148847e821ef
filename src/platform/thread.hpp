#pragma once
// Threads: one with a stack of a chosen size, for work that needs more than the default, and
// a name for the thread that runs, as debuggers and process viewers show it.

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/sys_error.hpp"

namespace korvane {

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it to end.
SysResult<void> run_on_thread_with_stack(std::size_t stack_bytes,
                                         const std::function<void()>& body);

// The system keeps at most this many bytes of a thread's name on Linux; a longer one is cut.
inline constexpr std::size_t THREAD_NAME_MAX_BYTES = 15;

// Names the calling thread.
SysResult<void> name_current_thread(std::string_view name);

}  // namespace korvane
