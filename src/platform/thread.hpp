#pragma once
// A thread with a stack of a chosen size, for work that needs more than the default.

#include <cstddef>
#include <functional>

#include "platform/sys_error.hpp"

namespace korvane {

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it to end.
SysResult<void> run_on_thread_with_stack(std::size_t stack_bytes,
                                         const std::function<void()>& body);

}  // namespace korvane
