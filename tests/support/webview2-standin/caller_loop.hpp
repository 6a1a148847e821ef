#pragma once
// Work handed to the calling thread's message loop, the way the runtime calls its completion
// handlers back on the UI thread: never inside the call that started the work, and only while
// the caller pumps messages.

#include <functional>

namespace korvane::standin {

// Runs `task` on the current thread from its message loop. Tasks run in the order posted.
void post_to_caller(std::function<void()> task);

}  // namespace korvane::standin
