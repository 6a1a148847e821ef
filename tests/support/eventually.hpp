#pragma once
// Waiting in tests for what real processes and threads do in their own time.

#include <chrono>
#include <functional>
#include <thread>

namespace korvane::testing {

// Polls (real time, every `poll`) until the condition holds; false when it still does not
// after `limit`.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30),
                       std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace korvane::testing
